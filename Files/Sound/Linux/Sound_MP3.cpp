#include "Files/Sound/Linux/Sound_MP3.h"

#include <mpg123.h>

#include <cstring>
#include <string>

#include "Files/Debug/Debug_Console.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Device.h"
#include "Platform/MemoryManager.h"

namespace {

int32_t g_alias = 0;
uint32_t g_source = 0;
uint32_t g_buffer = 0;

// Decoded music is held whole: ten minutes of 48 kHz stereo at most.
constexpr int64_t kMaxPcmBytes = int64_t(48000) * 4 * 600;

void ReleasePlayer() {
  CAudioDevice* device = Audio_Device();
  if (g_source) {
    device->SourceStop(g_source);
    device->SourceSetInt(g_source, eAP_Buffer, 0);
    device->DeleteSources(1, &g_source);
  }
  if (g_buffer) device->DeleteBuffers(1, &g_buffer);
  g_source = g_buffer = 0;
}

// Decodes a whole MP3 file to 16-bit PCM into one buffer; 0 with a message
// when the file cannot be read or is not MP3.
uint32_t DecodeFile(const std::string& path) {
  static bool started = mpg123_init() == MPG123_OK;
  if (!started) return 0;
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return 0;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  uint32_t buffer = 0;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_open(h, path.c_str()) != MPG123_OK) {
    DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), mpg123_strerror(h));
    mpg123_delete(h);
    return 0;
  }
  mpg123_format_none(h);
  for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  uint8_t* pcm = nullptr;
  int64_t size = 0, cap = 0;
  uint8_t chunk[16384];
  for (;;) {
    size_t got = 0;
    int r = mpg123_read(h, chunk, sizeof chunk, &got);
    if (r == MPG123_NEW_FORMAT) {
      mpg123_getformat(h, &rate, &channels, &encoding);
      continue;
    }
    if (got > 0) {
      if (size + int64_t(got) > kMaxPcmBytes) {
        DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), "longer than the player holds");
        break;
      }
      if (size + int64_t(got) > cap) {
        cap = (size + int64_t(got)) * 2;
        pcm = static_cast<uint8_t*>(MEM_REALLOC(pcm, size_t(cap)));
      }
      std::memcpy(pcm + size, chunk, got);
      size += int64_t(got);
    }
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK) {
      // Damaged data: what was decoded so far still plays, nothing at all is refused.
      if (size == 0) DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), mpg123_strerror(h));
      break;
    }
  }
  mpg123_close(h);
  mpg123_delete(h);
  int32_t frame = channels == 1 ? 2 : 4;
  size -= size % frame;
  if (size > 0 && rate > 0 && (channels == 1 || channels == 2)) {
    CAudioDevice* device = Audio_Device();
    device->GenBuffers(1, &buffer);
    device->BufferData(buffer, channels, pcm, int32_t(size), int32_t(rate));
  } else if (pcm || rate == 0) {
    DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), "no MP3 audio in the file");
  }
  MEM_FREE(pcm);
  return buffer;
}

}  // namespace

int32_t MP3_AliasNumber() { return g_alias; }

void MP3_Play(const char* name, bool loop) {
  if (!name) return;
  std::string path;
  if (name[0] == '\\' || name[0] == '/') {
    path = name;
  } else {
    const char* folder = Platform_GetGameFolder();
    path = folder ? folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
  }
  g_alias++;
  // The last file's player goes: one piece of music plays at a time.
  ReleasePlayer();
  g_buffer = DecodeFile(path);
  if (!g_buffer) return;
  CAudioDevice* device = Audio_Device();
  device->GenSources(1, &g_source);
  device->SourceSetInt(g_source, eAP_SourceRelative, 1);
  device->SourceSetInt(g_source, eAP_Buffer, int32_t(g_buffer));
  device->SourceSetInt(g_source, eAP_Looping, loop ? 1 : 0);
  device->SourcePlay(g_source);
  if (int32_t e = device->GetError()) DebugConsole->Output("error playing file for %s - %s\n", path.c_str(), device->ErrorText(e));
  MP3_SetVolume(SoundHardware_MusicVolume());
}

void MP3_Stop() {
  if (g_alias == 0 || !MP3_IsActive()) return;
  ReleasePlayer();
  g_alias = 0;
}

void MP3_SetVolume(float volume) {
  if (g_alias == 0 || !g_source) return;
  // The player's volume is in thousandths, as whole steps.
  int32_t level = int32_t(volume * 1000.0f);
  Audio_Device()->SourceSetFloat(g_source, eAP_Gain, float(level < 0 ? 0 : level) / 1000.0f);
}

bool MP3_IsPlaying() { return g_source && Audio_Device()->SourceState(g_source) == eASS_Playing; }

bool MP3_IsActive() {
  if (!g_source) return false;
  EAudioSourceState st = Audio_Device()->SourceState(g_source);
  return st == eASS_Playing || st == eASS_Paused;
}

void MP3_Free() {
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
