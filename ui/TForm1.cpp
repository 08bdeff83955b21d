#include "TForm1.h"

#include "Assets.h"
#include "Fonts.h"
#include "GroupBoxFrame.h"
#include "ProgramIcon.h"
#include "Search.h"
#include "SkinManager.h"
#include "TsListBox.h"
#include "TsStatusBar.h"
#include "WebClient.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <limits>

namespace pinpost::ui {

namespace {

const QString kSkinName = QStringLiteral("matrix");

QString SkinDirectory(const QString& programFolder) {
    return programFolder + QStringLiteral("/Data");
}

const QColor kLabelColour(1, 159, 1);
const QColor kFieldTextColour(1, 153, 1);
const QColor kFieldColour(0, 0, 0);

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(DesignFont(16, true));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kLabelColour);
    label->setPalette(palette);
    label->setGeometry(geometry);
    // Sized to the text: in the design font this is the design size; another font must not
    // clip the label.
    const QSize fitted = label->sizeHint();
    if (fitted.width() > geometry.width() || fitted.height() > geometry.height())
        label->resize(qMax(fitted.width(), geometry.width()),
                      qMax(fitted.height(), geometry.height()));
    return label;
}

QLineEdit* MakeField(QWidget* parent, const char* name, QRect geometry) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setFont(DesignFont(11));
    field->setFrame(true);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A QLineEdit cuts text at 32,767 characters unless told otherwise; the fields have no
    // limit of their own, so a target is sent and a page's value shown as they are.
    field->setMaxLength(std::numeric_limits<int>::max());
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, kFieldColour);
    palette.setColor(QPalette::Text, kFieldTextColour);
    field->setPalette(palette);
    field->setGeometry(geometry);
    return field;
}

// What assistive technology says for a field: its label's word, without the colon and spaces
// the label shows. The label also names the field as its buddy, so a screen reader can relate
// the two.
void NameField(QLabel* label, QLineEdit* field, const char* name) {
    label->setBuddy(field);
    field->setAccessibleName(QString::fromLatin1(name));
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* group = new QGroupBox(QString::fromLatin1(caption), parent);
    group->setObjectName(QLatin1String(name));
    group->setFocusPolicy(Qt::NoFocus);
    group->setGeometry(geometry);
    return group;
}

} // namespace

TForm1::TForm1(QWidget* parent) : TForm1(lookup::BuiltInServiceUrls(), parent) {}

