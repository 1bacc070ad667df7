/*
 * Keeps the table that maps indices to sprites and owns both the sprites and their name blocks.
 * Sprites come from the SPRT chunk at load time, or at run time from files, downloads and copies,
 * and each is stamped with its own index. A web name gives an index at once; Sprite_AddCompletion
 * fills that sprite later, looking it up again by index because it may have been deleted
 * meanwhile. Changes to an image or its size end by marking the room's instances dirty, so that
 * their boxes follow.
 */
#include "Files/Sprite/Sprite_Main.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/IO/LoadSave.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Networking/Network_Http.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Support/DS_Map.h"
#include "Platform/MemoryManager.h"
#include "Platform/PagedSlots.h"

namespace {
// The sprite holds its table name (the table's block). Deleted indices are
// never handed out again; the table's pages go once all their indices are
// deleted, so a game making and deleting sprites holds what its live ones need.
CPagedSlots<CSprite> g_Sprites;

// The sprite and the name block the table gave it.
void DeleteSprite(int32_t i) {
  CSprite* s = g_Sprites.Get(i);
  if (s == nullptr) return;
  // The slot is emptied before the memory goes, so no lookup can return a sprite that is being
  // destroyed.
  g_Sprites.Set(i, nullptr);
  MEM_FREE(const_cast<char*>(s->name));
  delete s;
}
void DropSkeletonStates(int32_t sprite);
}  // namespace

// Counts slots, not live sprites: deleted and empty entries are included, so loops up to this
// number must expect null.
int32_t Sprite_Count() { return g_Sprites.Count(); }

bool Sprite_Exists(int32_t index) { return g_Sprites.Get(index) != nullptr; }

CSprite* Sprite_Get(int32_t index) { return g_Sprites.Get(index); }

// The pointer belongs to the table or is a literal, so callers must not free it or keep it past
// the sprite's deletion.
const char* Sprite_GetName(int32_t index) {
  const CSprite* s = g_Sprites.Get(index);
  return s == nullptr || s->name == nullptr ? "<undefined>" : s->name;
}

// A linear, case-sensitive scan; when two sprites share a name, the lowest index wins.
int32_t Sprite_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Sprites.Count(); ++i) {
    const CSprite* s = g_Sprites.Get(i);
    if (s != nullptr && s->name != nullptr && strcmp(s->name, name) == 0) return i;
  }
  return -1;
}

int32_t Sprite_CreateEmpty() {
  int32_t i = g_Sprites.Append();
  char buf[32];
  // Index 7 becomes "__newsprite7". The longest result, 11 letters plus a signed 32-bit number,
  // fits the 32 bytes.
  snprintf(buf, sizeof buf, "__newsprite%d", i);
  CSprite* s = new CSprite();
  s->name = String_Dup(buf);
  s->index = i;
  g_Sprites.Set(i, s);
  return i;
}

// The order matters: instances let go of the skeleton data first, then the sprite frees its
// contents, and only then do the object and its name go.
bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  DropSkeletonStates(index);
  g_Sprites.Get(index)->Free();
  DeleteSprite(index);
  return true;
}

namespace {
// Takes back the entry just made when filling it failed; its index is handed
// out again by the next addition.
void DropLast() {
  // Assumes that the entry to undo is the last one, so it must run before anything else is
  // appended.
  int32_t i = g_Sprites.Count() - 1;
  DeleteSprite(i);
  g_Sprites.Resize(i);
}

bool FileExists(const char* name) { return LoadSave_FileExists(name); }

bool EndsWithNoCase(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  // The length test comes first, or a text shorter than the tail would make the pointer start
  // before the text.
  return n >= m && strncasecmp(text + n - m, tail, m) == 0;
}

// Makes the sprite of an empty slot (a deleted index's has no name).
CSprite* SlotSprite(int32_t index) {
  // Callers check the range first. A sprite made here has neither name nor index until Stamp runs.
  if (g_Sprites.Get(index) == nullptr) g_Sprites.Set(index, new CSprite());
  return g_Sprites.Get(index);
}

// The slot must hold a sprite, as the pointer is used unchecked.
void Stamp(int32_t index) { g_Sprites.Get(index)->index = index; }
}  // namespace

namespace {
// What a download needs to fill the sprite once the data is in.
struct SSpriteDownload {
  // An index and not a pointer, since the sprite can be deleted while the download runs.
  int32_t index;
  int32_t frames;
  int32_t xOrigin, yOrigin;
  uint32_t flags;  // 1 precise, 2 transparent, 4 smooth, 8 preload
};

bool IsWebName(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }

void StartDownload(const char* url, int32_t index, int32_t n, bool precise, bool transparent, bool smooth,
                   bool preload, int32_t xo, int32_t yo) {
  // The block travels with the request as its user data and is released by Sprite_AddCleanup, not
  // by the completion.
  auto* options = static_cast<SSpriteDownload*>(MEM_ALLOC(sizeof(SSpriteDownload)));
  options->index = index;
  options->frames = n;
  options->xOrigin = xo;
  options->yOrigin = yo;
  options->flags = (precise ? 1u : 0u) | (transparent ? 2u : 0u) | (smooth ? 4u : 0u) | (preload ? 8u : 0u);
  HttpGet(url, Sprite_AddCompletion, Sprite_AddCleanup, options);
}
}  // namespace

