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
        application.CreateForm<pinpost::ui::TForm1>();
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
