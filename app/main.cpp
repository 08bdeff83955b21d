// The entry point of pinpostapp.

#include "ProgramStart.h"
#include "WithoutWindow.h"

int main(int argc, char* argv[]) {
    // Help, version and a missing display are answered before Qt is started.
    if (const auto status = pinpost::ui::AnswerBeforeWindow(argc, argv))
        return *status;
    return pinpost::ui::RunProgram(argc, argv);
}
