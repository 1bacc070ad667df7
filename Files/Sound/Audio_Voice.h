// Voices: one play of one sound on one source. Choosing a voice (free, new
// or stolen by priority), the three ways to start a sound, stopping, pausing,
// gain and pitch with their fades, and the track position.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Platform/cARRAY_CLASS.h"

class CAudioEmitter;
class CAudioSound;

class CAudioVoice {
 public:
  CAudioVoice();
  static void* operator new(size_t size);
  static void operator delete(void* p);

  uint8_t looping;
  uint8_t active;
  int32_t releaseCounter;  // 0 playing; a soft stop counts 1, 2, then stops
  uint8_t streamed;
  uint8_t stopping;
  int32_t sourceIndex;  // its place in the voice table, fixed at creation
  int32_t voiceId;
  int32_t soundId;
  float priority;
  float pitch;
  float gain;
  float gainStep;
  int32_t fadeFrames;
  uint32_t listenerMask;  // a word of listener bits, read as colours are (modulo 2^32)
  CAudioEmitter* emitter;
};

// Never longer than the channel count; voice i plays on source i.
extern cARRAY_CLASS<CAudioVoice> g_AudioVoices;

// The source name of a voice, 0 when the pool has none for it.
uint32_t Audio_VoiceSource(const CAudioVoice* voice);

// A fresh voice id: above the sound and queue ids, none a voice still holds.
int32_t Audio_TakeVoiceId();
CAudioVoice* Audio_FindVoice(int32_t voiceId);
CAudioVoice* Audio_FindVoiceBySound(int32_t soundId);
bool Audio_VoiceIsPlaying(CAudioVoice* voice);
bool Audio_VoiceIsPaused(CAudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);

int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double refDistance, double maxDistance,
                          double factor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, double priority);

void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(CAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);

void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();

void Audio_VoiceFade(CAudioVoice* voice, float gain, int32_t ms);
void Audio_UpdateVoiceGain(CAudioVoice* voice);
// Gain the source gets: voice x sound x emitter.
float Audio_VoiceGain(const CAudioVoice* voice);
void Audio_SetGain(int32_t id, float gain, int32_t ms);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
