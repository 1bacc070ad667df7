#include "Files/Sound/Linux/Audio_OpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstdint>

#include "Files/Sound/Audio_Device.h"

namespace {

ALenum SourceParam(EAudioParam p) {
  switch (p) {
    case eAP_Gain: return AL_GAIN;
    case eAP_Pitch: return AL_PITCH;
    case eAP_MaxDistance: return AL_MAX_DISTANCE;
    case eAP_ReferenceDistance: return AL_REFERENCE_DISTANCE;
    case eAP_RolloffFactor: return AL_ROLLOFF_FACTOR;
    case eAP_SecOffset: return AL_SEC_OFFSET;
    case eAP_SampleOffset: return AL_SAMPLE_OFFSET;
    case eAP_Looping: return AL_LOOPING;
    case eAP_SourceRelative: return AL_SOURCE_RELATIVE;
    case eAP_Buffer: return AL_BUFFER;
    case eAP_BuffersQueued: return AL_BUFFERS_QUEUED;
    case eAP_BuffersProcessed: return AL_BUFFERS_PROCESSED;
    case eAP_Position: return AL_POSITION;
    case eAP_Velocity: return AL_VELOCITY;
  }
  return AL_NONE;
}

class COpenALDevice : public CAudioDevice {
 public:
  bool Open() override {
    // freealut wants an argument list; it reads none of it.
    int argc = 0;
    char empty[1] = {0};
    char* argv[1] = {empty};
    if (!alutInit(&argc, argv)) return false;
    m_Open = true;
    return true;
  }
  void Close() override {
    if (!m_Open) return;
    alutExit();
    m_Open = false;
  }
  bool HasContext() override { return alcGetCurrentContext() != nullptr; }

  int32_t GetError() override { return HasContext() ? int32_t(alGetError()) : 0; }
  const char* ErrorText(int32_t error) override {
    const ALchar* s = HasContext() ? alGetString(ALenum(error)) : nullptr;
    return s ? s : "unknown error";
  }
  int32_t GetToolkitError() override { return int32_t(alutGetError()); }
  const char* ToolkitErrorText(int32_t error) override { return alutGetErrorString(ALenum(error)); }

