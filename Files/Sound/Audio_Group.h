// Audio groups: sounds whose sample data stays in "audiogroup%d.dat" until a
// script loads the group; group 0 is loaded with the game.
#pragma once
#include <cstddef>
#include <cstdint>

class CAudioSound;
class CMutex;
class CThread;

class CAudioGroup {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* p);

  int32_t state;  // 0 Unloaded, 1 Loading, 2 Loaded, 3 Unloading
  int32_t index;
  int32_t soundCount;
  int32_t listedCount;
  int32_t preparedCount;
  int32_t progress;
  uint8_t* fileData;
  int32_t fileLength;
  char* name;
  CThread* thread;
  CMutex* progressLock;
  CAudioSound** sounds;

  void SetState(int32_t s);
  void AddProgress();
};

// The AGRP reader.
bool AudioGroup_Load(const uint8_t* payload, uint32_t length, uint8_t* base);
int32_t AudioGroup_Count();
CAudioGroup* AudioGroup_Get(int32_t i);
void AudioGroup_AssignSounds();
bool AudioGroup_LoadGroup(int32_t i);
bool AudioGroup_Unload(int32_t i);
bool AudioGroup_IsLoaded(int32_t i);
double AudioGroup_GetProgress(int32_t i);
const char* AudioGroup_GetName(int32_t i);
// Each tick: finished unloads and loads.
void AudioGroup_Update();
// Waits for loaders and frees every group.
void AudioGroup_Destroy();

void Audio_StopGroup(int32_t i);
void Audio_GroupSetGain(int32_t i, float gain, int32_t ms);
bool Audio_GroupIsSilent(int32_t i);

// Where finished loads are posted as asynchronous results (map, event code):
// start-up installs the asynchronous request list; tests may put their own
// in its place. Without one, results are dropped.
typedef void (*AudioResultPoster)(int32_t map, int32_t eventCode);
void Audio_SetResultPoster(AudioResultPoster poster);
void Audio_PostResult(int32_t map, int32_t eventCode);
// The same for results that carry a buffer to delete after their event.
typedef void (*AudioBufferResultPoster)(int32_t map, int32_t bufferSlot, int32_t eventCode);
void Audio_SetBufferResultPoster(AudioBufferResultPoster poster);
void Audio_PostResultWithBuffer(int32_t map, int32_t bufferSlot, int32_t eventCode);
