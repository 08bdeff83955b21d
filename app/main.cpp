// The entry point of pinpostapp.

#include "ProgramStart.h"

int main(int argc, char* argv[]) {
    return pinpost::ui::RunProgram(argc, argv);
}
