// A back end without a sound card: sources keep the state the test gives
// them, and every parameter set is remembered.
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Main.h"

// Keeps just enough state for the engine to work with: parameters by source and name, a play
// state, and a queue with a count of played buffers. No time passes in it, so a source stays
// playing until the engine or the test changes that.
class FakeAudioDevice : public CAudioDevice {
 public:
  bool Open() override { return open = true; }
  void Close() override { open = false; }
  bool HasContext() override { return open; }
  int32_t GetError() override { return std::exchange(pendingError, 0); }
  const char* ErrorText(int32_t) override { return "none"; }
  int32_t GetToolkitError() override { return std::exchange(pendingToolkitError, 0); }
  const char* ToolkitErrorText(int32_t) override { return "none"; }
  void GenSources(int32_t n, uint32_t* names) override {
    // Sources and buffers draw names from one counter that starts at 1, so no two share a number
    // and 0 can stand for failure.
    for (int32_t i = 0; i < n; ++i) names[i] = nextName++;
    liveSources += n;
  }
  // Only the count goes down. Records of deleted sources remain, which does no harm as names are
  // not handed out twice.
  void DeleteSources(int32_t n, const uint32_t*) override { liveSources -= n; }
  void SourceSetFloat(uint32_t s, EAudioParam p, float v) override { floats[{s, p}] = v; }
  void SourceSetInt(uint32_t s, EAudioParam p, int32_t v) override {
    ints[{s, p}] = v;
    // A playing or paused source keeps its queue, as OpenAL refuses a buffer change then. Testing
    // with count() avoids adding an empty queue, which would change what SourceGetInt answers.
    if (p == eAP_Buffer && queued.count(s) && SourceState(s) != eASS_Playing && SourceState(s) != eASS_Paused) {
      queued[s].clear();  // a buffer (or none) in place of the whole queue
      processed[s] = 0;
    }
  }
  // Only the x value is kept, so tests can check that part of a position and no more.
  void SourceSet3(uint32_t s, EAudioParam p, float x, float, float) override { floats[{s, p}] = x; }
  float SourceGetFloat(uint32_t s, EAudioParam p) override { return floats[{s, p}]; }
  int32_t SourceGetInt(uint32_t s, EAudioParam p) override {
    // Once a source has had a queue, these two come from it. For other sources they come from the
    // stored integers, like the rest.
    if (p == eAP_BuffersQueued && queued.count(s)) return int32_t(queued[s].size());
    if (p == eAP_BuffersProcessed && queued.count(s)) return processed[s];
    return ints[{s, p}];
  }
  EAudioSourceState SourceState(uint32_t s) override {
    auto it = states.find(s);
    return it == states.end() ? eASS_Initial : it->second;
  }
  void SourcePlay(uint32_t s) override { states[s] = eASS_Playing; }
  // As OpenAL: a source that never played stays initial, with nothing processed;
  // stopping any other finishes every queued buffer.
  void SourceStop(uint32_t s) override {
    if (SourceState(s) == eASS_Initial) return;
    states[s] = eASS_Stopped;
    if (queued.count(s)) processed[s] = int32_t(queued[s].size());
  }
  void SourcePause(uint32_t s) override { states[s] = eASS_Paused; }
  // As OpenAL: every queued buffer is pending again.
  void SourceRewind(uint32_t s) override {
    states[s] = eASS_Initial;
    processed[s] = 0;
  }
  void SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) override {
    for (int32_t i = 0; i < n; ++i) queued[s].push_back(b[i]);
  }
  void SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) override {
    for (int32_t i = 0; i < n; ++i) {
      // Stops at the first buffer not yet played and leaves the rest of b as it was: with one of
      // three played and n = 2, only b[0] is filled.
      if (queued[s].empty() || processed[s] <= 0) return;
      b[i] = queued[s].front();
      queued[s].erase(queued[s].begin());
      processed[s]--;
    }
  }
  // Marks the first n queued buffers of a source as played.
  void FinishQueued(uint32_t s, int32_t n) { processed[s] += n; }
  void SetDistanceModel(int32_t m) override { model = m; }
  void ListenerSet3(EAudioParam, float, float, float) override {}
  void ListenerOrientation(const float*) override {}
  void ListenerGain(float g) override { listenerGain = g; }
  uint32_t BufferFromWav(const void*, int32_t length) override {
    // Fails while an error is pending but does not clear it, so the engine can still fetch the
    // reason with GetError or GetToolkitError.
    return length > 0 && !pendingError && !pendingToolkitError ? nextName++ : 0;
  }
  void GenBuffers(int32_t n, uint32_t* names) override {
    for (int32_t i = 0; i < n; ++i) names[i] = nextName++;
  }
  void DeleteBuffers(int32_t, const uint32_t*) override {}
  void BufferData(uint32_t b, int32_t channels, const void*, int32_t bytes, int32_t rate) override {
    bufferFills.push_back({b, channels, 16, bytes, rate});
  }
  void BufferDataBits(uint32_t b, int32_t channels, int32_t bits, const void*, int32_t bytes, int32_t rate) override {
    bufferFills.push_back({b, channels, bits, bytes, rate});
  }
  // The answer is the same for every buffer: 4 * 22050 bytes of 16-bit stereo at 22050 Hz, which
  // is exactly one second.
  bool BufferInfo(uint32_t, int32_t* size, int32_t* bits, int32_t* channels, int32_t* rate) override {
    *size = 4 * 22050;
    *bits = 16;
    *channels = 2;
    *rate = 22050;
    return true;
  }

  // Capture: the listed names, and per open device the samples waiting.
  const char* CaptureDeviceList() override { return captureNames.empty() ? nullptr : captureNames.data(); }
  uint64_t CaptureOpen(const char* name, int32_t, int32_t) override {
    if (refuseCapture || !name) return 0;
    ++openCaptures;
    // Counted up before use, so the first handle is 1 and 0 is left to mean a refusal.
    return ++nextCapture;
  }
  void CaptureClose(uint64_t) override { --openCaptures; }
  void CaptureStart(uint64_t) override {}
  void CaptureStop(uint64_t) override {}
  int32_t CaptureSamplesWaiting(uint64_t) override { return samplesWaiting; }
  // Fills in a ramp 0, 1, 2 that starts again with each call. Asking for more than is waiting
  // would take the count below zero.
  void CaptureSamples(uint64_t, void* into, int32_t samples) override {
    int16_t* p = static_cast<int16_t*>(into);
    for (int32_t i = 0; i < samples; ++i) p[i] = int16_t(i);
    samplesWaiting -= samples;
  }

  // A gain that was never set also reads as 0, so a check for silence means something only if the
  // engine set the gain.
  float Gain(uint32_t s) { return floats[{s, eAP_Gain}]; }
  float Pitch(uint32_t s) { return floats[{s, eAP_Pitch}]; }

  bool open = false;
  int32_t pendingError = 0, pendingToolkitError = 0;  // read once, as the libraries do
  uint32_t nextName = 1;
  int32_t liveSources = 0;
  int32_t model = -1;
  float listenerGain = 1;
  std::map<std::pair<uint32_t, EAudioParam>, float> floats;
  std::map<std::pair<uint32_t, EAudioParam>, int32_t> ints;
  std::map<uint32_t, EAudioSourceState> states;
  struct Fill {
    uint32_t buffer;
    int32_t channels, bits, bytes, rate;
  };
  std::vector<Fill> bufferFills;
  std::map<uint32_t, std::vector<uint32_t>> queued;
  std::map<uint32_t, int32_t> processed;
  // Each name ends with a zero and one more zero closes the list. When the vector is empty the
  // device list is null.
  std::vector<char> captureNames;  // "a\0b\0\0"
  bool refuseCapture = false;
  uint64_t nextCapture = 0;
  int32_t openCaptures = 0;
  int32_t samplesWaiting = 0;
};

// The audio engine started on the fake device with the console's reports
// going to `capture`, and stopped again with its state given back.
inline void FakeAudio_Start(FakeAudioDevice* device, ConsoleCaptureFn capture) {
  Audio_SetDevice(device);
  device->Open();
  g_NoAudio = 0;
  Audio_SetEngine(true);
  Audio_ResetState();
  Audio_Init();
  Console_SetCapture(capture);
}

// The capture goes first, so messages from the reset don't reach the log, and the device goes
// last, so the reset still has it to work with.
inline void FakeAudio_Stop() {
  Console_SetCapture(nullptr);
  Audio_ResetState();
  Audio_SetEngine(false);
  g_NoAudio = 0;
  Audio_SetDevice(nullptr);
}