  void GenSources(int32_t n, uint32_t* names) override { alGenSources(n, names); }
  void DeleteSources(int32_t n, const uint32_t* names) override { alDeleteSources(n, names); }
  void SourceSetFloat(uint32_t s, EAudioParam p, float v) override { alSourcef(s, SourceParam(p), v); }
  void SourceSetInt(uint32_t s, EAudioParam p, int32_t v) override { alSourcei(s, SourceParam(p), v); }
  void SourceSet3(uint32_t s, EAudioParam p, float x, float y, float z) override {
    alSource3f(s, SourceParam(p), x, y, z);
  }
  float SourceGetFloat(uint32_t s, EAudioParam p) override {
    ALfloat v = 0;
    alGetSourcef(s, SourceParam(p), &v);
    return v;
  }
  int32_t SourceGetInt(uint32_t s, EAudioParam p) override {
    ALint v = 0;
    alGetSourcei(s, SourceParam(p), &v);
    return v;
  }
  EAudioSourceState SourceState(uint32_t s) override {
    ALint v = AL_INITIAL;
    alGetSourcei(s, AL_SOURCE_STATE, &v);
    switch (v) {
      case AL_PLAYING: return eASS_Playing;
      case AL_PAUSED: return eASS_Paused;
      case AL_STOPPED: return eASS_Stopped;
      default: return eASS_Initial;
    }
  }
  void SourcePlay(uint32_t s) override { alSourcePlay(s); }
  void SourceStop(uint32_t s) override { alSourceStop(s); }
  void SourcePause(uint32_t s) override { alSourcePause(s); }
  void SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) override { alSourceQueueBuffers(s, n, b); }
  void SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) override { alSourceUnqueueBuffers(s, n, b); }

  void SetDistanceModel(int32_t model) override {
    static const ALenum kModels[7] = {AL_NONE,
                                      AL_INVERSE_DISTANCE,
                                      AL_INVERSE_DISTANCE_CLAMPED,
                                      AL_LINEAR_DISTANCE,
                                      AL_LINEAR_DISTANCE_CLAMPED,
                                      AL_EXPONENT_DISTANCE,
                                      AL_EXPONENT_DISTANCE_CLAMPED};
    if (model >= 0 && model < 7) alDistanceModel(kModels[model]);
  }
  void ListenerSet3(EAudioParam p, float x, float y, float z) override { alListener3f(SourceParam(p), x, y, z); }
  void ListenerOrientation(const float values[6]) override { alListenerfv(AL_ORIENTATION, values); }
  void ListenerGain(float gain) override { alListenerf(AL_GAIN, gain); }

  uint32_t BufferFromWav(const void* data, int32_t length) override {
    if (!data || length <= 0) return 0;
    ALuint b = alutCreateBufferFromFileImage(data, length);
    bool failed = alutGetError() != ALUT_ERROR_NO_ERROR;
    if (alGetError() != AL_NO_ERROR) failed = true;
    if (failed) {
      if (b) alDeleteBuffers(1, &b);
      return 0;
    }
    return b;
  }
  void GenBuffers(int32_t n, uint32_t* names) override { alGenBuffers(n, names); }
  void DeleteBuffers(int32_t n, const uint32_t* names) override { alDeleteBuffers(n, names); }
  void BufferData(uint32_t b, int32_t channels, const void* data, int32_t bytes, int32_t rate) override {
    alBufferData(b, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, bytes, rate);
  }
  void BufferDataBits(uint32_t b, int32_t channels, int32_t bits, const void* data, int32_t bytes,
                      int32_t rate) override {
    ALenum format = bits == 8 ? (channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                              : (channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    alBufferData(b, format, data, bytes, rate);
  }
  bool BufferInfo(uint32_t b, int32_t* size, int32_t* bits, int32_t* channels, int32_t* rate) override {
    ALint v[4] = {0, 0, 0, 0};
    alGetBufferi(b, AL_SIZE, &v[0]);
    alGetBufferi(b, AL_BITS, &v[1]);
    alGetBufferi(b, AL_CHANNELS, &v[2]);
    alGetBufferi(b, AL_FREQUENCY, &v[3]);
    if (alGetError() != AL_NO_ERROR) return false;
    *size = v[0];
    *bits = v[1];
    *channels = v[2];
    *rate = v[3];
    return true;
  }

  const char* CaptureDeviceList() override { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }
  uint64_t CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples) override {
    ALCdevice* d = alcCaptureOpenDevice(name, ALCuint(rate), AL_FORMAT_MONO16, bufferSamples);
    return uint64_t(reinterpret_cast<uintptr_t>(d));
  }
  void CaptureClose(uint64_t h) override {
    if (h) alcCaptureCloseDevice(Dev(h));
  }
  void CaptureStart(uint64_t h) override {
    if (h) alcCaptureStart(Dev(h));
  }
  void CaptureStop(uint64_t h) override {
    if (h) alcCaptureStop(Dev(h));
  }
  int32_t CaptureSamplesWaiting(uint64_t h) override {
    ALCint n = 0;
    if (h) alcGetIntegerv(Dev(h), ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
  }
  void CaptureSamples(uint64_t h, void* into, int32_t samples) override {
    if (h && samples > 0) alcCaptureSamples(Dev(h), into, samples);
  }

 private:
  static ALCdevice* Dev(uint64_t h) { return reinterpret_cast<ALCdevice*>(uintptr_t(h)); }
  bool m_Open = false;
};

}  // namespace

CAudioDevice* Audio_OpenALDevice() {
  static COpenALDevice device;
  return &device;
}
