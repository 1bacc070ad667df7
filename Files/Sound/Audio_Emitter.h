// Emitters (points in space that voices play on) and the one listener.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Platform/cARRAY_CLASS.h"

class CAudioVoice;

class CAudioEmitter {
 public:
  CAudioEmitter();
  ~CAudioEmitter();
  CAudioEmitter(const CAudioEmitter&) = delete;
  CAudioEmitter& operator=(const CAudioEmitter&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void AddVoice(CAudioVoice* voice);
  void RemoveVoice(CAudioVoice* voice);
  // Every entry of the voice list becomes null (the voices are going away).
  void ClearVoices();

  float x, y, z;
  float vx, vy, vz;
  uint8_t active;
  float refDistance;
  float maxDistance;
  float falloffFactor;
  float gain;
  float pitch;
  uint32_t listenerMask;  // a word of listener bits, read as colours are (modulo 2^32)
  int32_t voiceCount;
  CAudioVoice** voices;
};

class CAudioListener {
 public:
  CAudioListener();
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // Sends position, velocity and orientation when a context is current.
  void Update();
  void SetGain(float gain);

  float x, y, z;
  float vx, vy, vz;
  float orientation[6];  // "at" then "up"
  float gain;
};

extern cARRAY_CLASS<CAudioEmitter> g_AudioEmitters;
extern CAudioListener* g_AudioListener;

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z);
void Audio_GetEmitterPosition(int32_t id, float* x, float* y, float* z);
void Audio_GetEmitterVelocity(int32_t id, float* x, float* y, float* z);
void Audio_SetEmitterFalloff(int32_t id, float refDistance, float maxDistance, float factor);
void Audio_SetEmitterGain(int32_t id, float gain);
float Audio_GetEmitterGain(int32_t id);
void Audio_SetEmitterPitch(int32_t id, float pitch);
float Audio_GetEmitterPitch(int32_t id);
uint32_t Audio_GetEmitterListenerMask(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask);
// The tick's pass: positions to playing voices, finished voices unlinked.
void Audio_UpdateEmitters();
// Every emitter's voice list emptied (the voice table is going away).
void Audio_ClearEmitterVoices();

void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t index, float ax, float ay, float az, float ux, float uy, float uz);
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();

uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(uint32_t mask);
uint32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask);

// Frees the emitters and the listener (process end, tests).
void Audio_FreeEmitters();
