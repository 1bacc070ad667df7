// The older sound interface's device: sounds loaded as one buffer with four
// sources each, the sound-slot table that play handles index, per-frame
// volume fades, and MP3 (and MIDI-named) music handed to the music player.
#pragma once
#include <cstddef>
#include <cstdint>

struct SHardwareSound {
  static void* operator new(size_t size);
  static void operator delete(void* p);
  uint32_t buffer;
  uint32_t sources[4];
  int32_t nextSource;
  float volume;
  float volumeStep;
  int32_t fadeTicks;
};

struct SOUND_SLOT {
  uint8_t used;
  uint8_t released;  // its sound goes once it has stopped playing
  int32_t kind;  // kind 3 is kept as 1: the slot stands for the music
  SHardwareSound* sound;
};

int32_t SoundSlot_Count();
SOUND_SLOT* SoundSlot_Get(int32_t index);
int32_t SoundSlot_Alloc(int32_t kind);
// record: {u32 length; WAV bytes}, or null.
int32_t SoundSlot_CreateFromMemory(const uint8_t* record, int32_t kind);
int32_t SoundSlot_CreateFromBytes(const uint8_t* bytes, int32_t length, int32_t kind);
// The handle's owner lets it go: a sound still playing plays to its end, then
// its buffer, sources and slot are freed for the next sound to take.
void SoundSlot_Release(int32_t handle);
// Music (an MP3 or MIDI-named file) is opened in `folder` when one is given
// (the folders a sound added from a file came from), else in the game's.
void SoundSlot_Play(const char* fileName, int32_t handle, bool loop, const char* folder = nullptr);
void SoundSlot_Stop(const char* fileName, int32_t handle);
bool SoundSlot_IsPlaying(const char* fileName, int32_t handle);
void SoundSlot_StopAll();
void SoundSlot_SetVolume(int32_t handle, double volume, int32_t ms);
// Frees every slot and device sound (start of a run, shutdown, tests).
void SoundSlot_FreeAll();

void SoundSystem_SetMasterVolume(double volume);

SHardwareSound* SoundHardware_Load(const uint8_t* bytes, int32_t length);
void SoundHardware_Play(SHardwareSound* sound, bool loop);
void SoundHardware_Stop(SHardwareSound* sound);
bool SoundHardware_Playing(SHardwareSound* sound);
// A null sound means the music.
void SoundHardware_SetVolume(SHardwareSound* sound, float volume, int32_t ms);
void SoundHardware_StopMusic();
void SoundHardware_PlayMP3(const char* name, bool loop, const char* folder = nullptr);
void SoundHardware_PlayMIDI(const char* name, bool loop, const char* folder = nullptr);
void SoundHardware_DeviceTick();
float SoundHardware_MusicVolume();
void SoundHardware_ResetMusic();
