// pinpostapp_failstart: the program, failing after Initialize, before its main window is made.
// Nobody sits at the screen, so the last-resort box answers itself and writes what it showed to
// stderr for the test to read.

#include "Exception.h"
#include "FailureBox.h"
#include "ProgramStart.h"
#include "TApplication.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    pinpost::ui::StartHooks hooks;
    hooks.applicationMade = [](pinpost::ui::TApplication& application) {
        auto* answerBox = new QTimer(&application);
        answerBox->setInterval(20);
        QObject::connect(
            answerBox, &QTimer::timeout,
            [] {
                if (auto* box =
                        qobject_cast<pinpost::ui::FailureBox*>(QApplication::activeModalWidget())) {
                    std::fputs(box->CopyText().toStdString().c_str(), stderr);
                    box->accept();
                }
            });
        answerBox->start();
    };
    hooks.beforeMainWindow = [] {
        throw pinpost::Exception("Start-up failure forced by the test build");
    };
    return pinpost::ui::RunProgram(argc, argv, hooks);
}
