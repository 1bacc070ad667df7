// The compiled game's binding to the engine: the embedded asset file and the
// tables of native code. Filled when the game is built in.
#pragma once

struct GameDescriptor;

void CompiledGame_FillDescriptor(GameDescriptor* descriptor);
