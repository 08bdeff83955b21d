#include "SkinManager.h"

#include "Exception.h"
#include "SkinPicture.h"
#include "SkinStyle.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QWidget>

namespace pinpost::ui {

namespace {

void ShowInMessageBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void Open(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The skin file %1 cannot be read: %2")
                            .arg(Shown(file.fileName()), file.errorString())
                            .toStdString());
}

// The rest of an open file, of at most `limit` bytes in all.
std::string ReadBounded(QFile& file, std::size_t limit) {
    const auto tooLarge = [&file] {
        return Exception(QStringLiteral("The skin file %1 is larger than a skin file may be")
                             .arg(Shown(file.fileName()))
                             .toStdString());
    };
    if (static_cast<std::size_t>(file.size()) > limit)
        throw tooLarge();
    const QByteArray bytes = file.read(static_cast<qint64>(limit) + 1);
    if (static_cast<std::size_t>(bytes.size()) > limit)
        throw tooLarge();
    return bytes.toStdString();
}

std::string ReadBounded(const QString& path, std::size_t limit) {
    QFile file(path);
    Open(file);
    return ReadBounded(file, limit);
}

// What a file is comes before how large it is: a file that is no packed skin is reported as
// that, whatever its size.
std::string ReadPacked(const QString& path) {
    QFile file(path);
    Open(file);
    const QByteArray head = file.peek(static_cast<qint64>(skin::kPackedSignature.size()));
    if (!skin::HasPackedSignature(std::string_view(head.constData(), head.size())))
        throw Exception(skin::kNotPackedMessage);
    return ReadBounded(file, skin::kMaxPackedBytes);
}

template <typename Widget>
std::vector<Widget*> Named(QWidget* form, std::initializer_list<const char*> names) {
    std::vector<Widget*> found;
    for (const char* name : names)
        if (auto* widget = form->findChild<Widget*>(QLatin1String(name)))
            found.push_back(widget);
    return found;
}

// A section's font over the control's own: only what the section sets changes.
QFont SectionFont(QFont font, const skin::SectionLook& look) {
    if (!look.fontName.empty())
        font.setFamily(QString::fromStdString(look.fontName));
    if (look.fontSize > 0)
        font.setPixelSize(look.fontSize);
    if (look.fontBold)
        font.setBold(*look.fontBold);
    return font;
}

// The skin offered to the next activation (Offer); only the GUI thread uses it.
std::optional<SkinManager::Prepared>& Offered() {
    static std::optional<SkinManager::Prepared> offered;
    return offered;
}

bool operator==(const SkinManager::Location& a, const SkinManager::Location& b) {
    return a.source == b.source && a.path == b.path;
}

void SetColour(QPalette& palette, QPalette::ColorRole role, const std::optional<skin::Rgb>& rgb) {
    if (rgb)
        palette.setColor(role, ToQColor(*rgb));
}

} // namespace

SkinManager::SkinManager(QWidget* form, QObject* parent)
    : QObject(parent), m_form(form), m_messageBox(ShowInMessageBox) {}

SkinManager::~SkinManager() {
    Undress();
}

SkinManager::Location SkinManager::Locate(const QString& directory, const QString& name) {
    const QString folder = directory + QLatin1Char('/');
    const QString packed = folder + name + QStringLiteral(".asz");
    if (QFileInfo(packed).isFile())
        return {Source::Packed, packed};
    const QString unpacked = folder + name;
    if (QFileInfo(unpacked + QLatin1Char('/') + QLatin1String(skin::kOptionsFileName)).isFile())
        return {Source::Folder, unpacked};
    return {};
}

skin::SkinLook SkinManager::Read(const Location& where) {
    if (where.source == Source::Packed)
        return skin::ReadPackedSkin(ReadPacked(where.path));
    const QString folder = where.path + QLatin1Char('/');
    const skin::SkinOptions options = skin::ParseSkinOptions(
        ReadBounded(folder + QLatin1String(skin::kOptionsFileName), skin::kMaxOptionsBytes));
    skin::SkinFiles files;
    for (const std::string& name : skin::ReferencedImages(options)) {
        const QString path = folder + QString::fromStdString(name);
        // A missing picture is reported by ReadSkinLook, by its name in the options.
        if (QFileInfo(path).isFile())
            files.emplace(name, ReadBounded(path, skin::kMaxImageBytes));
    }
    return skin::ReadSkinLook(options, files);
}

SkinManager::Prepared SkinManager::Prepare(const Location& where) {
    Prepared prepared{where, std::nullopt, {}, nullptr};
    try {
        prepared.look = Read(where);
        // Every image is decoded before anything changes, so a bad one leaves the plain look
        // whole.
        const skin::SectionLook& form = prepared.look->form;
        if (!form.image.empty())
            prepared.formImage =
                DecodeSkinPicture(form.image, prepared.look->images.at(form.image));
    } catch (...) {
        prepared.look.reset();
        prepared.failure = std::current_exception();
    }
    return prepared;
}

void SkinManager::Offer(std::optional<Prepared> prepared) {
    Offered() = std::move(prepared);
}

