// Finding, reading and applying the skin, and the box a bad skin brings up.

#include "SkinManager.h"

#include "Assets.h"
#include "SkinLook.h"
#include "TForm1.h"
#include "TsListBox.h"
#include "TsStatusBar.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using pinpost::ui::SkinManager;
using pinpost::ui::TForm1;

// Creates the parent folders first, so matrix/Options.dat can be written into an empty folder, and
// replaces an earlier file of the same name. A failed ASSERT leaves only this helper: the failure
// is recorded, but the calling test goes on.
void Write(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Encodes a picture of one colour in memory. PNG is lossless, so a test can compare a drawn pixel
// with exactly the colour it passed in.
std::string Png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The banner, a 400 x 100 JPEG; `side` patched into its header when not 0.
std::string BannerJpeg(unsigned char side = 0) {
    pinpost::ui::InitAssets();
    QFile file(":/pinpost/banner.jpg");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::string bytes = file.readAll().toStdString();
    if (side != 0) {
        // Counting from the SOF0 marker, bytes 5 and 6 hold the height and bytes 7 and 8 the
        // width, high byte first. Only the high bytes are replaced, so with side 8 the height of
        // 100 becomes 8 * 256 + 100 = 2148, and the width of 400, which is 256 + 144, becomes 8 *
        // 256 + 144 = 2192.
        const std::size_t sof0 = bytes.find("\xFF\xC0");
        bytes[sof0 + 5] = bytes[sof0 + 7] = static_cast<char>(side); // 256 * side pixels
    }
    return bytes;
}

// Only the edit colour varies. Tests that write two skins give each its own value and tell from
// the colour they get back which file was read.
std::string Options(const char* editColour) {
    return std::string("[FORM]\nColor = #101010\nTextColor = #F0F0F0\n"
                       "[GROUPBOX]\nColor = #202020\nTextColor = #30C030\nBorderColor = #00A000\n"
                       "[EDIT]\nColor = ") +
           editColour + "\nTextColor = #E0E000\n";
}

// Each test gets a temporary folder to put skins in and a window of its own. Failures are
// collected in boxes instead of being shown, since a modal box would hold up the test.
class SkinManagerTest : public testing::Test {
protected:
    // The framework calls this before each test, and tests that loop over cases call it again to
    // get a fresh window. A repeated call replaces only the form: files in data and entries in
    // boxes stay, so a loop has to deal with those itself.
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        form = std::make_unique<TForm1>();
        form->sSkinManager1->SetMessageBox([this](const QString& caption, const QString& text) {
            boxes.push_back({caption, text});
        });
    }

    // The folder and name have to be set before SetActive(true), because activation is the step
    // that looks for the skin. Tests therefore write their files before they call this.
    void Activate() {
        form->sSkinManager1->SetSkinDirectory(data.path());
        form->sSkinManager1->SetSkinName("matrix");
        form->sSkinManager1->SetActive(true);
    }

    QString In(const char* name) const { return data.filePath(QLatin1String(name)); }

    void ShowForm() {
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get(), 5000));
    }

    // Shows the window first so that the widget is drawn in its real place and size. The point is
    // in the widget's own coordinates, not the window's.
    QColor PixelOf(QWidget* widget, QPoint at) {
        ShowForm();
        return widget->grab().toImage().pixelColor(at);
    }

    // Members are destroyed in reverse order, so with data declared before form the window is gone
    // before the folder and its files are deleted.
    QTemporaryDir data;
    std::unique_ptr<TForm1> form;
    std::vector<std::pair<QString, QString>> boxes;
};

