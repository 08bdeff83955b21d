// window_probe: the main window as a whole program, for the checks that need one.
//
//   window_probe skin-status          builds the window, runs FormCreate, prints what skin it
//                                     found (run from any working directory)
//   window_probe shot plain|skinned <out.png>
//                                     shows the window, grabs it from the screen, saves the
//                                     picture and checks it at pixel probes; exit 0 when all hold
//   window_probe same plain|skinned <reference.png> <out.png>
//                                     shows the window as shot does and compares every pixel
//                                     with the reference picture; exit 0 when none differs
//   window_probe same-started <reference.png> <out.png>
//                                     starts the window as pinpostapp does (RunProgram: the
//                                     font configuration loaded on its own thread, the skin
//                                     from Data) and compares it as same does
//   window_probe startup              shows the window and quits once it is on screen
//   window_probe demo <out.png>       the skinned window with results in it, saved for a person
//                                     to look at (no checks)
//
// "plain" looks for the skin in an empty folder; "skinned" runs FormCreate, which finds the
// packed skin the build put in Data beside this program.

#include "ProgramStart.h"
#include "SkinManager.h"
#include "TForm1.h"
#include "TsListBox.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using pinpost::ui::TForm1;

namespace {

struct Probe {
    std::string what;
    bool held;
    std::string seen;
};

std::string Describe(QColor c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

bool Near(QColor c, QColor want, int tolerance) {
    return std::abs(c.red() - want.red()) <= tolerance &&
           std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

// True when some pixel of `area` satisfies `test`.
bool AnyPixel(const QImage& image, QRect area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && test(image.pixelColor(x, y)))
                return true;
    return false;
}

class Checker {
public:
    explicit Checker(const QImage& image) : m_image(image) {}

    void At(const char* what, QPoint p, QColor want, int tolerance) {
        const QColor seen = m_image.pixelColor(p);
        Record(what, Near(seen, want, tolerance), Describe(seen));
    }
    void Somewhere(const char* what, QRect area, const std::function<bool(QColor)>& test) {
        Record(what, AnyPixel(m_image, area, test), "");
    }
    void Record(const char* what, bool held, std::string seen) {
        std::printf("%s %s %s\n", held ? "ok  " : "FAIL", what, seen.c_str());
        m_failed = m_failed || !held;
    }
    bool Failed() const { return m_failed; }

private:
    const QImage& m_image;
    bool m_failed = false;
};

bool BrightGreen(QColor c) {
    return c.green() > 200 && c.red() < 90 && c.blue() < 90;
}

QPoint Centre(const QWidget* w, const QWidget* window) {
    return w->mapTo(window, w->rect().center());
}

void CheckCommon(Checker& check, TForm1& form) {
    check.Somewhere("banner frame, left edge", {0, 10, 2, 80}, BrightGreen);
    check.Somewhere("banner frame, top edge", {10, 0, 380, 2}, BrightGreen);
    check.Somewhere("banner frame, bottom edge", {10, 97, 380, 3}, BrightGreen);
    check.Somewhere("banner title letters", {100, 25, 200, 50}, BrightGreen);
    const QWidget* fields[] = {form.sEdit1, form.sEdit2, form.sEdit3, form.sEdit4, form.sListBox1};
    for (const QWidget* field : fields)
        check.At(("interior of " + field->objectName().toStdString() + " is black").c_str(),
                 Centre(field, &form), Qt::black, 8);
}

// The shown window as it is on the screen; a null picture (with the failure printed) when it
// never shows.
QImage Grab(TForm1& form) {
    if (!QTest::qWaitForWindowExposed(&form, 10000)) {
        std::printf("FAIL the window was not exposed within 10 s\n");
        return {};
    }
    QTest::qWait(300);
    QImage image;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        image = form.grab().toImage();
    else
        image = form.screen()->grabWindow(form.winId()).toImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

// Shows the window in one look and grabs it; a null picture (with the failure printed) when
// the look is not the one asked for or the window never shows.
QImage ShowAndGrab(TForm1& form, bool skinned) {
    QTemporaryDir empty;
    if (skinned) {
        form.FormCreate();
    } else {
        form.sSkinManager1->SetSkinDirectory(empty.path());
        form.sSkinManager1->SetSkinName(QStringLiteral("matrix"));
        form.sSkinManager1->SetActive(true);
    }
    if (form.sSkinManager1->Active() != skinned) {
        std::printf("FAIL skin active: %d, wanted %d\n", form.sSkinManager1->Active(), skinned);
        return {};
    }
    form.show();
    return Grab(form);
}

int Shot(TForm1& form, bool skinned, const QString& out) {
    const QImage image = ShowAndGrab(form, skinned);
    if (image.isNull())
        return 1;
    image.save(out);
    std::printf("saved %s (%dx%d) on %s\n", qPrintable(out), image.width(), image.height(),
                qPrintable(QGuiApplication::platformName()));

    Checker check(image);
    check.Record("picture is the client area, 396 x 340",
                 image.width() == TForm1::kClientWidth && image.height() == TForm1::kClientHeight,
                 std::to_string(image.width()) + "x" + std::to_string(image.height()));
    CheckCommon(check, form);
    if (!skinned) {
        const QColor face = form.palette().color(QPalette::Window);
        check.At("window background below the banner is the face colour", {200, 103}, face, 3);
        check.At("window background left of the groups", {8, 250}, face, 3);
        check.Somewhere(
            "label sLabel1 has #019F01 pixels", {27, 135, 71, 19},
            [](QColor c) { return Near(c, QColor(1, 159, 1), 6); });
        check.Somewhere("label sLabel3 has #019F01 pixels", {27, 243, 80, 19},
                        [](QColor c) { return Near(c, QColor(1, 159, 1), 6); });
    } else {
        check.Somewhere("window background is the skin's dark FORM colour", {2, 190, 14, 100},
                        [](QColor c) { return Near(c, QColor(0x03, 0x08, 0x03), 3); });
        check.At("group box border is the GROUPBOX border colour",
                 form.sGroupBox2->mapTo(&form, QPoint(0, 60)), QColor(0x00, 0xA0, 0x2C), 6);
        check.At("button face is the BUTTON colour", form.sButton1->mapTo(&form, QPoint(4, 4)),
                 QColor(0x00, 0x2A, 0x0C), 6);
        check.At("status bar is the STATUSBAR colour", {200, 333}, QColor(0x00, 0x1A, 0x06), 6);
        check.Somewhere(
            "label sLabel1 has GROUPBOX text colour pixels", {27, 135, 71, 19},
            [](QColor c) { return Near(c, QColor(0x00, 0xE6, 0x3A), 6); });
        check.Somewhere("sEdit1 border is the EDIT colour", {104, 135, 3, 21}, [](QColor c) {
            return Near(c, QColor(0x00, 0x7A, 0x22), 6) || Near(c, QColor(0x00, 0xFF, 0x41), 6);
        });
    }
    return check.Failed() ? 1 : 0;
}

// The whole window against a picture of it taken earlier: every pixel must be the same, so
// that any change of look, however small, is seen. Differing pixels are painted magenta on a
// copy of the picture saved at `out`, for a person to look at.
int Same(const QImage& image, const QString& referencePath, const QString& out) {
    if (image.isNull())
        return 1;
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    if (reference.isNull()) {
        std::printf("FAIL cannot read the reference picture %s\n", qPrintable(referencePath));
        return 1;
    }
    if (image.size() != reference.size()) {
        std::printf("FAIL the window is %dx%d, the reference %dx%d\n", image.width(),
                    image.height(), reference.width(), reference.height());
        image.save(out);
        return 1;
    }
    QImage marked = image;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb seen = image.pixel(x, y);
            const QRgb want = reference.pixel(x, y);
            if (seen == want)
                continue;
            if (++differing <= 10)
                std::printf("differs at %d,%d: %s, reference %s\n", x, y,
                            Describe(QColor(seen)).c_str(), Describe(QColor(want)).c_str());
            marked.setPixel(x, y, qRgb(255, 0, 255));
        }
    marked.save(out);
    std::printf("%s %d of %d pixels differ from %s (marked in %s)\n", differing ? "FAIL" : "ok  ",
                differing, image.width() * image.height(), qPrintable(referencePath),
                qPrintable(out));
    return differing ? 1 : 0;
}

// The skinned window started by the program's own start-up, compared once the event loop has
// shown it; the window is then closed, which ends the start-up's event loop.
int SameStarted(int argc, char* argv[]) {
    const QString reference = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    int status = 1;
    pinpost::ui::StartHooks hooks;
    hooks.mainWindowMade = [&](TForm1& form) {
        QTimer::singleShot(0, &form, [&] {
            if (!form.sSkinManager1->Active())
                std::printf("FAIL the skin is not active\n");
            else
                status = Same(Grab(form), reference, out);
            form.close();
        });
    };
    const int ran = pinpost::ui::RunProgram(argc, argv, hooks);
    return ran != 0 ? ran : status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "same-started") == 0)
        return SameStarted(argc, argv);
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    const QString mode = args.value(1);
    TForm1 form;
    if (mode == QLatin1String("skin-status")) {
        form.FormCreate();
        const auto& found = form.sSkinManager1->Found();
        std::printf("directory %s\nskin %s %s\n", qPrintable(form.sSkinManager1->SkinDirectory()),
                    form.sSkinManager1->Active() ? "active" : "none",
                    qPrintable(QDir::cleanPath(found.path)));
        return 0;
    }
    if (mode == QLatin1String("shot") && args.size() == 4)
        return Shot(form, args[2] == QLatin1String("skinned"), args[3]);
    if (mode == QLatin1String("same") && args.size() == 5)
        return Same(ShowAndGrab(form, args[2] == QLatin1String("skinned")), args[3], args[4]);
    if (mode == QLatin1String("demo") && args.size() == 3) {
        form.FormCreate();
        form.SetTarget("192.0.2.7");
        form.SetCity("S\xC3\xA3o Paulo");
        form.SetCountry("Brazil");
        form.SetState("Not Found");
        for (const char* name : {"a.example", "mail.b.example", "a-rather-long-host-name.example",
                                 "c.example", "d.example", "e.example", "f.example"})
            form.AddHostName(name);
        form.sListBox1->setCurrentIndex(form.sListBox1->model()->index(1, 0));
        form.show();
        if (!QTest::qWaitForWindowExposed(&form, 10000))
            return 1;
        form.ShowStatus("[+] Getting DNS ...");
        QTest::qWait(200);
        return form.grab().save(args[2]) ? 0 : 1;
    }
    if (mode == QLatin1String("startup")) {
        form.FormCreate();
        form.show();
        return QTest::qWaitForWindowExposed(&form, 10000) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: window_probe skin-status | shot plain|skinned <out.png> | same "
                         "plain|skinned <reference.png> <out.png> | startup | demo <out.png>\n");
    return 2;
}
