#include "Game/Game_Descriptor.h"

#include "Files/Runner/Runner_GameDescriptor.h"

// No game is compiled in yet: the engine looks for game.dat or "-game".
void CompiledGame_FillDescriptor(GameDescriptor*) {}
