/*
 * Hands the command line to RunPinpost and returns its result.
 */
#include "PinpostProgram.h"

int main(int argc, char* argv[]) {
    return pinpost::cli::RunPinpost(argc, argv);
}
