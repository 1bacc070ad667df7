// OpenAL's and freealut's functions as the sound device calls them, opened on
// first use (see Host_Library.h). Include after <AL/al.h>, <AL/alc.h> and
// <AL/alut.h>; calls read `AL.alGenSources(...)`.
#pragma once
#include "Host/Linux/Host_Library.h"

#define HOST_OPENAL_FUNCTIONS(X)                                                                                 \
  X(alBufferData) X(alDeleteBuffers) X(alDeleteSources) X(alDistanceModel) X(alGenBuffers) X(alGenSources)      \
  X(alGetBufferi) X(alGetError) X(alGetSourcef) X(alGetSourcei) X(alGetString) X(alListener3f) X(alListenerf)   \
  X(alListenerfv) X(alSource3f) X(alSourcePause) X(alSourcePlay) X(alSourceQueueBuffers) X(alSourceRewind)      \
  X(alSourceStop)                                                                                                \
  X(alSourceUnqueueBuffers) X(alSourcef) X(alSourcei) X(alcCaptureCloseDevice) X(alcCaptureOpenDevice)          \
  X(alcCaptureSamples) X(alcCaptureStart) X(alcCaptureStop) X(alcGetCurrentContext) X(alcGetIntegerv)          \
  X(alcGetString)
#define HOST_ALUT_FUNCTIONS(X) \
  X(alutCreateBufferFromFileImage) X(alutExit) X(alutGetError) X(alutGetErrorString) X(alutInit)

struct SHostOpenAL {
  HOST_OPENAL_FUNCTIONS(HOST_LIBRARY_MEMBER)
  HOST_ALUT_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostOpenAL AL;

// Opens both libraries the first time either is asked for (thread-safe);
// false, with the message printed once, when either cannot be opened or lacks
// a function: sound then stays off.
bool HostOpenAL_Open();
// Why the open failed, naming the library; "" when it did not fail.
const char* HostOpenAL_Error();
