/*
 * Holds the game's sounds by id in two arrays of equal length, CSound objects and names, with null
 * where an id has no sound. Sound_Init builds them from a file chunk, Wave_Init then points
 * entries at their sample data, and Sound_Prepare makes the slot handles; each step uses what the
 * one before left, so the order matters. CSound owns its strings, stream and handle, while
 * sampleData only points into the loaded file.
 */
#include "Files/Sound/Sound_Legacy.h"

#include <cstring>

#include "Files/Base/Bytes.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Sound/Sound_Device.h"
#include "Files/Sound/Sound_System.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

int32_t g_count = 0;
cARRAY_CLASS<CSound> g_sounds;
cARRAY_MEMORY<char*> g_names;

// Copies the bits as they are: 0x3F000000 becomes 0.5, where a cast would turn the integer's value
// into a float.
float F32(const uint8_t* p) {
  uint32_t u = Bytes_ReadU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void SetLength(int32_t n) {
  int32_t old = g_sounds.Count;
  g_sounds.setLength(n);
  for (int32_t i = old; i < n; ++i) g_sounds.Items[i] = nullptr;
  old = g_names.Count;
  g_names.setLength(n);
  for (int32_t i = old; i < n; ++i) g_names.Items[i] = nullptr;
}

}  // namespace

void* CSound::operator new(size_t size) { return MEM_ALLOC(size); }
void CSound::operator delete(void* p) { MEM_FREE(p); }

CSound::CSound()
    : self(this), kind(-1), type(nullptr), fileName(nullptr), folder(nullptr), stream(nullptr), preload(1),
      effects(0), volume(1.0), pan(0.0), handle(-1), sampleData(nullptr), audoIndex(0) {
  Clear();
}

CSound::~CSound() { Clear(); }

// sampleData and audoIndex are left alone: the sample bytes belong to the loaded file.
void CSound::Clear() {
  kind = -1;
  MEM_FREE(type);
  type = nullptr;
  MEM_FREE(fileName);
  fileName = nullptr;
  MEM_FREE(folder);
  folder = nullptr;
  volume = 1.0;
  effects = 0;
  pan = 0.0;
  preload = 1;
  delete stream;
  stream = nullptr;
  FreeHandle();
}

void CSound::FreeHandle() {
  SoundSlot_Release(handle);
  handle = -1;
}

bool CSound::LoadFromAsset(const uint8_t* e) {
  Clear();
  kind = int32_t(Bytes_ReadU32(e + 4));
  const char* t = Bytes_ReadU32(e + 8) ? SoundFile_String(Bytes_ReadU32(e + 8)) : nullptr;
  const char* f = Bytes_ReadU32(e + 12) ? SoundFile_String(Bytes_ReadU32(e + 12)) : nullptr;
  type = t ? String_Dup(t) : nullptr;
  fileName = f ? String_Dup(f) : nullptr;
  effects = int32_t(Bytes_ReadU32(e + 16));
  volume = F32(e + 20);
  pan = F32(e + 24);
  preload = Bytes_ReadU32(e + 28) != 0;
  audoIndex = int32_t(Bytes_ReadU32(e + 32));
  return true;
}

bool CSound::LoadFromFile(const char* path, int32_t k, bool pre) {
  Clear();
  if (!path || !File_Exists(path)) return false;
  type = File_GetExtension(path);
  fileName = File_GetFileName(path);
  folder = File_GetDirectoryName(path);
  stream = new CStream(0);
  stream->LoadFromFile(path, 0);
  kind = k;
  preload = pre ? 1 : 0;
  if (preload) CreateHandle();
  return true;
}

void CSound::Prepare() {
  if (preload) CreateHandle();
}

void CSound::CreateHandle() {
  // A handle made again (sound_restore) gives the old one back, as a discard
  // would: left behind, each kept four device sources until none were left.
  if (handle != -1) FreeHandle();
  // An .mp3 entry of any kind but 0 gets a slot without sound data, since SoundSlot_Play finds
  // music by its file name; kind 3 does too. Other kinds from 0 up need sample data or a stream,
  // and without either the handle stays -1.
  if (kind != 0 && type && std::strncmp(type, ".mp3", 4) == 0) {
    handle = SoundSlot_CreateFromMemory(nullptr, kind);
  } else if (kind >= 0 && kind != 3) {
    if (!sampleData && !stream) return;
    if (sampleData)
      handle = SoundSlot_CreateFromMemory(sampleData, kind);
    else
      handle = SoundSlot_CreateFromBytes(stream->GetData(), stream->GetSize(), kind);
  } else if (kind == 3) {
    handle = SoundSlot_CreateFromMemory(nullptr, 3);
  }
  // With ms 0 the volume arrives in one step at the next SoundHardware_DeviceTick. For a kind 3
  // entry it is the music's volume that changes.
  if (handle >= 0) SoundSlot_SetVolume(handle, volume, 0);
}

int32_t CSound::GetHandle() {
  if (handle == -1) CreateHandle();
  return handle;
}

void Sound_Clear() {
  g_sounds.setLength(0);
  g_names.setLength(0);
  g_count = 0;
}

