// The runner executable: the engine without a compiled game. It runs the
// game.dat beside it or the asset file named with -game <file>.
#include "Files/Run/Run_Shell.h"

int main(int argc, char** argv) { return Shell_ProgramMain(argc, argv); }
