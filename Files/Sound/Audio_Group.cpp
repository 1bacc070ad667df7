/*
 * Keeps the table of audio groups and takes them from unloaded through loading to loaded and back.
 * AudioGroup_Load builds the table and AudioGroup_AssignSounds then fills the groups' sound lists.
 * A load reads the group's file on the calling thread and hands the preparing of its sounds to a
 * thread of the group; an unload stops the group's voices. AudioGroup_Update completes both on a
 * later tick, so a request returns before its effect is finished. Finished loads are announced
 * through a poster function, which may be unset.
 */
#include "Files/Sound/Audio_Group.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Thread.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Bytes.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_System.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"

namespace {

// Owned here, entries included. A group's place in the table equals its index field.
CAudioGroup** g_groups = nullptr;
int32_t g_groupCount = 0;
AudioResultPoster g_poster = nullptr;

const char* const kStateNames[4] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Runs on the group's thread and walks the whole sound table, so that table must stay in place
// until the thread has been waited for. It leaves the state alone: AudioGroup_Update moves the
// group to Loaded once the thread is no longer running.
int32_t LoaderRoutine(CThread* thread) {
  CAudioGroup* g = static_cast<CAudioGroup*>(thread->Argument);
  for (int32_t k = 0; k < g_AudioSounds.Count; ++k) {
    CAudioSound* s = g_AudioSounds.Items[k];
    if (!s || s->group != g->index) continue;
    Audio_PrepareSound(s, g->index);
    g->AddProgress();
  }
  return 0;
}

}  // namespace

void* CAudioGroup::operator new(size_t size) { return MEM_ALLOC(size); }
void CAudioGroup::operator delete(void* p) { MEM_FREE(p); }

void CAudioGroup::SetState(int32_t s) {
  state = s;
  // The mask keeps the index within the four names whatever value is passed.
  DebugConsole->Output("Audio group %d -> %s\n", index, kStateNames[s & 3]);
}

// Called by the loader while AudioGroup_GetProgress may read, hence the lock. The division rounds
// down: with 3 sounds the progress goes 33, 66, 100.
void CAudioGroup::AddProgress() {
  progressLock->Lock();
  ++preparedCount;
  progress = soundCount > 0 ? preparedCount * 100 / soundCount : 100;
  progressLock->Unlock();
}

bool AudioGroup_Load(const uint8_t* payload, uint32_t length, uint8_t*) {
  DebugConsole->Output("AudioGroup_Load()\n");
  uint32_t n = length >= 4 ? Bytes_ReadU32(payload) : 0;
  // Compares the count with the entries that fit behind it: a length of 12 leaves room for (12 -
  // 4) / 4 = 2, so a count of 3 is refused. The test comes before AudioGroup_Destroy, so a refused
  // chunk leaves the present groups as they were.
  if (n > (length >= 4 ? (length - 4) / 4 : 0)) {
    DebugConsole->Output("AudioGroup_Load: the chunk holds fewer entries than its count\n");
    return false;
  }
  AudioGroup_Destroy();
  if (n == 0) return true;
  g_groups = static_cast<CAudioGroup**>(MEM_ALLOC(sizeof(CAudioGroup*) * n));
  g_groupCount = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) {
    CAudioGroup* g = new CAudioGroup();
    // The zeroes are meaningful: state 0 is Unloaded, the counts start at 0, and null pointers
    // mark the thread, lock and list as not yet made.
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    g->index = int32_t(i);
    // An offset of 0, or a record that cannot be found, leaves the name null, and
    // AudioGroup_GetName then answers with its placeholder.
    uint32_t at = Bytes_ReadU32(payload + 4 + 4 * i);
    const uint8_t* entry = at ? SoundFile_Record(at, 4) : nullptr;
    const char* name = entry ? SoundFile_String(Bytes_ReadU32(entry)) : nullptr;
    g->name = name ? String_Dup(name) : nullptr;
    g_groups[i] = g;
  }
  return true;
}

int32_t AudioGroup_Count() { return g_groupCount; }

CAudioGroup* AudioGroup_Get(int32_t i) { return (i >= 0 && i < g_groupCount) ? g_groups[i] : nullptr; }

