// pinpostapp_autoclose: the program, with a close request on its main window as soon as the
// event loop runs.

#include "ProgramStart.h"
#include "TForm1.h"

#include <QTimer>

int main(int argc, char* argv[]) {
    pinpost::ui::StartHooks hooks;
    hooks.mainWindowMade = [](pinpost::ui::TForm1& form) {
        QTimer::singleShot(0, &form, &QWidget::close);
    };
    return pinpost::ui::RunProgram(argc, argv, hooks);
}
