// The entry point of pinpostapp: the application object, the main window, the event loop.

#include <ApplicationError.h>
#include <TApplication.h>
#include <TForm1.h>

#if defined(PINPOST_TEST_FAIL_AT_START) || defined(PINPOST_TEST_CLOSE_WHEN_SHOWN)
#include <Exception.h>
#include <FailureBox.h>
#include <QTimer>
#include <cstdio>
#endif

#ifdef PINPOST_TEST_END_TO_END
#include <QPushButton>
#include <ServiceUrls.h>
#include <TsListBox.h>
#include <TsStatusBar.h>
#include <cstdio>

namespace {

// Test build only: what a test driving the window from outside cannot read off the screen,
// written to stdout as "name=text" lines: the service bases at start, every focus change, and
// every field after each lookup that ended without a failure.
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
#endif

int main(int argc, char* argv[]) {
    // Title is fixed here, from the executable's own path.
    pinpost::ui::TApplication application(argc, argv);

#ifdef PINPOST_TEST_FAIL_AT_START
    // Test build only: nobody sits at the screen, so the last-resort box answers itself and
    // writes what it showed to stderr for the test to read.
    QTimer answerBox;
    answerBox.setInterval(20);
    QObject::connect(&answerBox, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<pinpost::ui::FailureBox*>(QApplication::activeModalWidget())) {
            std::fputs(box->CopyText().toStdString().c_str(), stderr);
            box->accept();
        }
    });
    answerBox.start();
#endif

    try {
        application.Initialize();
        application.MainFormOnTaskBar = true;
#ifdef PINPOST_TEST_FAIL_AT_START
        throw pinpost::Exception("Start-up failure forced by the test build");
#endif
#ifdef PINPOST_TEST_END_TO_END
        // Test build only: the services of the test's own pinpostd, compiled in like the real
        // ones.
        WatchForm(*application.CreateForm<pinpost::ui::TForm1>(
            pinpost::ServiceUrls{PINPOST_TEST_NAME_SERVICE_URL, PINPOST_TEST_LOCATION_SERVICE_URL,
                                 PINPOST_TEST_REVERSE_SERVICE_URL}));
#else
        application.CreateForm<pinpost::ui::TForm1>();
#endif
#ifdef PINPOST_TEST_CLOSE_WHEN_SHOWN
        // Test build only: a close request on the main window as soon as the loop runs.
        QTimer::singleShot(0, application.MainForm(), &QWidget::close);
#endif
        application.Run();
    } catch (...) {
        // Only start-up gets here: inside the loop every failure stops at the catch-all.
        pinpost::ui::ShowApplicationError(std::current_exception());
        return 1;
    }
    return 0;
}
