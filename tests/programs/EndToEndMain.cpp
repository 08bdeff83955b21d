// pinpostapp_e2e: the program as the end-to-end tests drive it. It asks the test's own pinpostd,
// whose addresses are compiled in like the real ones, and writes what a test driving the window
// from outside cannot read off the screen to stdout as "name=text" lines: the service bases at
// start, every focus change, and every field after each lookup that ended without a failure.

#include "ProgramStart.h"
#include "ServiceUrls.h"
#include "TForm1.h"
#include "TsListBox.h"
#include "TsStatusBar.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>

namespace {

void Report(const char* name, const QString& text) {
    std::printf("%s=%s\n", name, text.toUtf8().constData());
    std::fflush(stdout);
}

void ReportFields(const pinpost::ui::TForm1& form) {
    Report("sEdit1", form.sEdit1->text());
    Report("sEdit2", form.sEdit2->text());
    Report("sEdit3", form.sEdit3->text());
    Report("sEdit4", form.sEdit4->text());
    for (int row = 0; row < form.sListBox1->Count(); ++row)
        Report("sListBox1", form.sListBox1->EntryText(row));
    Report("sStatusBar1", form.sStatusBar1->PanelText());
    Report("lookup", QStringLiteral("done"));
}

void WatchForm(pinpost::ui::TForm1& form) {
    Report("service", QString::fromStdString(form.Services().nameToAddress));
    Report("service", QString::fromStdString(form.Services().location));
    Report("service", QString::fromStdString(form.Services().reverseIp));
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (now)
            Report("focus", now->objectName());
    });
    // Connected after the window's own handler, so it runs once the lookup has returned; a
    // failed lookup leaves the signal early and reports nothing.
    QObject::connect(form.sButton1, &QPushButton::clicked, [&form] { ReportFields(form); });
}

} // namespace

int main(int argc, char* argv[]) {
    pinpost::ui::StartHooks hooks;
    hooks.services = [] {
        return pinpost::lookup::ServiceUrls{PINPOST_TEST_NAME_SERVICE_URL,
                                            PINPOST_TEST_LOCATION_SERVICE_URL,
                                            PINPOST_TEST_REVERSE_SERVICE_URL};
    };
    hooks.mainWindowMade = WatchForm;
    return pinpost::ui::RunProgram(argc, argv, hooks);
}