void SkinManager::SetActive(bool active) {
    if (active == m_active)
        return;
    if (!active) {
        Remove();
        return;
    }
    std::optional<Prepared> offered = std::move(Offered());
    Offered().reset();
    m_found = Locate(m_directory, m_name);
    if (m_found.source == Source::None)
        return; // no skin: the plain look, without a word
    const Prepared prepared =
        offered && offered->where == m_found ? std::move(*offered) : Prepare(m_found);
    // The skin's own failure box: a skin that cannot be read is this component's failure to
    // report, and the window goes on in its plain look.
    try {
        if (prepared.failure)
            std::rethrow_exception(prepared.failure);
        Apply(*prepared.look, prepared.formImage);
    } catch (const Exception& failure) {
        Remove();
        m_messageBox(QStringLiteral("Error"), QString::fromStdString(failure.Message()));
    }
}

void SkinManager::Apply(const skin::SkinLook& look, const QImage& formImage) {
    m_plainPalette = m_form->palette();
    QPalette palette = m_plainPalette;
    if (look.form.color) {
        palette.setColor(QPalette::Window, ToQColor(*look.form.color));
        palette.setColor(QPalette::Button, ToQColor(*look.form.color));
    }
    if (!formImage.isNull())
        palette.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(formImage)));
    if (look.form.textColor)
        palette.setColor(QPalette::WindowText, ToQColor(*look.form.textColor));
    m_form->setPalette(palette);
    Dress(look);
    m_look = look;
    m_active = true;
}

void SkinManager::Remove() {
    if (m_active) {
        Undress();
        m_form->setPalette(m_plainPalette);
    }
    m_look.reset();
    m_active = false;
}

void SkinManager::Dress(
    QWidget* widget, const skin::SectionLook& look,
    std::initializer_list<std::pair<QPalette::ColorRole, std::optional<skin::Rgb>>> colours,
    bool styled) {
    // What the skin changes is kept to be given back; a control whose palette or font the skin
    // leaves alone keeps inheriting it.
    Dressed own{widget, std::nullopt, std::nullopt, styled};
    if (colours.size() > 0)
        own.palette = widget->palette();
    const bool fontChanges = !look.fontName.empty() || look.fontSize > 0 || look.fontBold;
    if (fontChanges)
        own.font = widget->font();
    m_dressed.push_back(std::move(own));
    QPalette palette = widget->palette();
    for (const auto& [role, rgb] : colours)
        SetColour(palette, role, rgb);
    if (colours.size() > 0)
        widget->setPalette(palette);
    if (fontChanges)
        widget->setFont(SectionFont(widget->font(), look));
    if (styled)
        widget->setStyle(m_style.get());
}

// The controls the skin's sections name, each in its section's colours and font and drawn by
// the skin's style; the labels take the colour of the surface they stand on.
void SkinManager::Dress(const skin::SkinLook& look) {
    m_style = std::make_unique<SkinStyle>(look);
    const skin::SectionLook& group = look.groupBox;
    for (QGroupBox* box : Named<QGroupBox>(m_form, {"sGroupBox1", "sGroupBox2", "sGroupBox3"}))
        Dress(box, group, {{QPalette::WindowText, group.textColor}}, true);
    const skin::SectionLook& edit = look.edit;
    const auto editColours = {std::pair{QPalette::Base, edit.color},
                              std::pair{QPalette::Text, edit.textColor},
                              std::pair{QPalette::Highlight, edit.selectionColor},
                              std::pair{QPalette::HighlightedText, edit.selectionTextColor}};
    for (QLineEdit* field : Named<QLineEdit>(m_form, {"sEdit1", "sEdit2", "sEdit3", "sEdit4"}))
        Dress(field, edit, editColours, true);
    for (QAbstractItemView* list : Named<QAbstractItemView>(m_form, {"sListBox1"})) {
        Dress(list, edit, editColours, true);
        Dress(list->verticalScrollBar(), {}, {}, true);
    }
    const skin::SectionLook& button = look.button;
    for (QPushButton* search : Named<QPushButton>(m_form, {"sButton1"}))
        Dress(search, button,
              {{QPalette::Button, button.color}, {QPalette::ButtonText, button.textColor}}, true);
    const skin::SectionLook& status = look.statusBar;
    for (QStatusBar* bar : Named<QStatusBar>(m_form, {"sStatusBar1"})) {
        Dress(bar, status, {{QPalette::WindowText, status.textColor}}, true);
        for (QLabel* panel : bar->findChildren<QLabel*>())
            Dress(panel, {}, {{QPalette::WindowText, status.textColor}}, false);
    }
    const auto label = LabelColour(look);
    for (QLabel* text : Named<QLabel>(m_form, {"sLabel1", "sLabel2", "sLabel3", "sLabel4"}))
        Dress(text, {}, {{QPalette::WindowText, label}}, false);
}

// Back to the controls' own palettes, fonts and style.
void SkinManager::Undress() {
    // Parents first: a control's own font and palette are set after its group box's.
    for (Dressed& dressed : m_dressed) {
        if (!dressed.widget)
            continue;
        if (dressed.styled)
            dressed.widget->setStyle(nullptr);
        if (dressed.font)
            dressed.widget->setFont(*dressed.font);
        if (dressed.palette)
            dressed.widget->setPalette(*dressed.palette);
    }
    m_dressed.clear();
    m_style.reset();
}

} // namespace pinpost::ui
