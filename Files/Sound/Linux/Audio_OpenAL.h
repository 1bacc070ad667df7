// The OpenAL Soft and freealut back end of the sound modules.
#pragma once

class CAudioDevice;

CAudioDevice* Audio_OpenALDevice();