// Two passes: the first counts the sounds of each group, the second allocates lists of exactly
// that size and fills them in table order. The counts are added to, not reset, so this must run
// once after each AudioGroup_Load.
void AudioGroup_AssignSounds() {
  if (g_groupCount == 0) return;
  for (int32_t i = 0; i < g_AudioSounds.Count; ++i) {
    CAudioSound* s = g_AudioSounds.Items[i];
    if (s && AudioGroup_Get(s->group)) AudioGroup_Get(s->group)->soundCount++;
  }
  for (int32_t i = 0; i < g_AudioSounds.Count; ++i) {
    CAudioSound* s = g_AudioSounds.Items[i];
    CAudioGroup* g = s ? AudioGroup_Get(s->group) : nullptr;
    if (!g) continue;
    if (!g->sounds) g->sounds = static_cast<CAudioSound**>(MEM_ALLOC(sizeof(CAudioSound*) * size_t(g->soundCount)));
    if (g->listedCount < g->soundCount) g->sounds[g->listedCount++] = s;
  }
}

// Refuses group 0, a group without sounds and a group that is not Unloaded. True means that
// loading has begun, not that it is done.
bool AudioGroup_LoadGroup(int32_t i) {
  CAudioGroup* g = i > 0 ? AudioGroup_Get(i) : nullptr;
  if (!g || g->soundCount == 0 || g->state != 0) return false;
  char name[128];
  std::snprintf(name, sizeof name, "audiogroup%d.dat", i);
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadBundleFile(name, &size);
  if (!data) {
    DebugConsole->Output("Failed to load %s\n", name);
    return false;
  }
  // Only a wrong tag or an empty chunk is refused; a chunk that claims more
  // than the file holds is read as far as the file goes (each entry is
  // checked against the file on its own).
  if (size < 16 || std::memcmp(data + 8, "AUDO", 4) != 0 || Bytes_ReadU32(data + 12) == 0) {
    DebugConsole->Output("Format error loading %s\n", name);
    MEM_FREE(data);
    return false;
  }
  uint32_t chunkLength = Bytes_ReadU32(data + 12);
  // The subtraction cannot wrap, as sizes below 16 were refused above. A file of 1000 bytes whose
  // chunk claims 5000 is read for 984.
  if (chunkLength > uint32_t(size) - 16) chunkLength = uint32_t(size) - 16;
  // From here the group owns the block; it is freed when an unload completes or the table is
  // destroyed.
  g->fileData = data;
  g->fileLength = size;
  g->SetState(1);
  g->preparedCount = 0;
  g->progress = 0;
  Audio_WAVs(data + 16, chunkLength, data, uint32_t(size), i);
  // Must exist before the thread starts, since AddProgress locks it without a test. Later loads
  // use the same one.
  if (!g->progressLock) g->progressLock = new CMutex("AudioGroupProgress");
  // A thread object runs once: each load takes a new one.
  if (g->thread) {
    g->thread->WaitForExit();
    delete g->thread;
  }
  g->thread = new CThread();
  if (!g->thread->Start(LoaderRoutine, g, 0)) {
    DebugConsole->Output("Failed to start the loader of %s\n", name);
    LoaderRoutine(g->thread);
  }
  return true;
}

// Only a Loaded group can be unloaded. The memory stays until AudioGroup_Update finds no active
// voice on the group's sounds, because stopping voices may not end them at once.
bool AudioGroup_Unload(int32_t i) {
  CAudioGroup* g = i > 0 ? AudioGroup_Get(i) : nullptr;
  if (!g || g->state != 2) return false;
  g->SetState(3);
  Audio_StopGroup(i);
  return true;
}

bool AudioGroup_IsLoaded(int32_t i) {
  if (i == 0) return true;
  CAudioGroup* g = AudioGroup_Get(i);
  return g && g->state == 2;
}

double AudioGroup_GetProgress(int32_t i) {
  if (i == 0) return 100;
  CAudioGroup* g = AudioGroup_Get(i);
  if (!g) return 0;
  if (g->state == 2) return 100;
  // An unloading group reports 0, like an unloaded one.
  if (g->state != 1 || !g->progressLock) return 0;
  g->progressLock->Lock();
  int32_t p = g->progress;
  g->progressLock->Unlock();
  return p;
}

