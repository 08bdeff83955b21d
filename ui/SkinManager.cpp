#include "SkinManager.h"

#include "Exception.h"
#include "SkinPicture.h"
#include "SkinStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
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

} // namespace

SkinManager::SkinManager(QWidget* form, QObject* parent)
    : QObject(parent), m_form(form), m_messageBox(ShowInMessageBox) {}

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

void SkinManager::SetActive(bool active) {
    if (active == m_active)
        return;
    if (!active) {
        Remove();
        return;
    }
    m_found = Locate(m_directory, m_name);
    if (m_found.source == Source::None)
        return; // no skin: the plain look, without a word
    // The skin's own failure box: a skin that cannot be read is this component's failure to
    // report, and the window goes on in its plain look.
    try {
        Apply(Read(m_found));
    } catch (const Exception& failure) {
        Remove();
        m_messageBox(QStringLiteral("Error"), QString::fromStdString(failure.Message()));
    }
}

void SkinManager::Apply(const skin::SkinLook& look) {
    // Every image is decoded before anything changes, so a bad one leaves the plain look whole.
    QImage formImage;
    if (!look.form.image.empty())
        formImage = DecodeSkinPicture(look.form.image, look.images.at(look.form.image));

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
    m_form->setStyleSheet(SkinStyleSheet(look));
    m_look = look;
    m_active = true;
}

void SkinManager::Remove() {
    if (m_active) {
        m_form->setStyleSheet(QString());
        m_form->setPalette(m_plainPalette);
    }
    m_look.reset();
    m_active = false;
}

} // namespace pinpost::ui