bool Sound_Init(const uint8_t* payload, uint32_t length, uint8_t*) {
  DebugConsole->Output("Sound_Init()\n");
  uint32_t n = length >= 4 ? Bytes_ReadU32(payload) : 0;
  // The chunk is a count followed by that many offsets: 16 bytes hold at most (16 - 4) / 4 = 3.
  // Dividing the length, rather than multiplying n by 4, cannot overflow. The test comes before
  // Sound_Clear, so a refused chunk leaves the present sounds in place.
  if (n > (length >= 4 ? (length - 4) / 4 : 0)) {
    DebugConsole->Output("Sound_Init: the chunk holds fewer entries than its count\n");
    return false;
  }
  Sound_Clear();
  g_count = int32_t(n);
  SetLength(g_count);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = Bytes_ReadU32(payload + 4 + 4 * i);
    if (at == 0) continue;
    const uint8_t* e = SoundFile_Record(at, 36);
    if (!e) {
      DebugConsole->Output("Sound_Init: sound entry %u lies outside the file\n", i);
      continue;
    }
    CSound* s = new CSound();
    s->LoadFromAsset(e);
    g_sounds.Items[i] = s;
    const char* name = SoundFile_String(Bytes_ReadU32(e));
    if (name) g_names.Items[i] = String_Dup(name);
  }
  return true;
}

bool Wave_Init(const uint8_t* payload, uint32_t length, uint8_t* base) {
  DebugConsole->Output("Wave_Init()\n");
  uint32_t m = length >= 4 ? Bytes_ReadU32(payload) : 0;
  if (m > (length >= 4 ? (length - 4) / 4 : 0)) m = length >= 4 ? (length - 4) / 4 : 0;
  uint32_t fileLength = SoundFile_Length();
  for (int32_t i = 0; i < g_sounds.Count; ++i) {
    CSound* s = g_sounds.Items[i];
    if (!s) continue;
    s->sampleData = nullptr;
    if (s->audoIndex < 0 || uint32_t(s->audoIndex) >= m) continue;
    uint32_t at = Bytes_ReadU32(payload + 4 + 4 * uint32_t(s->audoIndex));
    if (at == 0) continue;
    // The tests run in this order so that no subtraction wraps below zero. In a file of 1000
    // bytes, an offset of 900 leaves 100: 4 for the length word and up to 96 for samples.
    if (at > fileLength || fileLength - at < 4 || Bytes_ReadU32(base + at) > fileLength - at - 4) {
      DebugConsole->Output("Wave_Init: sample data of sound %d lies outside the file\n", i);
      continue;
    }
    s->sampleData = base + at;
  }
  return true;
}

STARTUP_CODE bool Sound_Prepare() {
  for (int32_t i = 0; i < g_count && i < g_sounds.Count; ++i)
    if (g_sounds.Items[i]) g_sounds.Items[i]->Prepare();
  return true;
}

CSound* Sound_Get(int32_t id) { return id >= 0 && id < g_count && id < g_sounds.Count ? g_sounds.Items[id] : nullptr; }
bool Sound_Exists(int32_t id) { return Sound_Get(id) != nullptr; }
int32_t Sound_Count() { return g_count; }

int32_t Sound_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_count && i < g_names.Count; ++i)
    if (Sound_Exists(i) && g_names.Items[i] && std::strcmp(g_names.Items[i], name) == 0) return i;
  return -1;
}

// The caller gets a copy of its own to free. An unknown id gives "<undefined>", a sound without a
// name gives null.
char* Sound_GetName(int32_t id) {
  if (!Sound_Exists(id)) return String_Dup("<undefined>");
  return g_names.Items[id] ? String_Dup(g_names.Items[id]) : nullptr;
}

// Takes a new id at the end even when deleted ones are vacant, so an add does not give an old id a
// new sound.
int32_t Sound_Add(const char* path, int32_t kind, bool preload, const char* name) {
  g_count++;
  SetLength(g_count);
  if (name == nullptr) name = path;
  g_names.Items[g_count - 1] = name ? String_Dup(name) : nullptr;
  CSound* s = new CSound();
  g_sounds.Items[g_count - 1] = s;
  return s->LoadFromFile(path, kind, preload) ? g_count - 1 : -1;
}

bool Sound_Replace(int32_t id, const char* path, int32_t kind, bool preload) {
  if (id < 0 || id >= g_count) return false;
  delete g_sounds.Items[id];
  // A new object is needed, not a reload of the old: its sampleData starts null, while Clear would
  // keep the old pointer, which CreateHandle prefers to the stream.
  CSound* s = new CSound();
  g_sounds.Items[id] = s;
  return s->LoadFromFile(path, kind, preload);
}

bool Sound_Delete(int32_t id) {
  if (!Sound_Exists(id)) return false;
  delete g_sounds.Items[id];
  g_sounds.Items[id] = nullptr;
  // The place itself stays, and g_count with it, so the other ids do not shift.
  MEM_FREE(g_names.Items[id]);
  g_names.Items[id] = nullptr;
  return true;
}

STARTUP_CODE void Sound_FreeAll() {
  g_sounds.setLength(0);
  g_names.setLength(0);
  g_count = 0;
}
