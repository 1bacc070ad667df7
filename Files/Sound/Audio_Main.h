// The audio engine's global state: the source pool, the switches, start-up,
// teardown, the channel count, the falloff models, error reporting and the
// per-frame tick. Sounds, voices, emitters and groups keep their own tables in
// their own modules.
#pragma once
#include <cstdint>

// "-noaudio": every operation of the audio engine returns at once with its
// "off" result. Set by the command line.
extern uint8_t g_NoAudio;

// The audio-engine switch (the option chunk's choice of the audio engine over
// the older sound interface). The asset-file reader picks the chunk readers
// by it and turns it off when it frees the game.
bool Audio_EngineOn();
void Audio_SetEngine(bool on);

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_FIRST_VOICE_ID = 300000;
constexpr float AUDIO_NONPOSITIONAL_MAX_DISTANCE = 100000.0f;

extern uint32_t* g_AudioSources;  // source names, index = source index
extern int32_t g_AudioSourceCount;
extern int32_t g_AudioChannelCount;  // the most voices that may exist
extern uint32_t g_AudioDefaultListenerMask;
extern int32_t g_AudioNextVoiceId;

// Start-up after the device is open, teardown before it closes.
void Audio_Init();
void Audio_CreateSources(int32_t n);
void Audio_SetChannelCount(int32_t n);
void Audio_Shutdown();
// Puts the module state back to its process-start values (a game restart).
void Audio_ResetState();

int32_t Audio_UsesEngine();
void Audio_SetFalloffModel(int32_t model);
// Reads (and so clears) the library's error and prints it with the context.
void Audio_CheckALError(const char* context);

// The per-frame update.
void Audio_Tick();

// The number of frames a fade of `ms` milliseconds takes at the current room speed.
int32_t Audio_FadeFrames(int32_t ms);
