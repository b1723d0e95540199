/*
 * Passes the command line to app::RunProgram, whose result becomes the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) { return app::RunProgram(argc, argv); }
