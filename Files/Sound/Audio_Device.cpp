#include "Files/Sound/Audio_Device.h"

#include "Files/Sound/Linux/Audio_OpenAL.h"

namespace {
CAudioDevice* g_device = nullptr;
}

CAudioDevice* Audio_Device() { return g_device ? g_device : Audio_OpenALDevice(); }
void Audio_SetDevice(CAudioDevice* device) { g_device = device; }
