/*
 * Puts the engine's audio device interface on top of OpenAL, with freealut to start it up and to
 * read wav images. Source, listener and buffer calls go through one helper that takes a lock,
 * checks for a context, runs the call and stores its error for the calling thread. GetError and
 * GetToolkitError then hand out and clear that stored value without asking the library. Capture
 * works on a device handle of its own and needs no playback context.
 */
#include "Files/Sound/Linux/Audio_OpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "Files/Sound/Audio_Device.h"
#include "Host/Linux/Host_LibraryOpenAL.h"
#include "Platform/StartupCode.h"

namespace {
// The toolkit error kept when the libraries could not be opened.
constexpr int32_t kLibraryMissing = -1;

// OpenAL keeps one pending error for the whole context, and freealut one for
// the process, while the Ogg workers, group loaders and the music stream call
// from threads of their own. Each call and its error read happen under one
// lock, and the error is kept for the thread that caused it.
std::mutex g_callLock;
// Holds the first error since the thread last asked; later ones are dropped until GetError clears
// it.
thread_local int32_t t_error = 0;
thread_local int32_t t_toolkitError = 0;

// The open check comes first because the AL function table is used only once the libraries are
// open.
bool ContextCurrent() { return HostOpenAL_Open() && AL.alcGetCurrentContext() != nullptr; }

// Runs one library call with its error kept for this thread. Without a
// context nothing is called: calls would only be refused.
template <typename F>
bool Call(F fn) {
  // The lock is not recursive, so `fn` must not use Call or a method built on it. The result only
  // tells that a context was there, not that the call succeeded; when it is false the caller's
  // outputs keep their preset values.
  std::lock_guard<std::mutex> hold(g_callLock);
  if (!ContextCurrent()) return false;
  fn();
  ALenum e = AL.alGetError();
  if (e != AL_NO_ERROR && t_error == 0) t_error = int32_t(e);
  return true;
}

// Serves the listener's position and velocity too. A value outside the list gives AL_NONE, which
// OpenAL answers with an error instead of changing something.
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

// Getters preset their answer, so without a context a number reads as 0 and a source as initial.
class COpenALDevice : public CAudioDevice {
 public:
  bool Open() override {
    // freealut wants an argument list; it reads none of it.
    int argc = 0;
    char empty[1] = {0};
    char* argv[1] = {empty};
    std::lock_guard<std::mutex> hold(g_callLock);
    if (!HostOpenAL_Open()) {
      t_toolkitError = kLibraryMissing;
      return false;
    }
    // Also creates the context and makes it current; until then Call refuses everything.
    if (!AL.alutInit(&argc, argv)) {
      // Kept for the start-up's error check to print.
      t_toolkitError = int32_t(AL.alutGetError());
      return false;
    }
    m_Open = true;
    return true;
  }
  void Close() override {
    // A close after a failed open, or a second one, does nothing, so alutExit is matched to a
    // successful alutInit.
    if (!m_Open) return;
    std::lock_guard<std::mutex> hold(g_callLock);
    AL.alutExit();
    m_Open = false;
  }
  bool HasContext() override { return ContextCurrent(); }

  int32_t GetError() override {
    int32_t e = t_error;
    t_error = 0;
    return e;
  }
  const char* ErrorText(int32_t error) override {
    const ALchar* s = nullptr;
    // The text comes from the library and needs a context; without one the answer is the fixed
    // string below.
    Call([&] { s = AL.alGetString(ALenum(error)); });
    return s ? s : "unknown error";
  }
  int32_t GetToolkitError() override {
    int32_t e = t_toolkitError;
    t_toolkitError = 0;
    return e;
  }
  const char* ToolkitErrorText(int32_t error) override {
    // freealut can't describe an error when it could not be loaded, so the library opener's own
    // message is used then.
    return error == kLibraryMissing || !HostOpenAL_Open() ? HostOpenAL_Error() : AL.alutGetErrorString(ALenum(error));
  }

