// Audio assets: the sound record shared by asset sounds, buffer sounds and
// play queues; the SOND and AUDO readers of the audio engine; the prepare step
// that makes sample data playable; lookups by id and name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"

class CAudioSound {
 public:
  CAudioSound();
  ~CAudioSound();
  CAudioSound(const CAudioSound&) = delete;
  CAudioSound& operator=(const CAudioSound&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // Fills the record from a SOND entry (nine words).
  void LoadEntry(const uint8_t* entry);
  // Deletes the library buffer when there is one and marks it -1.
  void FreeBuffer();

  char* fileName;
  float gain;
  float pitch;
  const uint8_t* sampleData;  // an AUDO entry: length word, then the bytes
  int32_t sourceBuffer;
  uint32_t sourceSerial;  // the serial the source buffer's slot had
  int32_t audoIndex;
  int32_t buffer;  // library buffer; 0 not prepared, -1 none (run-time records)
  float gainStep;
  int32_t fadeFrames;
  uint8_t streamed;
  uint8_t compressed;
  uint8_t decodedAtLoad;
  const uint8_t* oggData;
  int32_t oggLength;
  char* resolvedPath;
  float length;  // seconds; -1 not yet known
  int32_t sampleRate;
  int32_t channels;
  int64_t totalSamples;
  float trackPosition;
  int32_t group;
  int32_t queueFormat;
  int32_t queueChannels;
  uint8_t playQueue;
  // A queued piece: its play queue's id (-1 for other sounds) and its place
  // in that queue, so a queue freed before it played can still name it.
  int32_t queueOwner;
  uint32_t queueOrder;
  uint32_t queueSource;  // the source it is queued on
};

// Asset sounds (index = sound id) and their names; buffer sounds
// (id - 100000) and play queues (id - 200000).
extern cARRAY_CLASS<CAudioSound> g_AudioSounds;
extern cARRAY_MEMORY<char*> g_AudioSoundNames;
extern cARRAY_CLASS<CAudioSound> g_AudioBufferSounds;
extern cARRAY_CLASS<CAudioSound> g_AudioQueues;

// The chunk readers (payload, length, file base).
bool Audio_Load(const uint8_t* payload, uint32_t length, uint8_t* base);
// Binds the sounds of `group` to the entries of an AUDO chunk body whose
// offsets count from `base`, a file of `baseLength` bytes.
bool Audio_WAVs(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength, int32_t group);
// The AUDO reader of the asset file (group 0).
bool Audio_WAVsChunk(const uint8_t* payload, uint32_t length, uint8_t* base);

void Audio_Prepare();
void Audio_PrepareSound(CAudioSound* sound, int32_t group);

CAudioSound* Audio_GetSound(int32_t id);
int32_t Audio_Find(const char* name);
const char* Audio_GetName(int32_t id);
int32_t Audio_GetType(int32_t id);
bool Audio_Exists(int32_t id);
float Audio_GetSoundLength(int32_t id);

// Empties the sound, name, buffer-sound and play-queue tables.
void Audio_FreeSounds();
