#pragma once
// The program's entry, apart from main() so tests can run it in-process.
namespace app {
int RunProgram(int argc, char** argv);
}
