/*
 * Keeps the table of backgrounds by index and fills it from the BGND chunk, image files, downloads
 * or copies of other entries. Loading empties the table, sizes it and puts each entry at its chunk
 * position; Background_InitTextures then makes textures for those that own a bitmap. Downloads run
 * in two steps: Background_Add or Background_Replace readies a slot and starts the request, and
 * Background_AddCompletion later decodes into that index if it still exists. A deleted index can
 * be filled again through Background_Replace or Background_Assign.
 */
#include "Files/Background/Background_Main.h"

#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/Network_Http.h"
#include "Files/Support/DS_Map.h"
#include "Files/Runner/Runner_Form.h"
#include "Platform/MemoryManager.h"
#include "Platform/NamedSlots.h"

namespace {
// Backgrounds and their names. A background made by assignment into a deleted index has no name.
CNamedSlots<CBackground> g_Slots;

// Adds the length of the whole file image, because entry offsets count from base and not from the
// chunk's payload.
bool LoadBGND(const uint8_t* payload, uint32_t length, uint8_t* base) {
  return Background_Load(payload, length, base, Form_State().length);
}
}  // namespace

STARTUP_CODE void Background_Init() { g_Slots.FreeAll(); }

bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength) {
  // Dividing the room avoids the overflow that count * 4 could cause, and length < 4 is tested
  // first so length - 4 cannot wrap. A 12-byte chunk has room for (12 - 4) / 4 = 2 offsets, so a
  // count of 3 is refused.
  if (length < 4 || Form_ReadU32(payload) > (length - 4) / 4) {
    DebugConsole->Output("BGND chunk refused: its entry table does not fit in %u bytes\n", length);
    return false;
  }
  uint32_t count = Form_ReadU32(payload);
  Background_Init();
  g_Slots.Resize(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    // The slot stays empty but keeps its index, so later backgrounds do not shift.
    if (off == 0) continue;
    CBackground* b = new CBackground();
    if (!b->LoadFromChunk(base, baseLength, off)) {
      // Not in the table yet, so it is deleted here. Entries stored earlier in the loop remain.
      delete b;
      return false;
    }
    // The entry's first word is the offset of its name. Reading it relies on LoadFromChunk having
    // checked that 20 bytes are present at off.
    const char* text = FormCheck_TextAt(base, baseLength, Form_ReadU32(base + off));
    if (text == nullptr) text = "";
    g_Slots.Put(int32_t(i), b, text);
  }
  return true;
}

STARTUP_CODE void Background_InitTextures() {
  for (int32_t i = 0; i < g_Slots.Count(); ++i)
    if (CBackground* b = Background_Get(i)) b->InitTexture();
}

bool Background_Exists(int32_t index) { return g_Slots.Exists(index); }

CBackground* Background_Get(int32_t index) { return g_Slots.Get(index); }

const char* Background_GetName(int32_t index) {
  if (!Background_Exists(index)) return "<undefined>";
  // A background re-created by assignment into a deleted index has no name of its own.
  const char* name = g_Slots.Name(index);
  return name != nullptr ? name : "";
}

int32_t Background_Find(const char* name) { return g_Slots.Find(name); }

int32_t Background_Count() { return g_Slots.Count(); }

int32_t Background_NewEntry() { return g_Slots.Append(new CBackground(), "__newbackground"); }

int32_t Background_CreateEmpty() { return Background_NewEntry(); }

bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  g_Slots.Free(index);
  return true;
}

STARTUP_CODE void Background_Free() {
  // Textures go first, while the backgrounds can still be reached through the table.
  for (int32_t i = 0; i < g_Slots.Count(); ++i)
    if (CBackground* b = Background_Get(i)) b->FreeTexture();
  Background_Init();
}

STARTUP_CODE void Background_InstallLoader() {
  Chunk_SetLoader("BGND", LoadBGND);
  Chunk_SetReset(eReset_Background, Background_Init);
}