TForm1::TForm1(pinpost::lookup::ServiceUrls services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      IdHTTP1(std::make_unique<lookup::WebClient>()), m_services(std::move(services)) {
    Build();
}

TForm1::~TForm1() = default;

void TForm1::Build() {
    EnsureTahoma();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pinpost 0.1 - by the Pinpost developers"));
    setWindowIcon(ProgramIcon());
    setFont(DesignFont(11));
    resize(kClientWidth, kClientHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 409, 105);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setScaledContents(false);
    Image1->setPixmap(QPixmap::fromImage(BannerImage()));

    sGroupBox1 = MakeGroup(this, "sGroupBox1", "Menu", {19, 111, 358, 58});
    sLabel1 = MakeLabel(sGroupBox1, "sLabel1", "Target : ", {8, 24, 71, 19});
    sEdit1 = MakeField(sGroupBox1, "sEdit1", {85, 24, 165, 21});
    sButton1 = new QPushButton(QStringLiteral("Search"), sGroupBox1);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(256, 22, 84, 25);
    // Outside a dialog Qt's buttons ignore Enter; with auto-default the focused button takes it,
    // while no button is the window's default, so Enter in a field starts nothing.
    sButton1->setAutoDefault(true);
    sButton1->setDefault(false);

    sGroupBox2 = MakeGroup(this, "sGroupBox2", "Information", {19, 192, 214, 113});
    sLabel2 = MakeLabel(sGroupBox2, "sLabel2", " City : ", {3, 26, 53, 19});
    sLabel3 = MakeLabel(sGroupBox2, "sLabel3", "Country : ", {8, 51, 80, 19});
    sLabel4 = MakeLabel(sGroupBox2, "sLabel4", " State : ", {3, 76, 65, 19});
    sEdit2 = MakeField(sGroupBox2, "sEdit2", {57, 24, 121, 21});
    sEdit3 = MakeField(sGroupBox2, "sEdit3", {85, 51, 121, 21});
    sEdit4 = MakeField(sGroupBox2, "sEdit4", {69, 78, 121, 21});

    sGroupBox3 = MakeGroup(this, "sGroupBox3", "DNS Found", {267, 200, 110, 105});
    sListBox1 = new TsListBox(sGroupBox3);
    sListBox1->setObjectName(QStringLiteral("sListBox1"));
    sListBox1->setFont(DesignFont(11));
    QPalette listPalette = sListBox1->palette();
    listPalette.setColor(QPalette::Base, kFieldColour);
    listPalette.setColor(QPalette::Text, kFieldTextColour);
    sListBox1->setPalette(listPalette);
    sListBox1->setGeometry(6, 16, 101, 86);

    sStatusBar1 = new TsStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));

    NameField(sLabel1, sEdit1, "Target");
    NameField(sLabel2, sEdit2, "City");
    NameField(sLabel3, sEdit3, "Country");
    NameField(sLabel4, sEdit4, "State");
    sButton1->setAccessibleName(QStringLiteral("Search"));
    sListBox1->setAccessibleName(QStringLiteral("DNS Found"));
    sStatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);

    setTabOrder(sEdit1, sButton1);
    setTabOrder(sButton1, sEdit2);
    setTabOrder(sEdit2, sEdit3);
    setTabOrder(sEdit3, sEdit4);
    setTabOrder(sEdit4, sListBox1);
    setTabOrder(sListBox1, sEdit1);
    sEdit1->setFocus(Qt::OtherFocusReason);

    connect(sButton1, &QPushButton::clicked, this, &TForm1::sButton1Click);

    sSkinManager1 = new SkinManager(this, this);
    sSkinManager1->setObjectName(QStringLiteral("sSkinManager1"));
}

void TForm1::FormCreate() {
    sSkinManager1->SetSkinDirectory(SkinDirectory(QCoreApplication::applicationDirPath()));
    sSkinManager1->SetSkinName(kSkinName);
    sSkinManager1->SetActive(true);
}

SkinManager::Location TForm1::ProgramSkin(const QString& programFolder) {
    return SkinManager::Locate(SkinDirectory(programFolder), kSkinName);
}

std::string TForm1::GetTarget() {
    return sEdit1->text().toStdString();
}

void TForm1::SetTarget(const std::string& text) {
    sEdit1->setText(QString::fromStdString(text));
}

void TForm1::SetCity(const std::string& text) {
    sEdit2->setText(QString::fromStdString(text));
}

void TForm1::SetCountry(const std::string& text) {
    sEdit3->setText(QString::fromStdString(text));
}

void TForm1::SetState(const std::string& text) {
    sEdit4->setText(QString::fromStdString(text));
}

void TForm1::ClearHostNames() {
    sListBox1->Clear();
}

void TForm1::AddHostName(const std::string& text) {
    sListBox1->AddEntry(text);
}

void TForm1::ShowStatus(const std::string& text) {
    sStatusBar1->SetPanelText(QString::fromStdString(text));
    // The lookup holds the event loop until it ends: only a synchronous paint shows the stage.
    sStatusBar1->repaint();
}

void TForm1::sButton1Click() {
    lookup::RunSearch(*this, *IdHTTP1, PerlRegEx1, m_services);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sStatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

// At the first paint, which draws the window before the controls on it, and after the window is
// mapped: the group boxes in the plain look are drawn by the toolkit's own style, whose frame
// picture is then found decoded, without the image-format plugins its own load takes.
void TForm1::paintEvent(QPaintEvent* event) {
    if (!m_painted) {
        m_painted = true;
        PreloadGroupBoxFrame(*sGroupBox1->style());
    }
    QWidget::paintEvent(event);
}

// The window offers no Maximize button; a window manager that maximises it all the same (by a
// double click on the caption, say) is undone.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); },
            Qt::QueuedConnection);
    }
}

} // namespace pinpost::ui
