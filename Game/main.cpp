// The tolva executable: the engine with the game bound to it.
#include "Files/Run/Run_Shell.h"
#include "Files/Runner/Runner_Load.h"
#include "Game/Game_Descriptor.h"

int main(int argc, char** argv) {
  Runner_SetDescriptorFiller(CompiledGame_FillDescriptor);
  return Shell_ProgramMain(argc, argv);
}