namespace {
bool FileExists(const char* name) { return LoadSave_FileExists(name); }

// Fills an empty slot with an unnamed background. The caller must have checked that index lies
// within the table, as Background_Replace and Background_Assign do.
CBackground* SlotBackground(int32_t index) {
  if (!g_Slots.Exists(index)) g_Slots.Put(index, new CBackground());
  return g_Slots.Get(index);
}
}  // namespace

namespace {
// What a download needs to fill the background once the data is in.
struct SBackgroundDownload {
  // An index, not a pointer, because the background may be deleted while the download runs;
  // completion looks it up again.
  int32_t index;
  uint32_t flags;  // 1 transparent, 2 smooth, 4 preload
};

bool IsWebName(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }

void StartDownload(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
  auto* options = static_cast<SBackgroundDownload*>(MEM_ALLOC(sizeof(SBackgroundDownload)));
  options->index = index;
  // Transparent and preload without smooth give 1 | 4 = 5.
  options->flags = (transparent ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u);
  HttpGet(url, Background_AddCompletion, Background_AddCleanup, options);
}
}  // namespace

// The result map is built before the checks, so a failed download is reported too. Its status
// depends on data having arrived, not on the HTTP code: a 404 with a body gives status 0 and
// http_status 404, yet nothing is decoded.
int32_t Background_AddCompletion(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* o = static_cast<const SBackgroundDownload*>(userData);
  const char* url = request->url ? request->url : "";
  int32_t size = request->data != nullptr ? request->dataLength : 0;
  *outMap = DsMap_CreateFromArgs(4, "filename", 0.0, url, "id", double(o ? o->index : -1), nullptr, "http_status",
                                 double(request->httpStatus), nullptr, "status", size > 0 ? 0.0 : -1.0, nullptr);
  if (o == nullptr || request->httpStatus != 200 || size <= 0 || !Background_Exists(o->index))
    return BACKGROUND_IMAGE_LOADED;
  bool transparent = o->flags & 1;
  // A failed decode logs and leaves the background as it was.
  Background_Get(o->index)->DecodeImage(url, request->data, uint32_t(size), transparent, o->flags & 2, o->flags & 4,
                                       !transparent);
  return BACKGROUND_IMAGE_LOADED;
}

// Frees the options block allocated in StartDownload.
void Background_AddCleanup(HTTP_REQ_CONTEXT* request) {
  MEM_FREE(request->userData);
  request->userData = nullptr;
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  if (name == nullptr) return -1;
  if (IsWebName(name)) {
    // The index is handed out at once, and the background behind it stays empty until the download
    // completes.
    int32_t index = Background_NewEntry();
    StartDownload(name, index, transparent, smooth, preload);
    return index;
  }
  // Checked before an entry is appended, so a missing file uses up no index.
  if (!FileExists(name)) return -1;
  int32_t index = Background_NewEntry();
  if (!Background_Get(index)->LoadFromFile(name, transparent, smooth, preload, !transparent)) {
    // The next addition takes the index again.
    g_Slots.DropLast();
    return -1;
  }
  return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
  if (index < 0 || index >= g_Slots.Count() || name == nullptr) return false;
  if (IsWebName(name)) {
    // The slot must be occupied before the request starts, since completion skips an index that
    // does not exist.
    SlotBackground(index);
    // The image arrives with the Image Loaded event.
    StartDownload(name, index, transparent, smooth, preload);
    return false;
  }
  if (!FileExists(name)) return false;
  return SlotBackground(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
}

int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  int32_t copy = Background_NewEntry();
  CBackground* b = Background_Get(copy);
  // Assign leaves a page-drawn copy sharing the source's page entry, and ReadBackFromPage then
  // gives it a bitmap of its own. If the source had a bitmap, the copy already has one and the
  // second call does nothing. Its result is ignored because a copy that cannot be read back still
  // draws from the page.
  b->Assign(Background_Get(index));
  b->ReadBackFromPage();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  // The destination needs to be in range but not occupied, which lets a deleted index be filled
  // again.
  if (!Background_Exists(source) || destination < 0 || destination >= g_Slots.Count()) return false;
  if (destination != source) SlotBackground(destination)->Assign(Background_Get(source));
  return true;
}