// Both kinds of skin are present with different edit colours, so the colour #112233 shows that the
// packed file was really read, beyond what Found reports.
TEST_F(SkinManagerTest, PackedSkinWinsOverTheSkinFolder) {
    Write(In("matrix.asz"), pinpost::skin::PackSkin({{"Options.dat", Options("#112233")}}));
    Write(In("matrix/Options.dat"), Options("#445566"));
    Activate();
    EXPECT_TRUE(form->sSkinManager1->Active());
    EXPECT_EQ(form->sSkinManager1->Found().source, SkinManager::Source::Packed);
    EXPECT_EQ(form->sSkinManager1->Look()->edit.color, (pinpost::skin::Rgb{0x11, 0x22, 0x33}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SkinManagerTest, SkinFolderWithOptionsIsTheSkinWhenNothingIsPacked) {
    Write(In("matrix/Options.dat"), Options("#445566"));
    Activate();
    EXPECT_TRUE(form->sSkinManager1->Active());
    EXPECT_EQ(form->sSkinManager1->Found().source, SkinManager::Source::Folder);
    EXPECT_EQ(form->sSkinManager1->Look()->edit.color, (pinpost::skin::Rgb{0x44, 0x55, 0x66}));
}

TEST_F(SkinManagerTest, NoSkinAtAllIsSilent) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // The cases share one folder that is not emptied between them, so their order matters: the
    // empty folder has to come first, and no case may leave a usable matrix skin behind for the
    // next.
    const Case cases[] = {
        {"empty folder", [] {}},
        {"skin folder without Options.dat", [this] { Write(In("matrix/other.dat"), "x"); }},
        {"another skin's files",
         [this] {
             Write(In("green.asz"), pinpost::skin::PackSkin({{"Options.dat", "[FORM]\n"}}));
             Write(In("green/Options.dat"), "[FORM]\n");
         }},
        {"a folder named like the packed file", [this] { QDir().mkpath(In("matrix.asz")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.prepare();
        Activate();
        EXPECT_FALSE(form->sSkinManager1->Active());
        EXPECT_EQ(form->sSkinManager1->Found().source, SkinManager::Source::None);
        // The list is not cleared between cases, so this also covers the cases before it.
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(form->styleSheet().isEmpty());
    }
    // Goes on with the last case's window, which still has the name matrix set. A folder that does
    // not exist counts as no skin, not as an error.
    form->sSkinManager1->SetSkinDirectory(data.filePath("no-such-folder"));
    form->sSkinManager1->SetActive(true);
    EXPECT_FALSE(form->sSkinManager1->Active());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SkinManagerTest, PackedFileWithoutTheSignatureBringsUpTheExactMessage) {
    // The content is valid option text but lacks the packed signature. The good skin folder beside
    // it makes sure that a quiet fallback would be noticed, as the manager would then be active
    // and no box recorded.
    Write(In("matrix.asz"), Options("#112233"));
    Write(In("matrix/Options.dat"), Options("#445566")); // not a fallback for a bad packed file
    Activate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Error");
    EXPECT_EQ(boxes[0].second, "Loaded data is not a packed AlphaSkin file");
    EXPECT_FALSE(form->sSkinManager1->Active());
    EXPECT_TRUE(form->styleSheet().isEmpty());
    // Black is the field's colour without a skin, so a failed activation must not have applied
    // part of one.
    EXPECT_EQ(form->sEdit1->palette().color(QPalette::Base), QColor(0, 0, 0));
}

TEST_F(SkinManagerTest, UnreadableSkinsAreReportedAndLeaveThePlainLook) {
    // The truncated case drops the last three bytes of this valid skin. Its signature stays whole,
    // so the length is the only thing wrong.
    const std::string good = pinpost::skin::PackSkin({{"Options.dat", Options("#112233")}});
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        QString message;
    };
    // The two oversized files show that the signature is judged before the size: without it, even
    // a file one byte over the limit is reported as no packed skin. The 2000 x 4 PNG breaks the
    // limit by its width alone, and the patched banner claims 2192 x 2148. The damaged PNG is cut
    // to 40 bytes, which keeps the 8-byte signature and the 25-byte header chunk, so its size can
    // be read but its pixels cannot.
    const Case cases[] = {
        {"truncated packed file", "matrix.asz", good.substr(0, good.size() - 3),
         "The packed skin file is truncated"},
        {"oversized packed file", "matrix.asz",
         std::string(pinpost::skin::kPackedSignature) +
             std::string(pinpost::skin::kMaxPackedBytes, 'x'),
         "is larger than a skin file may be"},
        {"oversized file that is no packed skin", "matrix.asz",
         std::string(pinpost::skin::kMaxPackedBytes + 1, 'x'),
         "Loaded data is not a packed AlphaSkin file"},
        {"bad colour in a folder skin", "matrix/Options.dat", "[EDIT]\nColor = #GGGGGG\n",
         "The skin option EDIT.COLOR is not a colour of the form #RRGGBB: \"#GGGGGG\""},
        {"missing picture", "matrix/Options.dat", "[FORM]\nImage = rain.png\n",
         "The skin image \"rain.png\" is missing"},
        {"picture that is no picture", "matrix.asz",
         pinpost::skin::PackSkin(
             {{"Options.dat", "[FORM]\nImage = rain.png\n"}, {"rain.png", "GIF89a"}}),
         "The skin image \"rain.png\" is neither a PNG nor a JPEG picture"},
        {"picture too large to decode", "matrix.asz",
         pinpost::skin::PackSkin({{"Options.dat", "[FORM]\nImage = rain.png\n"},
                                  {"rain.png", Png(2000, 4, Qt::green)}}),
         "The skin image \"rain.png\" is larger than 1024 x 1024 pixels"},
        {"JPEG picture too large to decode", "matrix.asz",
         pinpost::skin::PackSkin(
             {{"Options.dat", "[FORM]\nImage = rain.jpg\n"}, {"rain.jpg", BannerJpeg(8)}}),
         "The picture is larger than 1024 x 1024 pixels"},
        {"damaged picture", "matrix.asz",
         pinpost::skin::PackSkin({{"Options.dat", "[FORM]\nImage = rain.png\n"},
                                  {"rain.png", Png(20, 20, Qt::green).substr(0, 40)}}),
         "The skin image \"rain.png\" cannot be decoded"},
    };
    // Read by the activation itself, and prepared ahead as the program's start-up does.
    for (const bool prepared : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (prepared ? ", prepared ahead" : ""));
            SetUp();
            // SetUp leaves the earlier entries in place, and the check below wants exactly one box
            // for this case alone.
            boxes.clear();
            Write(In(c.file), c.bytes);
            // A fault met while preparing must not surface here. It has to wait for the activation
            // and bring up the same single box as when the activation reads the file itself.
            if (prepared)
                SkinManager::Offer(
                    SkinManager::Prepare(SkinManager::Locate(data.path(), "matrix")));
            Activate();
            // This must be an ASSERT, since the lines below index boxes[0], which does not exist
            // when no box came up.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].first, "Error");
            EXPECT_TRUE(boxes[0].second.contains(c.message)) << boxes[0].second.toStdString();
            EXPECT_FALSE(form->sSkinManager1->Active());
            EXPECT_TRUE(form->styleSheet().isEmpty());
            // The folder is shared by all cases, and a packed file left behind would win over the
            // folder skin of a later case, which would then report the wrong fault.
            QFile::remove(In(c.file));
        }
}

// The program's start-up reads the skin and decodes its picture on another thread and offers
// them to the window's activation: taken in place of reading, once, and only for the skin the
// activation finds.
TEST_F(SkinManagerTest, AnOfferedSkinIsTakenOnceInPlaceOfReadingTheSameSkin) {
    // Varies the option colour and the picture together, so the test can tell whether both the
    // parsed options and the decoded picture come from the same reading.
    const auto packed = [](const char* editColour, QColor picture) {
        return pinpost::skin::PackSkin(
            {{"Options.dat",
              std::string("[FORM]\nImage = rain.png\n[EDIT]\nColor = ") + editColour + "\n"},
             {"rain.png", Png(8, 8, picture)}});
    };
    const auto edit = [this] { return form->sSkinManager1->Look()->edit.color; };
    // Looks at the brush the window really paints its background with, so it shows the picture
    // that was applied and not just the one that was loaded.
    const auto picture = [this] {
        return form->palette().brush(QPalette::Window).texture().toImage().pixelColor(0, 0);
    };
    Write(In("matrix.asz"), packed("#112233", Qt::red));
    SkinManager::Offer(SkinManager::Prepare(SkinManager::Locate(data.path(), "matrix")));
    // Overwrites the file after it was prepared. From here on red means the offered skin was used
    // and blue means the file was read again.
    Write(In("matrix.asz"), packed("#445566", Qt::blue));
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    EXPECT_EQ(edit(), (pinpost::skin::Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(picture(), QColor(Qt::red));

    // Taken once: the next activation reads the file.
    form->sSkinManager1->SetActive(false);
    // Nothing has been offered since the first activation, so the skin comes from the file as it
    // now stands, #445566 with the blue picture.
    form->sSkinManager1->SetActive(true);
    EXPECT_EQ(edit(), (pinpost::skin::Rgb{0x44, 0x55, 0x66}));
    EXPECT_EQ(picture(), QColor(Qt::blue));

    // A skin prepared from another folder is not this window's.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    Write(other.filePath("matrix.asz"), packed("#778899", Qt::green));
    SkinManager::Offer(SkinManager::Prepare(SkinManager::Locate(other.path(), "matrix")));
    form->sSkinManager1->SetActive(false);
    form->sSkinManager1->SetActive(true);
    // The offer was made for the same skin name but another folder. Had it been taken, the colour
    // would be #778899 and the picture green.
    EXPECT_EQ(edit(), (pinpost::skin::Rgb{0x44, 0x55, 0x66}));
    EXPECT_EQ(picture(), QColor(Qt::blue));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SkinManagerTest, SkinColoursReplaceTheDesignColours) {
    Write(In("matrix/Options.dat"), Options("#112233"));
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    EXPECT_EQ(PixelOf(form->sEdit1, form->sEdit1->rect().center()), QColor(0x11, 0x22, 0x33));
    // The options have no section for lists: the list box takes its colour from [EDIT], like the
    // fields.
    EXPECT_EQ(PixelOf(form->sListBox1, form->sListBox1->rect().center()), QColor(0x11, 0x22, 0x33));
    // Labels take the text colour of the group box they stand on.
    const QImage label = form->sLabel1->grab().toImage();
    // Smoothed letter edges mix the text colour with the background, so the search asks for just
    // one pixel of the pure colour and stops as soon as it has one.
    bool found = false;
    for (int y = 0; y < label.height() && !found; ++y)
        for (int x = 0; x < label.width() && !found; ++x)
            found = label.pixelColor(x, y) == QColor(0x30, 0xC0, 0x30);
    EXPECT_TRUE(found);
}

// Qt gives up on a style sheet at a value it cannot parse: a font name that ended its quoted
// string early would take the look of the sections after it with it, without a word.
TEST_F(SkinManagerTest, FontNameEndingInABackslashKeepsEverySectionsSkin) {
    // In the file the font name ends in a single backslash. [GROUPBOX] stands before that line and
    // [BUTTON] and [STATUSBAR] after it, so the checks below cover the sections on both sides.
    Write(In("matrix/Options.dat"), "[GROUPBOX]\nColor = #202020\nBorderColor = #00A000\n"
                                    "[EDIT]\nColor = #112233\nFontName = DejaVu Sans\\\n"
                                    "[BUTTON]\nColor = #445566\nBorderColor = #00A000\n"
                                    "[STATUSBAR]\nColor = #778899\n");
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(PixelOf(form->sEdit1, form->sEdit1->rect().center()), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(PixelOf(form->sListBox1, form->sListBox1->rect().center()), QColor(0x11, 0x22, 0x33));
    // The point lies a few pixels in from the corner, past the border, so the button's face colour
    // is expected and not its border colour.
    EXPECT_EQ(PixelOf(form->sButton1, QPoint(4, 4)), QColor(0x44, 0x55, 0x66));
    EXPECT_EQ(PixelOf(form->sStatusBar1, QPoint(100, 10)), QColor(0x77, 0x88, 0x99));
    // Column 0 is the left edge of the group box, where the border colour is expected instead of
    // the #202020 of its inside.
    EXPECT_EQ(PixelOf(form->sGroupBox3, QPoint(0, 60)), QColor(0x00, 0xA0, 0x00));
    // The name reaches the fields as written.
    EXPECT_EQ(form->sEdit1->font().family().toStdString(), "DejaVu Sans\\");
}

TEST_F(SkinManagerTest, WindowBackgroundPictureIsTiledBehindTheControls) {
    for (const char* name : {"back.png", "back.jpg"}) {
        SCOPED_TRACE(name);
        // Gives each format a fresh window. The packed file keeps its name and is simply
        // overwritten in the second round.
        SetUp();
        const bool png = QString(name).endsWith("png");
        Write(In("matrix.asz"),
              pinpost::skin::PackSkin(
                  {{"Options.dat", std::string("[FORM]\nColor = #101010\nImage = ") + name + "\n"},
                   {name, png ? Png(16, 16, QColor(0x40, 0x10, 0x80)) : BannerJpeg()}}));
        Activate();
        ASSERT_TRUE(form->sSkinManager1->Active());
        const QBrush background = form->palette().brush(QPalette::Window);
        // The texture must keep the picture's own size, 16 x 16 for the PNG and 400 x 100 for the
        // banner. A picture scaled to fit the window would fail here.
        EXPECT_EQ(background.textureImage().size(), png ? QSize(16, 16) : QSize(400, 100));
        // The banner has no single known colour to compare with, so for the JPEG the size check
        // has to do.
        if (!png)
            continue;
        // A pixel of the window's own background, left of the groups.
        EXPECT_EQ(PixelOf(form.get(), QPoint(5, 200)), QColor(0x40, 0x10, 0x80));
    }
}

TEST_F(SkinManagerTest, SeeThroughGroupBoxesGiveLabelsTheWindowTextColour) {
    // With Color = none the window shows through the group boxes, so labels on them must take the
    // [FORM] text colour and not the [GROUPBOX] one, even though the latter is given.
    Write(In("matrix/Options.dat"),
          "[FORM]\nColor = #101010\nTextColor = #F0F000\n[GROUPBOX]\nColor = none\n"
          "TextColor = #30C030\n");
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    for (QLabel* label : {form->sLabel1, form->sLabel2, form->sLabel3, form->sLabel4})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xF0, 0xF0, 0x00))
            << label->objectName().toStdString();
    ShowForm();
    const QImage label = form->sLabel1->grab().toImage();
    bool window = false, group = false;
    // Unlike a search for one colour, this has to visit the whole label, because it must also
    // prove that the group box colour occurs nowhere.
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x) {
            window = window || label.pixelColor(x, y) == QColor(0xF0, 0xF0, 0x00);
            group = group || label.pixelColor(x, y) == QColor(0x30, 0xC0, 0x30);
        }
    EXPECT_TRUE(window);
    EXPECT_FALSE(group);
}

// Every section with every colour, each one different, so a colour in the wrong place shows.
const char* const kEverySection = "[FORM]\nColor = #101010\nTextColor = #F0F0F0\n"
                                  "[GROUPBOX]\nColor = #202020\nTextColor = #30C030\n"
                                  "BorderColor = #00A000\n"
                                  "[EDIT]\nColor = #000010\nTextColor = #E0E000\n"
                                  "BorderColor = #007A22\nHotColor = #00FF41\n"
                                  "SelectionColor = #00A02C\nSelectionTextColor = #000001\n"
                                  "[BUTTON]\nColor = #002A0C\nTextColor = #00FF42\n"
                                  "BorderColor = #00B332\nHotColor = #004A16\n"
                                  "PressedColor = #007A24\n"
                                  "[STATUSBAR]\nColor = #001A06\nTextColor = #00FF43\n"
                                  "BorderColor = #007A23\n";

// Starting skinned must not cost a style sheet: the skinned controls are drawn by the skin's
// style, set on them alone.
TEST_F(SkinManagerTest, SkinSetsNoStyleSheet) {
    Write(In("matrix/Options.dat"), kEverySection);
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    EXPECT_TRUE(form->styleSheet().isEmpty());
    // findChildren goes down through all levels, so inner widgets such as the list's scroll bar
    // are checked as well.
    for (const QWidget* widget : form->findChildren<QWidget*>())
        EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
    // Having no style sheet could also mean that nothing was skinned. The controls listed here
    // must therefore have a style other than the application's, while the picture, which has no
    // section, keeps the shared one.
    for (const QWidget* widget :
         std::initializer_list<const QWidget*>{form->sGroupBox2, form->sEdit1, form->sEdit4,
                                               form->sListBox1, form->sButton1, form->sStatusBar1})
        EXPECT_NE(widget->style(), QApplication::style()) << widget->objectName().toStdString();
    EXPECT_EQ(form->Image1->style(), QApplication::style());
}

// The states the window cannot be caught in by a screenshot: focus, hover and press, each
// drawn by the control's own style in its section's colour.
TEST_F(SkinManagerTest, ControlStatesTakeTheirSectionColours) {
    Write(In("matrix/Options.dat"), kEverySection);
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    enum class Part { Field, List, Button, StatusBar };
    struct Case {
        const char* what;
        Part part;
        QStyle::State state;
        QPoint at;
        QColor expected;
    };
    // The points suit the 40 x 20 test image: the corner lies on the border, (20, 10) is the
    // middle, and (20, 1) is the row directly under the status bar's one-pixel top line.
    const QPoint edge(0, 0), inside(20, 10), belowEdge(20, 1);
    // HotColor does double duty: it is the border of a focused field or list, and for a button
    // both the face under the mouse and the border with focus. The pressed case also sets the
    // mouse-over flag, as a real press does, and expects #007A24, so pressed has to win over
    // hover.
    const Case cases[] = {
        {"field border", Part::Field, QStyle::State_None, edge, QColor(0x00, 0x7A, 0x22)},
        {"field inside", Part::Field, QStyle::State_None, inside, QColor(0x00, 0x00, 0x10)},
        {"focused field border", Part::Field, QStyle::State_HasFocus, edge,
         QColor(0x00, 0xFF, 0x41)},
        {"list border", Part::List, QStyle::State_None, edge, QColor(0x00, 0x7A, 0x22)},
        {"focused list border", Part::List, QStyle::State_HasFocus, edge, QColor(0x00, 0xFF, 0x41)},
        {"button face", Part::Button, QStyle::State_None, inside, QColor(0x00, 0x2A, 0x0C)},
        {"button border", Part::Button, QStyle::State_None, edge, QColor(0x00, 0xB3, 0x32)},
        {"button under the mouse", Part::Button, QStyle::State_MouseOver, inside,
         QColor(0x00, 0x4A, 0x16)},
        {"pressed button", Part::Button, QStyle::State_Sunken | QStyle::State_MouseOver, inside,
         QColor(0x00, 0x7A, 0x24)},
        {"focused button border", Part::Button, QStyle::State_HasFocus, edge,
         QColor(0x00, 0x4A, 0x16)},
        {"status bar top line", Part::StatusBar, QStyle::State_None, edge,
         QColor(0x00, 0x7A, 0x23)},
        {"status bar", Part::StatusBar, QStyle::State_None, belowEdge, QColor(0x00, 0x1A, 0x06)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(40, 20, QImage::Format_RGB32);
        // Magenta occurs nowhere in the skin, so a pixel the style leaves undrawn cannot pass for
        // an expected colour.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        const QRect rect = image.rect();
        switch (c.part) {
        case Part::Field: {
            QStyleOptionFrame option;
            option.initFrom(form->sEdit1);
            option.rect = rect;
            // Replaces the state that initFrom took from the widget, so focus or hover comes from
            // the case alone and not from what the window happens to be doing.
            option.state = c.state | QStyle::State_Enabled;
            form->sEdit1->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter,
                                                 form->sEdit1);
            break;
        }
        case Part::List: {
            QStyleOptionFrame option;
            option.initFrom(form->sListBox1);
            option.rect = rect;
            option.state = c.state | QStyle::State_Enabled;
            // The option starts out with no frame shape, so it has to be given one before a shaped
            // frame is asked for.
            option.frameShape = QFrame::StyledPanel;
            form->sListBox1->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter,
                                                  form->sListBox1);
            break;
        }
        case Part::Button: {
            QStyleOptionButton option;
            option.initFrom(form->sButton1);
            option.rect = rect;
            option.state = c.state | QStyle::State_Enabled;
            form->sButton1->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter,
                                                 form->sButton1);
            break;
        }
        case Part::StatusBar: {
            QStyleOption option;
            option.initFrom(form->sStatusBar1);
            option.rect = rect;
            form->sStatusBar1->style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter,
                                                      form->sStatusBar1);
            break;
        }
        }
        // Drawing has to be finished before the image is read.
        painter.end();
        EXPECT_EQ(image.pixelColor(c.at), c.expected);
    }
}

