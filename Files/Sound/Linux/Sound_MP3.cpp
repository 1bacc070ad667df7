#include "Files/Sound/Linux/Sound_MP3.h"

#include <mpg123.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Base/Thread.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Sound_Device.h"
#include "Platform/MemoryManager.h"

// Music streams: a worker decodes the file a piece at a time into a few
// OpenAL buffers queued on the music source, refilling each one the source
// has played. Starting a piece costs the main thread the source and reading
// the file's first frame header (a file that is no MP3 is refused there), and
// a file of any length holds only those buffers.
namespace {

constexpr int32_t kStreamBuffers = 4;
constexpr int32_t kPieceBytes = 16384;  // about 0.09 s of 44.1 kHz stereo
constexpr int32_t kPollMs = 5;

struct SMusicStream {
  static void* operator new(size_t size) { return MEM_ALLOC(size); }
  static void operator delete(void* p) { MEM_FREE(p); }
  char path[1024];
  bool loop;
  // Opened, and its first frame read, by the play; the worker's from then on.
  mpg123_handle* decoder;
  long rate;
  int channels;
  uint32_t source;
  uint32_t buffers[kStreamBuffers];
  // True from the play until the worker has started the source or given up,
  // so that the music counts as playing while its first piece is decoded.
  std::atomic<bool> starting;
  CThread thread;
};

int32_t g_alias = 0;
SMusicStream* g_stream = nullptr;

bool StartDecoder() {
  static const bool started = mpg123_init() == MPG123_OK;
  return started;
}

mpg123_handle* OpenDecoder(const char* path) {
  if (!StartDecoder()) return nullptr;
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) {
    DebugConsole->Output("error opening mp3 file %s - %s\n", path, mpg123_plain_strerror(err));
    return nullptr;
  }
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(h);
  for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(h, path) != MPG123_OK) {
    DebugConsole->Output("error opening mp3 file %s - %s\n", path, mpg123_strerror(h));
    mpg123_delete(h);
    return nullptr;
  }
  return h;
}

// Decodes the next piece; its size in bytes, 0 at the end of the file, -1 on
// damaged data. Format changes are taken as they come.
int32_t DecodePiece(mpg123_handle* h, uint8_t* pcm, long* rate, int* channels) {
  size_t total = 0;
  while (total < size_t(kPieceBytes)) {
    size_t got = 0;
    int r = mpg123_read(h, pcm + total, size_t(kPieceBytes) - total, &got);
    total += got;
    if (r == MPG123_NEW_FORMAT) {
      int encoding = 0;
      // A new format ends the piece so that one buffer holds one format.
      mpg123_getformat(h, rate, channels, &encoding);
      if (total > 0) break;
      continue;
    }
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK) return total > 0 ? int32_t(total) : -1;
  }
  int32_t frame = *channels == 1 ? 2 : 4;
  return int32_t(total - total % size_t(frame));
}

int32_t StreamRoutine(CThread* thread) {
  SMusicStream* s = static_cast<SMusicStream*>(thread->Argument);
  CAudioDevice* device = Audio_Device();
  mpg123_handle* h = s->decoder;
  uint8_t* pcm = static_cast<uint8_t*>(MEM_ALLOC(kPieceBytes));
  uint32_t idle[kStreamBuffers];
  int32_t idleCount = kStreamBuffers, queued = 0;
  for (int32_t i = 0; i < kStreamBuffers; ++i) idle[i] = s->buffers[i];
  long rate = s->rate;
  int channels = s->channels;
  bool ended = false, decodedAny = false;
  while (!thread->StopRequest) {
    int32_t done = device->SourceGetInt(s->source, eAP_BuffersProcessed);
    for (int32_t n = 0; n < done && queued > 0; ++n) {
      uint32_t name = 0;
      device->SourceUnqueueBuffers(s->source, 1, &name);
      if (name) idle[idleCount++] = name;
      queued--;
    }
    while (idleCount > 0 && !ended && !thread->StopRequest) {
      int32_t bytes = DecodePiece(h, pcm, &rate, &channels);
      if (bytes > 0 && rate > 0 && (channels == 1 || channels == 2)) {
        uint32_t name = idle[--idleCount];
        device->BufferData(name, channels, pcm, bytes, int32_t(rate));
        device->SourceQueueBuffers(s->source, 1, &name);
        queued++;
        decodedAny = true;
        continue;
      }
      if (!decodedAny)
        DebugConsole->Output("error opening mp3 file %s - %s\n", s->path,
                             bytes < 0 ? mpg123_strerror(h) : "no MP3 audio in the file");
      // The end, or damaged data after good: a looping piece starts again
      // (when it ever gave sound), any other ends here.
      if (s->loop && decodedAny && bytes >= 0 && mpg123_seek(h, 0, SEEK_SET) >= 0) continue;
      ended = true;
    }
    // What is queued now is unplayed: a source that is not playing it has
    // just been filled, or ran dry while the decoder fell behind.
    EAudioSourceState state = device->SourceState(s->source);
    if (queued > 0 && state != eASS_Playing && state != eASS_Paused) device->SourcePlay(s->source);
    if (queued > 0) s->starting = false;
    if (ended && queued == 0) break;
    Thread_Sleep(kPollMs);
  }
  s->starting = false;
  if (int32_t e = device->GetError()) DebugConsole->Output("error playing file for %s - %s\n", s->path, device->ErrorText(e));
  MEM_FREE(pcm);
  mpg123_close(h);
  mpg123_delete(h);
  return 0;
}