// Builds the result map before looking at the outcome, so the event fires with a map for failed
// downloads too.
int32_t Sprite_AddCompletion(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* o = static_cast<const SSpriteDownload*>(userData);
  const char* url = request->url ? request->url : "";
  int32_t size = request->data != nullptr ? request->dataLength : 0;
  *outMap = DsMap_CreateFromArgs(4, "filename", 0.0, url, "id", double(o ? o->index : -1), nullptr, "http_status",
                                 double(request->httpStatus), nullptr, "status", size > 0 ? 0.0 : -1.0, nullptr);
  // A 404 reply with a body reports status 0 and http_status 404, yet leaves the sprite as it was.
  if (o == nullptr || request->httpStatus != 200 || size <= 0 || !Sprite_Exists(o->index)) return SPRITE_IMAGE_LOADED;
  CSprite* sprite = g_Sprites.Get(o->index);
  const uint8_t* d = request->data;
  uint32_t n = uint32_t(size);
  bool precise = o->flags & 1, transparent = o->flags & 2, smooth = o->flags & 4;
  bool ok = false;
  // The format is judged from the data itself, so the ending of the URL does not matter. An
  // unknown format leaves ok false and is logged like a failed decode.
  switch (Image_Sniff(d, n)) {
    case IMAGE_FORMAT_JPEG:
      ok = sprite->LoadFromJPEG(d, n, o->frames, precise, transparent, smooth, o->xOrigin, o->yOrigin, !transparent);
      break;
    case IMAGE_FORMAT_GIF:
      ok = sprite->LoadFromGIF(d, n, o->frames, precise, transparent, smooth, o->xOrigin, o->yOrigin, !transparent);
      break;
    case IMAGE_FORMAT_PNG:
      ok = sprite->LoadFromPNG(d, n, o->frames, precise, transparent, smooth, o->xOrigin, o->yOrigin, !transparent);
      break;
    default: break;
  }
  if (ok) {
    Stamp(o->index);
    Sprite_MarkInstancesDirty(o->index);
  } else {
    DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
  }
  return SPRITE_IMAGE_LOADED;
}

void Sprite_AddCleanup(HTTP_REQ_CONTEXT* request) {
  MEM_FREE(request->userData);
  request->userData = nullptr;
}

// Returns -1 for a local file that fails and leaves the table as long as before. A web name always
// gets an index, even if the download later fails.
int32_t Sprite_Add(const char* name, int32_t n, bool precise, bool transparent, bool smooth, bool preload, int32_t xo,
                   int32_t yo) {
  if (name == nullptr) return -1;
  if (IsWebName(name)) {
    int32_t index = Sprite_CreateEmpty();
    StartDownload(name, index, n, precise, transparent, smooth, preload, xo, yo);
    return index;
  }
  if (!FileExists(name)) return -1;
  int32_t index = Sprite_CreateEmpty();
  // Vector files take only the origin; the frame count and the image flags apply to bitmap files
  // alone.
  bool ok = EndsWithNoCase(name, ".zrs")
                ? g_Sprites.Get(index)->LoadVectorFile(name, xo, yo)
                : g_Sprites.Get(index)->LoadFromFile(name, n, precise, transparent, smooth, preload, xo, yo, !transparent);
  if (!ok) {
    DropLast();
    return -1;
  }
  Stamp(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t n, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xo, int32_t yo) {
  // An empty slot inside the table is accepted and gets a new sprite, but an index past the end is
  // not.
  if (index < 0 || index >= g_Sprites.Count() || name == nullptr) return false;
  if (IsWebName(name)) {
    SlotSprite(index);
    Stamp(index);
    // The image arrives with the Image Loaded event.
    StartDownload(name, index, n, precise, transparent, smooth, preload, xo, yo);
    // False here means that the sprite is not replaced yet, not that the request was refused.
    return false;
  }
  if (!FileExists(name)) return false;
  // Must come before the load, which replaces the data that the skeleton states borrow.
  DropSkeletonStates(index);
  bool ok = SlotSprite(index)->LoadFromFile(name, n, precise, transparent, smooth, preload, xo, yo, !transparent);
  Stamp(index);
  // The instances showing it take the new box.
  Sprite_MarkInstancesDirty(index);
  return ok;
}

int32_t Sprite_Duplicate(int32_t index) {
  if (!Sprite_Exists(index)) return -1;
  int32_t copy = Sprite_CreateEmpty();
  CSprite* s = g_Sprites.Get(copy);
  s->Assign(g_Sprites.Get(index));
  // A copy without bitmaps of its own tries to read its frames back. If that fails it keeps the
  // entries it got from Assign, and FramesTextured below decides whether it can draw.
  if (s->bitmapCount == 0 && s->ReadBackFrames()) {
    // The copy now owns its frames: drop the shared asset-file entries.
    s->FreePageEntries();
    s->InitTexture();
    s->InitLocalTPE();
  }
  // No texture for a frame (every slot a page entry can name is taken): the
  // copy would draw nothing, so there is none.
  if (!s->FramesTextured()) {
    DropLast();
    return -1;
  }
  Stamp(copy);
  return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (!Sprite_Exists(source) || destination < 0 || destination >= g_Sprites.Count()) return false;
  // Copying a sprite onto itself counts as done and skips Assign, which would otherwise have the
  // same object as source and target.
  if (destination == source) return true;
  SlotSprite(destination)->Assign(g_Sprites.Get(source));
  Stamp(destination);
  Sprite_MarkInstancesDirty(destination);
  return true;
}

void Sprite_MarkInstancesDirty(int32_t sprite) {
  if (Run_CurrentRoom == nullptr) return;
  // Instances take their box from their mask when they have one.
  for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->next)
    if (i->sprite_index == sprite || i->mask_index == sprite) i->MarkBoxDirty();
  // Deactivated instances are marked as well, so they do not come back with an outdated box.
  for (CInstance* i = Run_CurrentRoom->deactivated.first; i != nullptr; i = i->next)
    if (i->sprite_index == sprite || i->mask_index == sprite) i->MarkBoxDirty();
}

