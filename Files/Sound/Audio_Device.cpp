/*
 * Keeps the one audio device that the sound modules call through, and falls back on a device that
 * does nothing while none is installed, so callers need no null check. It also examines sound file
 * images before they reach a loader: one function walks the chunks of a WAVE image within its
 * given length, and the other builds on that walk to accept or refuse the image.
 */
#include "Files/Sound/Audio_Device.h"

#include <cstring>

#include "Files/Base/Bytes.h"
#include "Platform/StartupCode.h"

namespace {

// The device before start-up has installed one: no sound card, so every call
// does nothing and every question answers as for an empty device.
class CNoAudioDevice : public CAudioDevice {
 public:
  bool Open() override { return false; }
  void Close() override {}
  bool HasContext() override { return false; }
  int32_t GetError() override { return 0; }
  const char* ErrorText(int32_t) override { return "no audio device"; }
  int32_t GetToolkitError() override { return 0; }
  const char* ToolkitErrorText(int32_t) override { return "no audio device"; }
  void GenSources(int32_t n, uint32_t* names) override { Zero(n, names); }
  void DeleteSources(int32_t, const uint32_t*) override {}
  void SourceSetFloat(uint32_t, EAudioParam, float) override {}
  void SourceSetInt(uint32_t, EAudioParam, int32_t) override {}
  void SourceSet3(uint32_t, EAudioParam, float, float, float) override {}
  float SourceGetFloat(uint32_t, EAudioParam) override { return 0.0f; }
  int32_t SourceGetInt(uint32_t, EAudioParam) override { return 0; }
  EAudioSourceState SourceState(uint32_t) override { return eASS_Initial; }
  void SourcePlay(uint32_t) override {}
  void SourceStop(uint32_t) override {}
  void SourcePause(uint32_t) override {}
  void SourceRewind(uint32_t) override {}
  void SourceQueueBuffers(uint32_t, int32_t, const uint32_t*) override {}
  void SourceUnqueueBuffers(uint32_t, int32_t n, uint32_t* buffers) override { Zero(n, buffers); }
  void SetDistanceModel(int32_t) override {}
  void ListenerSet3(EAudioParam, float, float, float) override {}
  void ListenerOrientation(const float[6]) override {}
  void ListenerGain(float) override {}
  uint32_t BufferFromWav(const void*, int32_t) override { return 0; }
  void GenBuffers(int32_t n, uint32_t* names) override { Zero(n, names); }
  void DeleteBuffers(int32_t, const uint32_t*) override {}
  void BufferData(uint32_t, int32_t, const void*, int32_t, int32_t) override {}
  void BufferDataBits(uint32_t, int32_t, int32_t, const void*, int32_t, int32_t) override {}
  bool BufferInfo(uint32_t, int32_t*, int32_t*, int32_t*, int32_t*) override { return false; }
  const char* CaptureDeviceList() override { return nullptr; }
  uint64_t CaptureOpen(const char*, int32_t, int32_t) override { return 0; }
  void CaptureClose(uint64_t) override {}
  void CaptureStart(uint64_t) override {}
  void CaptureStop(uint64_t) override {}
  int32_t CaptureSamplesWaiting(uint64_t) override { return 0; }
  void CaptureSamples(uint64_t, void*, int32_t) override {}

 private:
  // Callers that read the names back get 0 instead of whatever their array held. The test on n
  // also keeps a negative count from turning into a huge size_t.
  static void Zero(int32_t n, uint32_t* names) {
    if (n > 0 && names) std::memset(names, 0, sizeof(uint32_t) * size_t(n));
  }
};

CNoAudioDevice g_none;
// Not owned here: installing another device or null just replaces the pointer.
CAudioDevice* g_device = nullptr;

}  // namespace

// The length field in the RIFF header is not consulted; length alone bounds the walk. A format
// chunk placed after the data is never reached, so true can come with a null format.
bool Audio_FindWavChunks(const uint8_t* bytes, int32_t length, SWavChunks* out) {
  *out = SWavChunks{nullptr, 0, nullptr, 0};
  if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return false;
  size_t at = 12, end = size_t(length);
  // at never exceeds end, so the unsigned subtraction cannot wrap.
  while (end - at >= 8) {
    uint32_t size = Bytes_ReadU32(bytes + at + 4);
    bool format = std::memcmp(bytes + at, "fmt ", 4) == 0, data = std::memcmp(bytes + at, "data", 4) == 0;
    // Compared with the bytes left after the 8-byte header, as adding size to at could overflow.
    if ((format || data) && size > end - at - 8) return false;
    if (format) {
      out->format = bytes + at + 8;
      out->formatSize = size;
    } else if (data) {
      out->data = bytes + at + 8;
      out->dataSize = size;
      return true;
    }
    // Summed in 64 bits because size may be near 4 GB. A chunk at 12 with size 5 takes one pad
    // byte, so the next starts at 12 + 8 + 5 + 1 = 26.
    uint64_t next = uint64_t(at) + 8 + size + (size & 1);
    if (next > end) return false;
    at = size_t(next);
  }
  return false;
}

bool Audio_SoundImageReadable(const uint8_t* bytes, int32_t length) {
  // Too short for a signature, so it is left to the loader to refuse; a negative length fails
  // here.
  if (!bytes || length < 4) return length >= 0;
  if (std::memcmp(bytes, ".snd", 4) == 0) return length >= 24;
  if (std::memcmp(bytes, "RIFF", 4) != 0) return true;
  SWavChunks chunks;
  return Audio_FindWavChunks(bytes, length, &chunks) && chunks.format && chunks.formatSize >= 16;
}

CAudioDevice* Audio_Device() { return g_device ? g_device : &g_none; }
STARTUP_CODE void Audio_SetDevice(CAudioDevice* device) { g_device = device; }
