// The audio back end as the sound modules see it: the handful of OpenAL and
// freealut operations they use, behind an interface of our own. The real one
// drives OpenAL Soft (Linux/Audio_OpenAL); tests put in a fake whose sources
// they can steer, so the voice logic runs without a sound card.
#pragma once
#include <cstdint>

enum EAudioParam {
  eAP_Gain,
  eAP_Pitch,
  eAP_MaxDistance,
  eAP_ReferenceDistance,
  eAP_RolloffFactor,
  eAP_SecOffset,
  eAP_SampleOffset,
  eAP_Looping,
  eAP_SourceRelative,
  eAP_Buffer,
  eAP_BuffersQueued,
  eAP_BuffersProcessed,
  eAP_Position,
  eAP_Velocity,
};

enum EAudioSourceState { eASS_Initial, eASS_Playing, eASS_Paused, eASS_Stopped };

class CAudioDevice {
 public:
  virtual ~CAudioDevice() {}

  // Opens the default device with a current context (freealut's start-up);
  // false when no device could be opened. Close undoes it.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool HasContext() = 0;

  // The pending library error of the calling thread, read and cleared; 0
  // when none. Without a device every call does nothing and reports nothing.
  virtual int32_t GetError() = 0;
  virtual const char* ErrorText(int32_t error) = 0;
  // The same for the toolkit (freealut).
  virtual int32_t GetToolkitError() = 0;
  virtual const char* ToolkitErrorText(int32_t error) = 0;

  virtual void GenSources(int32_t n, uint32_t* names) = 0;
  virtual void DeleteSources(int32_t n, const uint32_t* names) = 0;
  virtual void SourceSetFloat(uint32_t source, EAudioParam param, float value) = 0;
  virtual void SourceSetInt(uint32_t source, EAudioParam param, int32_t value) = 0;
  virtual void SourceSet3(uint32_t source, EAudioParam param, float x, float y, float z) = 0;
  virtual float SourceGetFloat(uint32_t source, EAudioParam param) = 0;
  virtual int32_t SourceGetInt(uint32_t source, EAudioParam param) = 0;
  virtual EAudioSourceState SourceState(uint32_t source) = 0;
  virtual void SourcePlay(uint32_t source) = 0;
  virtual void SourceStop(uint32_t source) = 0;
  virtual void SourcePause(uint32_t source) = 0;
  // A stopped source back to its initial state: buffers queued then wait for play.
  virtual void SourceRewind(uint32_t source) = 0;
  virtual void SourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* buffers) = 0;
  virtual void SourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* buffers) = 0;

  // The falloff models 0 to 6: none, inverse, inverse clamped, linear,
  // linear clamped, exponent, exponent clamped.
  virtual void SetDistanceModel(int32_t model) = 0;
  virtual void ListenerSet3(EAudioParam param, float x, float y, float z) = 0;
  virtual void ListenerOrientation(const float values[6]) = 0;
  virtual void ListenerGain(float gain) = 0;

  // A buffer made from a RIFF WAVE image; 0 when either library reports an
  // error, which stays pending for GetError and GetToolkitError.
  virtual uint32_t BufferFromWav(const void* data, int32_t length) = 0;
  virtual void GenBuffers(int32_t n, uint32_t* names) = 0;
  virtual void DeleteBuffers(int32_t n, const uint32_t* names) = 0;
  // 16-bit samples, one channel or two.
  virtual void BufferData(uint32_t buffer, int32_t channels, const void* data, int32_t bytes, int32_t rate) = 0;
  // 8-bit (unsigned) or 16-bit samples, one channel or two.
  virtual void BufferDataBits(uint32_t buffer, int32_t channels, int32_t bits, const void* data, int32_t bytes,
                              int32_t rate) = 0;
  // Size in bytes, bits per sample, channels and rate; false on an error.
  virtual bool BufferInfo(uint32_t buffer, int32_t* size, int32_t* bits, int32_t* channels, int32_t* rate) = 0;

  // Capture devices. The names come as the library lists them: each ended by
  // a NUL, the list by an empty name (null when there is none). A capture
  // handle is 0 when the device did not open; samples are 16-bit mono.
  virtual const char* CaptureDeviceList() = 0;
  virtual uint64_t CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples) = 0;
  virtual void CaptureClose(uint64_t handle) = 0;
  virtual void CaptureStart(uint64_t handle) = 0;
  virtual void CaptureStop(uint64_t handle) = 0;
  virtual int32_t CaptureSamplesWaiting(uint64_t handle) = 0;
  virtual void CaptureSamples(uint64_t handle, void* into, int32_t samples) = 0;
};

// The back end in use: the one start-up installed (OpenAL), a test's fake,
// or, before either, a device that does nothing (null puts that back).
// The "fmt " and "data" chunks of a RIFF WAVE image, found by walking its
// chunks (each padded to an even size) up to the data chunk.
struct SWavChunks {
  const uint8_t* format;
  uint32_t formatSize;
  const uint8_t* data;
  uint32_t dataSize;
};
// False when the image is no RIFF WAVE, or a chunk header, the format chunk
// or the data chunk lies past its end, or there is no data chunk.
bool Audio_FindWavChunks(const uint8_t* bytes, int32_t length, SWavChunks* out);
// Whether a sound file image can be handed to the toolkit's loader, which
// reads the fixed fields of a WAV or AU header without looking at the image's
// end: a WAV needs whole chunks up to its data and a format of 16 bytes or
// more, an AU its 24-byte header. Other images it refuses by itself.
bool Audio_SoundImageReadable(const uint8_t* bytes, int32_t length);

CAudioDevice* Audio_Device();
void Audio_SetDevice(CAudioDevice* device);