// A list longer than its box scrolls with a narrow bar in the field's colours: the handle in
// the border colour on the field's own background, with no arrow buttons.
TEST_F(SkinManagerTest, LongListScrollsWithABarInTheFieldColours) {
    Write(In("matrix/Options.dat"), kEverySection);
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    // Forty names are more than the box can show at once, which is what makes the scroll bar
    // appear.
    for (int i = 0; i < 40; ++i)
        form->AddHostName("host" + std::to_string(i) + ".example");
    QScrollBar* bar = form->sListBox1->verticalScrollBar();
    ShowForm();
    const QImage list = bar->grab().toImage();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 12);
    EXPECT_EQ(list.pixelColor(6, 1), QColor(0x00, 0x7A, 0x22)); // the handle, at the top
    // Column 6 is the middle of the 12-pixel bar. Near the bottom, with the list still at its top,
    // the field's background must show, and neither the handle nor an arrow button.
    EXPECT_EQ(list.pixelColor(6, list.height() - 2), QColor(0x00, 0x00, 0x10));
}

TEST_F(SkinManagerTest, DeactivatingReturnsToThePlainLook) {
    // The scroll bar is listed separately because it is a widget with a palette, font and style of
    // its own, which the skin also has to give back.
    const std::initializer_list<QWidget*> controls = {
        form->sGroupBox1, form->sEdit1,  form->sListBox1,  form->sListBox1->verticalScrollBar(),
        form->sButton1,   form->sLabel2, form->sStatusBar1};
    struct Own {
        QPalette palette;
        QFont font;
        QStyle* style;
    };
    // Recorded before the skin is applied. Palettes and fonts are kept as copies, the style as a
    // pointer, so the very same style object has to be back in place afterwards.
    std::vector<Own> own;
    for (QWidget* control : controls)
        own.push_back({control->palette(), control->font(), control->style()});
    Write(In("matrix/Options.dat"), kEverySection);
    Activate();
    ASSERT_TRUE(form->sSkinManager1->Active());
    form->sSkinManager1->SetActive(false);
    EXPECT_FALSE(form->sSkinManager1->Active());
    EXPECT_TRUE(form->styleSheet().isEmpty());
    // Moves in step with the loop over controls, which works because both lists are in the same
    // order.
    auto before = own.begin();
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->styleSheet().isEmpty());
        EXPECT_EQ(control->palette(), before->palette);
        EXPECT_EQ(control->font(), before->font);
        EXPECT_EQ(control->style(), before->style);
        ++before;
    }
    EXPECT_EQ(PixelOf(form->sEdit1, form->sEdit1->rect().center()), QColor(0, 0, 0));
}