void ReleasePlayer() {
  SMusicStream* s = g_stream;
  if (!s) return;
  g_stream = nullptr;
  s->thread.StopRequest = 1;
  s->thread.WaitForExit();
  CAudioDevice* device = Audio_Device();
  device->SourceStop(s->source);
  device->SourceSetInt(s->source, eAP_Buffer, 0);
  device->DeleteSources(1, &s->source);
  device->DeleteBuffers(kStreamBuffers, s->buffers);
  delete s;
}

}  // namespace

int32_t MP3_AliasNumber() { return g_alias; }

void MP3_Play(const char* name, bool loop) {
  if (!name) return;
  g_alias++;
  // One piece of music plays at a time.
  ReleasePlayer();
  SMusicStream* s = new SMusicStream();
  // Through the one mapping of every file the game reads (the save area, then
  // the game folder): a name that would leave the game's folders is refused.
  if (!LoadSave_FindFile(s->path, sizeof s->path, name)) {
    DebugConsole->Output("error opening mp3 file %s - %s\n", name, "not found in the game's folders");
    delete s;
    return;
  }
  // A file that is no MP3 is refused here, as a missing one is, rather than
  // counting as playing until the worker gives up on it.
  s->decoder = OpenDecoder(s->path);
  int encoding = 0;
  if (!s->decoder) {
    delete s;
    return;
  }
  if (mpg123_getformat(s->decoder, &s->rate, &s->channels, &encoding) != MPG123_OK) {
    DebugConsole->Output("error opening mp3 file %s - %s\n", s->path, mpg123_strerror(s->decoder));
    mpg123_close(s->decoder);
    mpg123_delete(s->decoder);
    delete s;
    return;
  }
  s->loop = loop;
  CAudioDevice* device = Audio_Device();
  device->GenSources(1, &s->source);
  device->GenBuffers(kStreamBuffers, s->buffers);
  device->SourceSetInt(s->source, eAP_SourceRelative, 1);
  device->SourceSetInt(s->source, eAP_Looping, 0);
  if (int32_t e = device->GetError()) DebugConsole->Output("error playing file for %s - %s\n", s->path, device->ErrorText(e));
  s->starting = true;
  g_stream = s;
  MP3_SetVolume(SoundHardware_MusicVolume());
  if (!s->thread.Start(StreamRoutine, s, 0)) {
    DebugConsole->Output("error playing file for %s - %s\n", s->path, "no decoder thread");
    s->starting = false;
    mpg123_close(s->decoder);
    mpg123_delete(s->decoder);
    s->decoder = nullptr;
  }
}

void MP3_Stop() {
  if (g_alias == 0 || !MP3_IsActive()) return;
  ReleasePlayer();
  g_alias = 0;
}

void MP3_SetVolume(float volume) {
  if (g_alias == 0 || !g_stream) return;
  // The player's volume is in thousandths, as whole steps.
  int32_t level = int32_t(volume * 1000.0f);
  Audio_Device()->SourceSetFloat(g_stream->source, eAP_Gain, float(level < 0 ? 0 : level) / 1000.0f);
}

bool MP3_IsPlaying() {
  return g_stream && (g_stream->starting || Audio_Device()->SourceState(g_stream->source) == eASS_Playing);
}

bool MP3_IsActive() {
  if (!g_stream) return false;
  if (g_stream->starting) return true;
  EAudioSourceState st = Audio_Device()->SourceState(g_stream->source);
  return st == eASS_Playing || st == eASS_Paused;
}

STARTUP_CODE void MP3_Free() {
  ReleasePlayer();
  g_alias = 0;
}

// No CD drive: every question answers as for a drive without a disc, and
// the commands that would need one do nothing.
void CDAudio_Init() {}
bool CDAudio_IsPresent() { return false; }
int32_t CDAudio_GetTrackCount() { return 0; }
bool CDAudio_IsPlaying() { return false; }
bool CDAudio_IsPaused() { return false; }
int32_t CDAudio_GetTrack() { return 0; }
int32_t CDAudio_GetLength() { return 0; }
int32_t CDAudio_GetTrackLength(int32_t) { return 0; }
int32_t CDAudio_GetPosition() { return 0; }
int32_t CDAudio_GetTrackPosition() { return 0; }
void CDAudio_Play(int32_t, int32_t) {}
void CDAudio_Stop() {}
void CDAudio_Pause() {}
void CDAudio_Resume() {}
void CDAudio_SetPosition(int32_t) {}
void CDAudio_SetTrackPosition(int32_t) {}
void CDAudio_OpenDoor() {}
void CDAudio_CloseDoor() {}
