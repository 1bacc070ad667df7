/*
 * Keeps a table of sound slots, whose indexes are the handles callers use, over a device layer
 * that gives a loaded WAV one buffer and four sources. A play, stop or query first looks at the
 * file name: music names go to the single MP3 player, the others to the slot's sound. Volume
 * changes and releases of playing sounds are only recorded when asked for.
 * SoundHardware_DeviceTick carries them out, so it must run once a frame for fades to keep time.
 * With g_NoAudio set, slots are still handed out but hold no sound.
 */
#include "Files/Sound/Sound_Device.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Linux/Sound_MP3.h"
#include "Files/Sound/Sound_System.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

void* SHardwareSound::operator new(size_t size) { return MEM_ALLOC(size); }
void SHardwareSound::operator delete(void* p) { MEM_FREE(p); }

namespace {

SOUND_SLOT* g_slots = nullptr;
int32_t g_slotCount = 0, g_slotCapacity = 0;
SFreeSlots g_freeSlots;  // freed slots, reused lowest first
char* g_currentMusicFile = nullptr;  // the slot layer's
char g_musicName[256] = {0};         // the device's
float g_musicVolume = 1.0f;
float g_musicStep = 0;
int32_t g_musicTicks = 0;

float Master() { return g_SoundHardware ? g_SoundHardware->masterVolume : 1.0f; }

bool EndsWith(const char* name, const char* ext) {
  if (!name) return false;
  size_t n = std::strlen(name), e = std::strlen(ext);
  return n >= e && std::memcmp(name + n - e, ext, e) == 0;
}

void SetCurrentMusic(const char* name) {
  MEM_FREE(g_currentMusicFile);
  g_currentMusicFile = name ? String_Dup(name) : nullptr;
}

SHardwareSound* SlotSound(int32_t handle) {
  return handle >= 0 && handle < g_slotCount ? g_slots[handle].sound : nullptr;
}

int32_t g_releasedSlots = 0;  // slots whose sound goes when it stops

void FreeDeviceSound(SHardwareSound* s) {
  if (!s) return;
  CAudioDevice* device = Audio_Device();
  // Sources go before the buffer, since OpenAL refuses to delete a buffer that is still attached
  // to one. Without a context the device calls are left out and only the memory is freed.
  if (device->HasContext()) {
    for (uint32_t src : s->sources)
      if (src) device->DeleteSources(1, &src);
    device->DeleteBuffers(1, &s->buffer);
  }
  delete s;
}

void FreeSlot(int32_t i) {
  FreeDeviceSound(g_slots[i].sound);
  g_slots[i].sound = nullptr;
  // The index is pushed only while used is still set, and the released count drops only while
  // released is, so a second call changes neither. An index pushed twice would be handed to two
  // sounds.
  if (g_slots[i].used) g_freeSlots.Push(i);
  g_slots[i].used = 0;
  if (g_slots[i].released) g_releasedSlots--;
  g_slots[i].released = 0;
}

}  // namespace

int32_t SoundSlot_Count() { return g_slotCount; }
SOUND_SLOT* SoundSlot_Get(int32_t index) { return index >= 0 && index < g_slotCount ? &g_slots[index] : nullptr; }

int32_t SoundSlot_Alloc(int32_t kind) {
  int32_t i = Table_TakeSlot(&g_slots, &g_slotCount, &g_slotCapacity, &g_freeSlots);
  g_slots[i].used = 1;
  g_slots[i].released = 0;
  g_slots[i].kind = kind == 3 ? 1 : kind;
  g_slots[i].sound = nullptr;
  return i;
}

int32_t SoundSlot_CreateFromMemory(const uint8_t* record, int32_t kind) {
  int32_t i = SoundSlot_Alloc(kind);
  if (g_slots[i].kind != 1 && record) {
    // The length is read byte by byte, lowest first: 10 27 00 00 gives 0x2710, or 10000 bytes of
    // WAV from record + 4. A length above 0x7fffffff would turn negative as int32_t, so it gives a
    // slot with no sound.
    uint32_t length = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                      uint32_t(record[3]) << 24;
    g_slots[i].sound = length <= 0x7fffffff ? SoundHardware_Load(record + 4, int32_t(length)) : nullptr;
  }
  return i;
}

int32_t SoundSlot_CreateFromBytes(const uint8_t* bytes, int32_t length, int32_t kind) {
  int32_t i = SoundSlot_Alloc(kind);
  g_slots[i].sound = SoundHardware_Load(bytes, length);
  return i;
}

void SoundSlot_Release(int32_t handle) {
  if (handle < 0 || handle >= g_slotCount || !g_slots[handle].used || g_slots[handle].released) return;
  // A playing slot keeps its used mark and stays out of g_freeSlots until SoundHardware_DeviceTick
  // finds it silent. A slot without a sound counts as not playing and is freed at once.
  if (SoundHardware_Playing(g_slots[handle].sound)) {
    g_slots[handle].released = 1;
    g_releasedSlots++;
    return;
  }
  FreeSlot(handle);
}