// Does not use the fixture, whose recorder would take the place of the real message box that is
// examined here.
TEST(SkinFailureBox, IsAnErrorBoxWithOneOkAndThePlainFailureText) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    Write(data.filePath("matrix.asz"), "<b>not</b> a skin");
    TForm1 form;
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
    } seen;
    // Answers the real modal box from inside its own event loop; gives up after 10 s.
    QTimer answer;
    int ticks = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The properties are copied before accept, because accepting ends the box's event loop
            // and lets SetActive return.
            seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat(),
                    box->standardButtons()};
            box->accept();
        } else if (++ticks > 500) {
            answer.stop();
        }
    });
    // The timer has to be running before the activation, since SetActive does not return while the
    // modal box is open and nothing after it could answer the box.
    answer.start(20);
    form.sSkinManager1->SetSkinDirectory(data.path());
    form.sSkinManager1->SetSkinName("matrix");
    form.sSkinManager1->SetActive(true);
    answer.stop();
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, "Loaded data is not a packed AlphaSkin file");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_FALSE(form.sSkinManager1->Active());
}

TEST(ShippedSkin, MatrixSkinFolderReadsWithoutAFault) {
    // Reads the skin folder straight from the source tree, with no window involved. An exception
    // thrown by Read would fail the test by itself.
    const auto look = SkinManager::Read(
        {SkinManager::Source::Folder, QStringLiteral(PINPOST_SOURCE_DIR "/skins/matrix")});
    EXPECT_EQ(look.edit.color, (pinpost::skin::Rgb{0, 0, 0}));
    // The skin must also name a background picture, so a skin that lost its Image option would be
    // noticed.
    EXPECT_FALSE(look.form.image.empty());
}

} // namespace
