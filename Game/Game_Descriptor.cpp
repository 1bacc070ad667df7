#include "Game/Game_Descriptor.h"

#include "Files/Code/Code_Compiled.h"

// No game is compiled in yet: the engine looks for game.dat or "-game".
void CompiledGame_FillDescriptor(GameDescriptor*) {}
