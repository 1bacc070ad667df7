// Ogg Vorbis sounds. Streamed sounds (from their file) and compressed sounds
// (Ogg data in memory) are decoded a piece at a time by worker threads into
// two buffers that take turns on the voice's source; the main thread's front
// end maps a voice's source index onto a worker channel and passes play,
// stop and seek requests as commands the worker takes on its next pass.
// The channel's lock orders both sides: the main thread's pause flag and
// asked position are the answers it reads until the worker has carried them
// out, and the source's queue, play state and the count of buffers played
// change only under the lock, so a position read never mixes two of them.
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
// whole value OGG_CMD_STOP means stop. Pausing is no command: it is the
// channel's `paused` flag, which both sides honour under the lock.
enum : uint8_t {
  OGG_CMD_PLAY = 0x01,
  OGG_CMD_LOOP = 0x02,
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
  // The game's pause: set by the main thread, cleared by each play; the
  // worker never starts the source while it is set.
  uint8_t paused;
  // The worker has the stream's buffers queued on the source: only then may
  // the main thread pause or resume the source itself.
  uint8_t live;
  // Queued for a pause to end and never played: OpenAL counts every buffer
  // of a stopped source as played, so these are not refilled but played
  // as they are when the pause ends.
  uint8_t waiting;
  // Buffers of the stream played and taken off the source since its start.
  int32_t processedBuffers;
  float startSeconds;
  // Plays and seeks asked by the main thread and those the worker has carried
  // out: while they differ, the source still plays from where it was, and the
  // position is the one asked for.
  uint32_t seeksAsked;
  uint32_t seeksDone;
  bool SeekPending() const { return seeksDone != seeksAsked; }
  // The worker's copies.
  int32_t startMs;
  uint32_t seeksTaken;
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
  bool IsPaused(int32_t k);
  // Where the stream plays, in seconds from the sound's start (not wrapped):
  // the asked place until the worker has taken a seek.
  float Position(int32_t k, int32_t samplesPerBuffer, int32_t rate);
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
  // Takes the queued buffers off the source; under the lock.
  void UnqueueAll(SOggChannel* c);
  void SeeksDone(SOggChannel* c);
  // Logs the OpenAL error the last call left, if any.
  void CheckAL(const char* what);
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
  bool IsPaused(int32_t channel);
  float Position(int32_t channel, int32_t samplesPerBuffer, int32_t rate);
  // Prints the workers' errors and releases the streamed voices whose
  // channels have ended.
  void Update();
  void ResolveFile(CAudioSound* sound);
  // A started worker's channel, else null.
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