void SoundSlot_Play(const char* fileName, int32_t handle, bool loop, const char* folder) {
  if (g_NoAudio) return;
  // The ending decides the route, and its case counts: "a.mp3" goes to the player, "a.MP3" to the
  // slot's sound. The name kept is the one asked for, so after "a.mid" SoundSlot_Stop matches
  // "a.mid" although "a.mp3" is what plays.
  if (EndsWith(fileName, ".mp3")) {
    SetCurrentMusic(fileName);
    SoundHardware_PlayMP3(fileName, loop, folder);
  } else if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) {
    SetCurrentMusic(fileName);
    SoundHardware_PlayMIDI(fileName, loop, folder);
  } else if (handle >= 0 && handle < g_slotCount) {
    SoundHardware_Play(g_slots[handle].sound, loop);
  }
}

void SoundSlot_Stop(const char* fileName, int32_t handle) {
  if (g_NoAudio) return;
  if (g_currentMusicFile && fileName && std::strcmp(g_currentMusicFile, fileName) == 0) {
    SoundHardware_StopMusic();
    SetCurrentMusic(nullptr);
  } else if (handle >= 0 && handle < g_slotCount) {
    SoundHardware_Stop(g_slots[handle].sound);
  }
}

bool SoundSlot_IsPlaying(const char* fileName, int32_t handle) {
  if (g_NoAudio) return false;
  if (g_currentMusicFile && fileName && std::strcmp(g_currentMusicFile, fileName) == 0) return MP3_IsPlaying();
  return SoundHardware_Playing(SlotSound(handle));
}

void SoundSlot_StopAll() {
  if (g_NoAudio) return;
  for (int32_t i = 0; i < g_slotCount; ++i) SoundHardware_Stop(g_slots[i].sound);
  SoundHardware_StopMusic();
}

void SoundSlot_SetVolume(int32_t handle, double volume, int32_t ms) {
  if (g_NoAudio || handle < 0 || handle >= g_slotCount) return;
  if (g_slots[handle].kind == 1)
    SoundHardware_SetVolume(nullptr, float(volume), ms);
  else if (g_slots[handle].sound)
    SoundHardware_SetVolume(g_slots[handle].sound, float(volume), ms);
}

// Handles given out before this call are void after it. The table starts empty again, so an old
// handle released later would free whichever sound had taken its index.
STARTUP_CODE void SoundSlot_FreeAll() {
  for (int32_t i = 0; i < g_slotCount; ++i) FreeDeviceSound(g_slots[i].sound);
  MEM_FREE(g_slots);
  g_slots = nullptr;
  g_slotCount = g_slotCapacity = 0;
  g_freeSlots.Clear();
  g_releasedSlots = 0;
  SetCurrentMusic(nullptr);
}

// Only stored here: a source takes it up at its next SoundHardware_Play or fade step. The music's
// gain does not use it.
void SoundSystem_SetMasterVolume(double volume) {
  if (g_SoundHardware) g_SoundHardware->masterVolume = float(volume);
}

SHardwareSound* SoundHardware_Load(const uint8_t* bytes, int32_t length) {
  if (g_NoAudio) return nullptr;
  CAudioDevice* device = Audio_Device();
  uint32_t buffer = device->BufferFromWav(bytes, length);
  if (int32_t e = device->GetToolkitError()) {
    DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", uint32_t(e), e, device->ToolkitErrorText(e));
    return nullptr;
  }
  if (int32_t e = device->GetError()) {
    DebugConsole->Output("AL error on load %08x(%d)\n", uint32_t(e), e);
    return nullptr;
  }
  if (!buffer) return nullptr;
  SHardwareSound* s = new SHardwareSound();
  s->buffer = buffer;
  s->volume = 1.0f;
  s->volumeStep = 0;
  s->fadeTicks = 0;
  s->nextSource = 0;
  device->GenSources(4, s->sources);
  SoundHardware_CheckErrors();
  for (uint32_t src : s->sources) {
    device->SourceSetInt(src, eAP_Buffer, int32_t(buffer));
    SoundHardware_CheckErrors();
  }
  return s;
}

void SoundHardware_Play(SHardwareSound* s, bool loop) {
  if (g_NoAudio || !s) return;
  CAudioDevice* device = Audio_Device();
  // Plays take the four sources in turn, 0, 1, 2, 3, 0, so up to four copies of a sound overlap
  // and a fifth play restarts the first source. The mask works because the number of sources is a
  // power of two.
  uint32_t src = s->sources[s->nextSource];
  s->nextSource = (s->nextSource + 1) & 3;
  device->SourceSetFloat(src, eAP_Gain, s->volume * Master());
  SoundHardware_CheckErrors();
  device->SourceSetInt(src, eAP_Looping, loop ? 1 : 0);
  SoundHardware_CheckErrors();
  device->SourcePlay(src);
  SoundHardware_CheckErrors();
}