const char* AudioGroup_GetName(int32_t i) {
  CAudioGroup* g = AudioGroup_Get(i);
  return (g && g->name) ? g->name : "<undefined>";
}

void AudioGroup_Update() {
  for (int32_t i = 1; i < g_groupCount; ++i) {
    CAudioGroup* g = g_groups[i];
    if (!g) continue;
    if (g->state == 3 && Audio_GroupIsSilent(i)) {
      for (int32_t k = 0; k < g->listedCount; ++k) {
        // Buffers and data pointers are dropped before the file block is freed, so no sound of the
        // group keeps a pointer to it.
        g->sounds[k]->FreeBuffer();
        g->sounds[k]->sampleData = nullptr;
        g->sounds[k]->oggData = nullptr;
        g->sounds[k]->oggLength = 0;
      }
      MEM_FREE(g->fileData);
      g->fileData = nullptr;
      g->fileLength = 0;
      g->SetState(0);
    } else if (g->state == 1 && g->thread && !g->thread->Running.load()) {
      g->thread->WaitForExit();
      g->SetState(2);
      int32_t map = DsMap_CreateFromArgs(2, "type", 0.0, "audiogroup_load", "group_id", double(i), nullptr);
      Audio_PostResult(map, 72);
    }
  }
}

// The wait comes first for each group: its loader still uses the group and its lock. With no
// groups this does nothing, so it may be called again.
STARTUP_CODE void AudioGroup_Destroy() {
  for (int32_t i = 0; i < g_groupCount; ++i) {
    CAudioGroup* g = g_groups[i];
    if (!g) continue;
    if (g->thread) {
      g->thread->WaitForExit();
      delete g->thread;
    }
    delete g->progressLock;
    MEM_FREE(g->sounds);
    MEM_FREE(g->fileData);
    MEM_FREE(g->name);
    delete g;
  }
  MEM_FREE(g_groups);
  g_groups = nullptr;
  g_groupCount = 0;
}

void Audio_StopGroup(int32_t i) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  for (int32_t k = 0; k < g_AudioVoices.Count; ++k) {
    CAudioVoice* v = g_AudioVoices.Items[k];
    // An inactive voice counts as having no sound, whatever id it still carries.
    CAudioSound* s = v->active ? Audio_GetSound(v->soundId) : nullptr;
    if (s && s->group == i) Audio_StopVoice(v, false);
  }
}

void Audio_GroupSetGain(int32_t i, float gain, int32_t ms) {
  for (int32_t k = 0; k < g_AudioVoices.Count; ++k) {
    CAudioVoice* v = g_AudioVoices.Items[k];
    CAudioSound* s = v->active ? Audio_GetSound(v->soundId) : nullptr;
    if (s && s->group == i) Audio_VoiceFade(v, gain, ms);
  }
}

bool Audio_GroupIsSilent(int32_t i) {
  for (int32_t k = 0; k < g_AudioVoices.Count; ++k) {
    CAudioVoice* v = g_AudioVoices.Items[k];
    CAudioSound* s = v->active ? Audio_GetSound(v->soundId) : nullptr;
    if (s && s->group == i) return false;
  }
  return true;
}

STARTUP_CODE void Audio_SetResultPoster(AudioResultPoster poster) { g_poster = poster; }

// Before start-up has installed the asynchronous list, results have nowhere to go.
void Audio_PostResult(int32_t map, int32_t eventCode) {
  if (g_poster) g_poster(map, eventCode);
}

namespace {
AudioBufferResultPoster g_bufferPoster = nullptr;
}

STARTUP_CODE void Audio_SetBufferResultPoster(AudioBufferResultPoster poster) { g_bufferPoster = poster; }

// Without a poster the result is dropped, and the buffer slot is not touched here.
void Audio_PostResultWithBuffer(int32_t map, int32_t bufferSlot, int32_t eventCode) {
  if (g_bufferPoster) g_bufferPoster(map, bufferSlot, eventCode);
}
