// The sound area's built-ins: the older sound interface, CD audio, MCI and
// the audio engine's audio_* functions, registered in their fixed order.
#pragma once
#include <cstdint>

struct ScriptValue;

// Argument check of the checked audio and Steam built-ins: count, then the
// whole kind word of each argument; reports "Illegal argument count" or
// "Illegal argument type" (non-fatal) and answers false.
bool Builtin_CheckArgs(int32_t argc, const ScriptValue* args, int32_t expected, const uint32_t* kinds);

void InitSoundFunctions();