void SoundHardware_Stop(SHardwareSound* s) {
  if (g_NoAudio || !s) return;
  for (uint32_t src : s->sources) {
    Audio_Device()->SourceStop(src);
    SoundHardware_CheckErrors();
  }
}

bool SoundHardware_Playing(SHardwareSound* s) {
  if (g_NoAudio || !s) return false;
  for (uint32_t src : s->sources) {
    bool playing = Audio_Device()->SourceState(src) == eASS_Playing;
    SoundHardware_CheckErrors();
    if (playing) return true;
  }
  return false;
}

void SoundHardware_SetVolume(SHardwareSound* s, float volume, int32_t ms) {
  if (g_NoAudio) return;
  // Turns ms into whole ticks at the room's speed. At speed 30 a tick is 33 ms, so 1000 ms gives
  // 30 steps, and a fade from 1 to 0 moves by -1/30 a tick. With ms 0 one step remains, and the
  // next SoundHardware_DeviceTick reaches the new volume. A speed above 1000 would make stepMs 0
  // and the division by it fail, hence the lower limit.
  int32_t speed = (Run_CurrentRoom && Run_CurrentRoom->speed > 0) ? Run_CurrentRoom->speed : 30;
  int32_t stepMs = 1000 / speed;
  if (stepMs < 1) stepMs = 1;
  int32_t steps = ms / stepMs;
  if (steps < 1) steps = 1;
  if (!s) {
    g_musicStep = (volume - g_musicVolume) / float(steps);
    g_musicTicks = steps;
  } else {
    s->volumeStep = (volume - s->volume) / float(steps);
    s->fadeTicks = steps;
  }
}

void SoundHardware_StopMusic() {
  if (g_NoAudio) return;
  g_musicName[0] = 0;
  MP3_Stop();
}

void SoundHardware_PlayMP3(const char* name, bool loop, const char* folder) {
  if (g_NoAudio || !name) return;
  if (g_musicName[0]) SoundHardware_StopMusic();
  // A name the music slot cannot hold is refused rather than cut to another file's name.
  char path[1024];
  bool inFolder = folder && folder[0];
  int n = inFolder ? std::snprintf(path, sizeof path, "%s/%s", folder, name) : 0;
  if (std::strlen(name) >= sizeof g_musicName || n < 0 || n >= int(sizeof path)) {
    DebugConsole->Output("Music file name too long: %s\n", name);
    return;
  }
  std::strcpy(g_musicName, name);
  MP3_Play(inFolder ? path : name, loop);
}

void SoundHardware_PlayMIDI(const char* name, bool loop, const char* folder) {
  if (g_NoAudio || !name) return;
  char mp3[256];
  const char* dot = std::strrchr(name, '.');
  // Swaps what follows the last dot: "tune.mid" has stem 5, "tune." with the dot, and becomes
  // "tune.mp3"; a name without a dot gets one first.
  size_t stem = dot ? size_t(dot - name) + 1 : std::strlen(name);
  if (stem + 4 > sizeof mp3) {
    DebugConsole->Output("Music file name too long: %s\n", name);
    return;
  }
  std::memcpy(mp3, name, stem);
  if (!dot) mp3[stem++] = '.';
  std::strcpy(mp3 + stem, "mp3");
  SoundHardware_PlayMP3(mp3, loop, folder);
}

void SoundHardware_DeviceTick() {
  Audio_CheckALError("SoundHardware::Tick");
  CAudioDevice* device = Audio_Device();
  for (int32_t i = 0; i < g_slotCount && g_releasedSlots > 0; ++i)
    if (g_slots[i].released && !SoundHardware_Playing(g_slots[i].sound)) FreeSlot(i);
  for (int32_t i = 0; i < g_slotCount; ++i) {
    SHardwareSound* s = g_slots[i].used ? g_slots[i].sound : nullptr;
    if (!s || s->fadeTicks <= 0) continue;
    s->volume += s->volumeStep;
    if (s->volume < 0) s->volume = 0;
    if (s->volume > 1) s->volume = 1;
    s->fadeTicks--;
    // Only playing sources get the new gain; an idle one is given s->volume when
    // SoundHardware_Play next picks it.
    for (uint32_t src : s->sources) {
      bool playing = device->SourceState(src) == eASS_Playing;
      SoundHardware_CheckErrors();
      if (playing) {
        device->SourceSetFloat(src, eAP_Gain, s->volume * Master());
        SoundHardware_CheckErrors();
      }
    }
  }
  // The level moves on even when no music plays; MP3_Play reads it through
  // SoundHardware_MusicVolume, so the next piece starts at the faded volume.
  if (g_musicTicks >= 1) {
    g_musicTicks--;
    g_musicVolume += g_musicStep;
    MP3_SetVolume(g_musicVolume);
  }
}

float SoundHardware_MusicVolume() { return g_musicVolume; }

void SoundHardware_ResetMusic() {
  g_musicName[0] = 0;
  g_musicVolume = 1.0f;
  g_musicStep = 0;
  g_musicTicks = 0;
}