  void GenSources(int32_t n, uint32_t* names) override {
    // The names stay 0 when the call is refused, and 0 is what the voices take as no source. The
    // test on n keeps a negative count from turning into a huge size.
    if (n > 0) std::memset(names, 0, sizeof(uint32_t) * size_t(n));
    Call([&] { AL.alGenSources(n, names); });
  }
  void DeleteSources(int32_t n, const uint32_t* names) override { Call([&] { AL.alDeleteSources(n, names); }); }
  void SourceSetFloat(uint32_t s, EAudioParam p, float v) override { Call([&] { AL.alSourcef(s, SourceParam(p), v); }); }
  void SourceSetInt(uint32_t s, EAudioParam p, int32_t v) override { Call([&] { AL.alSourcei(s, SourceParam(p), v); }); }
  void SourceSet3(uint32_t s, EAudioParam p, float x, float y, float z) override {
    Call([&] { AL.alSource3f(s, SourceParam(p), x, y, z); });
  }
  float SourceGetFloat(uint32_t s, EAudioParam p) override {
    ALfloat v = 0;
    Call([&] { AL.alGetSourcef(s, SourceParam(p), &v); });
    return v;
  }
  int32_t SourceGetInt(uint32_t s, EAudioParam p) override {
    ALint v = 0;
    Call([&] { AL.alGetSourcei(s, SourceParam(p), &v); });
    return v;
  }
  EAudioSourceState SourceState(uint32_t s) override {
    // Preset so that a failed query reads as a source that has not started, which the voice search
    // treats as free.
    ALint v = AL_INITIAL;
    Call([&] { AL.alGetSourcei(s, AL_SOURCE_STATE, &v); });
    switch (v) {
      case AL_PLAYING: return eASS_Playing;
      case AL_PAUSED: return eASS_Paused;
      case AL_STOPPED: return eASS_Stopped;
      default: return eASS_Initial;
    }
  }
  void SourcePlay(uint32_t s) override { Call([&] { AL.alSourcePlay(s); }); }
  void SourceStop(uint32_t s) override { Call([&] { AL.alSourceStop(s); }); }
  void SourcePause(uint32_t s) override { Call([&] { AL.alSourcePause(s); }); }
  void SourceRewind(uint32_t s) override { Call([&] { AL.alSourceRewind(s); }); }
  void SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) override {
    Call([&] { AL.alSourceQueueBuffers(s, n, b); });
  }
  void SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) override {
    Call([&] { AL.alSourceUnqueueBuffers(s, n, b); });
  }

  // The model is an index from 0 to 6, so 2 selects the clamped inverse distance; any other value
  // leaves the current model in place.
  void SetDistanceModel(int32_t model) override {
    static const ALenum kModels[7] = {AL_NONE,
                                      AL_INVERSE_DISTANCE,
                                      AL_INVERSE_DISTANCE_CLAMPED,
                                      AL_LINEAR_DISTANCE,
                                      AL_LINEAR_DISTANCE_CLAMPED,
                                      AL_EXPONENT_DISTANCE,
                                      AL_EXPONENT_DISTANCE_CLAMPED};
    if (model >= 0 && model < 7) Call([&] { AL.alDistanceModel(kModels[model]); });
  }
  void ListenerSet3(EAudioParam p, float x, float y, float z) override {
    Call([&] { AL.alListener3f(SourceParam(p), x, y, z); });
  }
  void ListenerOrientation(const float values[6]) override { Call([&] { AL.alListenerfv(AL_ORIENTATION, values); }); }
  void ListenerGain(float gain) override { Call([&] { AL.alListenerf(AL_GAIN, gain); }); }

  // Returns 0 on every failure, and the reason waits in the toolkit or the library error of this
  // thread. Without a context the lambda never runs and `b` is still 0.
  uint32_t BufferFromWav(const void* data, int32_t length) override {
    if (!data || length <= 0) return 0;
    ALuint b = 0;
    bool failed = false;
    Call([&] {
      // The toolkit would read a cut header past the image's end.
      if (!Audio_SoundImageReadable(static_cast<const uint8_t*>(data), length)) {
        if (t_toolkitError == 0) t_toolkitError = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        failed = true;
        return;
      }
      b = AL.alutCreateBufferFromFileImage(data, length);
      // freealut and OpenAL keep separate errors, so both are read here, under the same lock as
      // the load.
      ALenum e = AL.alutGetError();
      if (e != ALUT_ERROR_NO_ERROR) {
        if (t_toolkitError == 0) t_toolkitError = int32_t(e);
        failed = true;
      }
      ALenum al = AL.alGetError();
      if (al != AL_NO_ERROR) {
        if (t_error == 0) t_error = int32_t(al);
        failed = true;
      }
      // A buffer made before an error showed up is deleted, since the caller gets 0 and could
      // never free it.
      if (failed && b) AL.alDeleteBuffers(1, &b);
    });
    return failed ? 0 : b;
  }
  void GenBuffers(int32_t n, uint32_t* names) override {
    if (n > 0) std::memset(names, 0, sizeof(uint32_t) * size_t(n));
    Call([&] { AL.alGenBuffers(n, names); });
  }
  void DeleteBuffers(int32_t n, const uint32_t* names) override { Call([&] { AL.alDeleteBuffers(n, names); }); }
  // Takes 16-bit samples with the size in bytes; any channel count other than 1 is treated as
  // stereo.
  void BufferData(uint32_t b, int32_t channels, const void* data, int32_t bytes, int32_t rate) override {
    Call([&] { AL.alBufferData(b, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, bytes, rate); });
  }
  void BufferDataBits(uint32_t b, int32_t channels, int32_t bits, const void* data, int32_t bytes,
                      int32_t rate) override {
    // Only 8 selects the 8-bit formats; any other depth is read as 16-bit.
    ALenum format = bits == 8 ? (channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                              : (channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    Call([&] { AL.alBufferData(b, format, data, bytes, rate); });
  }
  // Fills the outputs only when all four queries worked, so on false the caller's values are
  // untouched.
  bool BufferInfo(uint32_t b, int32_t* size, int32_t* bits, int32_t* channels, int32_t* rate) override {
    ALint v[4] = {0, 0, 0, 0};
    bool ok = false;
    Call([&] {
      AL.alGetBufferi(b, AL_SIZE, &v[0]);
      AL.alGetBufferi(b, AL_BITS, &v[1]);
      AL.alGetBufferi(b, AL_CHANNELS, &v[2]);
      AL.alGetBufferi(b, AL_FREQUENCY, &v[3]);
      // One check covers the four reads because OpenAL keeps the first error. Reading it here also
      // means that a bad buffer name is told by the result and not through GetError.
      ok = AL.alGetError() == AL_NO_ERROR;
    });
    if (!ok) return false;
    *size = v[0];
    *bits = v[1];
    *channels = v[2];
    *rate = v[3];
    return true;
  }

  const char* CaptureDeviceList() override {
    // With no device given, OpenAL returns the names one after another, each ended by a zero byte,
    // and an empty name closes the list.
    return HostOpenAL_Open() ? AL.alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER) : nullptr;
  }
  // Records 16-bit mono, and the buffer size is counted in samples. The device pointer travels as
  // an integer handle, 0 when nothing was opened, which the other capture calls ignore.
  uint64_t CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples) override {
    if (!HostOpenAL_Open()) return 0;
    ALCdevice* d = AL.alcCaptureOpenDevice(name, ALCuint(rate), AL_FORMAT_MONO16, bufferSamples);
    return uint64_t(reinterpret_cast<uintptr_t>(d));
  }
  void CaptureClose(uint64_t h) override {
    if (h) AL.alcCaptureCloseDevice(Dev(h));
  }
  void CaptureStart(uint64_t h) override {
    if (h) AL.alcCaptureStart(Dev(h));
  }
  void CaptureStop(uint64_t h) override {
    if (h) AL.alcCaptureStop(Dev(h));
  }
  int32_t CaptureSamplesWaiting(uint64_t h) override {
    ALCint n = 0;
    if (h) AL.alcGetIntegerv(Dev(h), ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
  }
  // `into` needs two bytes for each sample. Ask for no more than CaptureSamplesWaiting reports, as
  // OpenAL refuses a larger request.
  void CaptureSamples(uint64_t h, void* into, int32_t samples) override {
    if (h && samples > 0) AL.alcCaptureSamples(Dev(h), into, samples);
  }

 private:
  static ALCdevice* Dev(uint64_t h) { return reinterpret_cast<ALCdevice*>(uintptr_t(h)); }
  bool m_Open = false;
};

}  // namespace

// The single device is built at the first call and shared by all callers, who must not delete it.
// Building it opens no library; that waits for Open.
STARTUP_CODE CAudioDevice* Audio_OpenALDevice() {
  static COpenALDevice device;
  return &device;
}
