// Ogg Vorbis sounds. Streamed sounds (from their file) and compressed sounds
// (Ogg data in memory) are decoded a piece at a time by worker threads into
// two buffers that take turns on the voice's source; the main thread's front
// end maps a voice's source index onto a worker channel and passes play,
// stop, seek and pause requests as commands the worker takes on its next pass.
// Also: the memory reader Tremor takes in-memory data through, the probe of a
// stream's length, rate and channels, and whole-sound decoding.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Files/Base/Thread.h"

class CAudioSound;
struct OggVorbis_File;

constexpr int32_t OGG_HALF_BYTES = 32768;

// Command bits a channel carries from the main thread to its worker; the
// whole value OGG_CMD_STOP means stop.
enum : uint8_t {
  OGG_CMD_PLAY = 0x01,
  OGG_CMD_LOOP = 0x02,
  OGG_CMD_PAUSE = 0x04,
  OGG_CMD_STOP = 0x08,
  OGG_CMD_SEEK = 0x10,
};

struct SOggChannel {
  SOggChannel();
  ~SOggChannel();
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;
  void Init(uint32_t sourceName);

  OggVorbis_File* decoder;  // owned storage; open while playState != 0
  int32_t rate;
  int32_t streamChannels;
  uint32_t buffers[2];
  uint32_t source;
  int32_t sourceIndex;
  CAudioSound* currentSound;
  int32_t readOffset;  // in the Ogg data of a memory stream
  int32_t playState;   // 0 idle, 1 playing, 2 looping, 3 draining
  uint8_t buffersMade;
  // Guarded by the worker's mutex.
  uint8_t active;
  uint8_t command;
  CAudioSound* requestedSound;
  // Read by the main thread for track positions without the lock.
  std::atomic<int32_t> processedBuffers{0};
  int32_t startMs;  // the worker's copy
  std::atomic<float> startSeconds{0};
  // Plays and seeks asked by the main thread and those the worker has carried
  // out: while they differ, the source still plays from where it was, and the
  // position is the one asked for.
  std::atomic<uint32_t> seeksAsked{0};
  std::atomic<uint32_t> seeksDone{0};
  uint32_t seeksTaken = 0;  // the worker's copy
  bool SeekPending() const { return seeksDone.load() != seeksAsked.load(); }
};

class COggThread {
 public:
  COggThread();
  ~COggThread();
  static void* operator new(size_t size);
  static void operator delete(void* p);

  bool Create(int32_t worker, int32_t workers, int32_t count);
  void Quit();
  void Play(int32_t k, CAudioSound* sound, bool looping, float seconds);
  void SetPaused(int32_t k, bool paused);
  void Stop(int32_t k);
  void SetPosition(int32_t k, float seconds);
  void LogError(const char* format, ...);
  void PrintErrors();
  // The channel's active flag, read under the lock.
  bool IsActive(int32_t k);

  char errorText[2048];
  uint8_t errorFlag;
  uint8_t quitFlag;
  uint8_t started;
  SOggChannel* channels;
  int32_t channelCount;
  int32_t workerIndex;
  uint8_t* decodeMemory;
  uint8_t* halves[2];
  int32_t nextHalf;
  uint8_t* snapshot;
  CMutex* mutex;
  CThread thread;

 private:
  static int32_t ThreadProc(CThread* thread);
  void Run();
  void StartChannel(SOggChannel* c, bool looping, int32_t startMs);
  int32_t DecodeBuffer(SOggChannel* c, uint32_t buffer, bool looping);
  // Decodes and queues the first two buffers from the decoder's place and
  // plays them; false (the channel ended) when nothing was left to decode.
  bool QueueAndPlay(SOggChannel* c, bool looping);
  void RefillChannel(SOggChannel* c, bool looping);
  void SeekChannel(SOggChannel* c, int32_t ms);
  void StopChannel(SOggChannel* c);
  void EndChannel(SOggChannel* c);
  // Clears the channel's active flag unless a newer play is pending.
  void EndActive(SOggChannel* c);
  void FreeAll();
};

class COggAudio {
 public:
  void Init(int32_t workers, int32_t channels);
  void Shutdown();
  // Maps a streamed sound's file into the game folder and keeps the full
  // path when the file is there.
  void FindFile(CAudioSound* sound);
  bool PlaySound(int32_t channel, CAudioSound* sound, bool looping, float startSeconds);
  void StopChannel(int32_t channel);
  void SetPosition(int32_t channel, float seconds);
  void Pause(int32_t channel);
  void Resume(int32_t channel);
  void SetPaused(int32_t channel, bool pause);
  // Prints the workers' errors and releases the streamed voices whose
  // channels have ended.
  void Update();
  void ResolveFile(CAudioSound* sound);
  SOggChannel* GetChannel(int32_t channel);
  // The worker serving a channel (started when it was not) and its local
  // channel; null when it cannot be started.
  COggThread* GetWorker(int32_t channel, int32_t* local);

  COggThread** workers = nullptr;
  int32_t workerCount = 0;
  int32_t channelCount = 0;
};

extern COggAudio g_OggAudio;

// Reads length, rate, channels and total samples of a streamed or compressed
// sound into it; a sound that cannot be opened is left as it was.
void Ogg_GetSoundInfo(CAudioSound* sound);

// Decodes a whole in-memory Ogg Vorbis sound into one buffer; 0 on failure.
uint32_t DecompressOgg(CAudioSound* sound);

// Tremor's reader over a sound's in-memory Ogg data (datasource: a channel).
size_t OggMem_Read(void* into, size_t size, size_t count, void* channel);
int OggMem_Seek(void* channel, int64_t offset, int whence);
int OggMem_Close(void* channel);
long OggMem_Tell(void* channel);