namespace {
// Skeleton states borrow the sprite's skeleton data: they go before the data
// does, and the next use makes them again from the new data.
void DropSkeletonStates(int32_t sprite) {
  if (Run_CurrentRoom == nullptr) return;
  for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->next)
    if (i->sprite_index == sprite) i->DropSkeleton();
  for (CInstance* i = Run_CurrentRoom->deactivated.first; i != nullptr; i = i->next)
    if (i->sprite_index == sprite) i->DropSkeleton();
}
}  // namespace

void Sprite_DeleteAll() {
  for (int32_t i = 0; i < g_Sprites.Count(); ++i) DeleteSprite(i);
  g_Sprites.Clear();
}

STARTUP_CODE void Sprite_Init() {
  Sprite_DeleteAll();
}

STARTUP_CODE void Sprite_Free() {
  // Textures are released while the sprites still exist to name them; Sprite_Init then deletes the
  // sprites.
  for (int32_t i = 0; i < g_Sprites.Count(); ++i)
    if (CSprite* s = g_Sprites.Get(i)) s->FreeTextures();
  Sprite_Init();
}

void Sprite_Shutdown() {}

bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength) {
  if (length < 4) {
    DebugConsole->Output("SPRT chunk refused: too short\n");
    return false;
  }
  uint32_t count = Form_ReadU32(payload);
  // Dividing the length avoids the overflow that multiplying count by 4 could cause. A 12-byte
  // chunk allows (12 - 4) / 4 = 2 entries. The old table is untouched until this passes.
  if (count > (length - 4) / 4) {
    DebugConsole->Output("SPRT chunk refused: %u entries do not fit in %u bytes\n", count, length);
    return false;
  }
  Sprite_Init();
  g_Sprites.Resize(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    // An empty slot stays null but keeps its place, so later sprites retain their indices.
    if (off == 0) continue;
    CSprite* sprite = new CSprite();
    // A refused entry stops the load; sprites already stored stay in the table until the next
    // reset.
    if (!sprite->LoadFromChunk(base, baseLength, off)) {
      delete sprite;
      return false;
    }
    // The entry's first word is the offset of the name. It is read only once LoadFromChunk has
    // accepted the entry, and a bad name offset gives an empty name instead of a refusal.
    const char* text = FormCheck_TextAt(base, baseLength, Form_ReadU32(base + off));
    if (text == nullptr) text = "";
    sprite->name = String_Dup(text);
    sprite->index = int32_t(i);
    g_Sprites.Set(int32_t(i), sprite);
  }
  return true;
}

STARTUP_CODE void Sprite_InitTextures() {
  for (int32_t i = 0; i < g_Sprites.Count(); ++i) {
    CSprite* s = g_Sprites.Get(i);
    if (s == nullptr) continue;
    // Textures come first and local page entries second, the same order Sprite_Duplicate uses.
    s->InitTexture();
    s->InitLocalTPE();
  }
}

namespace {
// Adapts the loader signature, which carries no length for the base, by taking that from
// Form_State.
bool LoadSPRT(const uint8_t* payload, uint32_t length, uint8_t* base) {
  return Sprite_Load(payload, length, base, Form_State().length);
}
}  // namespace

STARTUP_CODE void Sprite_InstallLoader() {
  Chunk_SetLoader("SPRT", LoadSPRT);
  Chunk_SetReset(eReset_Sprite, Sprite_Init);
}
