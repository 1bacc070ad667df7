// Ogg Vorbis sounds: the front end that maps a voice's source index onto a
// streaming worker channel, and whole-sound decoding.
//
// The streaming workers and the decoder are not built yet: plays of streamed
// and compressed sounds are refused with a message, decoded-at-load sounds
// get no buffer, and their lengths stay unknown.
#pragma once
#include <atomic>
#include <cstdint>

class CAudioSound;

// What the main thread reads of a worker channel for track positions.
struct SOggChannel {
  std::atomic<int32_t> processedBuffers{0};
  std::atomic<float> startSeconds{0};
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
  // Releases the streamed voices whose channels have ended.
  void Update();
  void ResolveFile(CAudioSound* sound);
  SOggChannel* GetChannel(int32_t channel);

  int32_t workerCount = 0;
  int32_t channelCount = 0;
};

extern COggAudio g_OggAudio;

// Decodes a whole in-memory Ogg Vorbis sound into one buffer; 0 on failure.
uint32_t DecompressOgg(CAudioSound* sound);
