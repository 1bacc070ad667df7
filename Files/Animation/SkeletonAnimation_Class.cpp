/*
 * Loads Spine skeletons, poses them by frame number, draws them and tests them for collision.
 * CSkeletonSprite holds the atlas, the JSON reader and the skeleton data; each CSkeletonInstance
 * borrows that data and adds its own skeleton, animation state, mixes, bounds and sprite
 * attachments. Loading runs through the runtime's hooks, where g_Pending tells the texture hook
 * whether the page image lies in memory or in a file. Drawing goes through UpdatePose, which
 * advances the animation, places the root bone and refreshes world transforms and bounds;
 * DrawSlots then turns the slots into triangles. The collision tests read the bounds as last
 * refreshed, so the pose must be brought up to date before them.
 */
#include "Files/Animation/SkeletonAnimation_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Walk.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"

// While this is set, DrawFrame uses that instance's own skeleton state; when it is null, DrawFrame
// falls back to a temporary pose.
CInstance* g_SkeletonDrawInstance = nullptr;

namespace {

// The page image of the skeleton body being loaded, if any.
struct SPendingPage {
  // Points into the buffer given to the CSkeletonSprite constructor, so it is valid only while
  // that constructor runs. Null sends the texture hook to the file system.
  const uint8_t* png;
  uint32_t length;
  int32_t width, height;
} g_Pending;

// Moves the key on by the plain byte, modulo 256: key 100 and byte 10 give 511, kept as 255. Both
// directions must feed the same plain bytes, or the keys drift apart from the next byte on.
void ScrambleStep(uint8_t& key, uint8_t byte) { key = uint8_t(key * 5 + 1 + byte); }

// A file named by the game: from the save area when it is there, else from
// the game folder; never from a path outside them.
uint8_t* ReadMapped(const char* name, int32_t* size) {
  // The buffer passes to the caller, who releases it with MEM_FREE.
  return LoadSave_ReadFile(name, size);
}

}  // namespace

// Works in place, and each key depends on all the plain bytes before it, so a text can only be
// processed from its start and in one run.
void Skeleton_Scramble(uint8_t* text, uint32_t length) {
  uint8_t key = SKELETON_SCRAMBLE_SEED;
  for (uint32_t i = 0; i < length; ++i) {
    // Saved before the write, because the key step needs the plain byte and the next line
    // overwrites it.
    uint8_t plain = text[i];
    text[i] = uint8_t(plain ^ key);
    ScrambleStep(key, plain);
  }
}

// The inverse of Skeleton_Scramble. Running it twice over the same buffer does not restore the
// text, so it must be applied exactly once.
void Skeleton_Unscramble(uint8_t* text, uint32_t length) {
  uint8_t key = SKELETON_SCRAMBLE_SEED;
  for (uint32_t i = 0; i < length; ++i) {
    text[i] = uint8_t(text[i] ^ key);
    // text[i] is already plain here, which keeps the key in step with the one used for scrambling.
    ScrambleStep(key, text[i]);
  }
}

// --- Runtime hooks

namespace {
// A texture slot for a decoded page image. The device may pad the texture,
// so the page notes the part of it that the image fills.
void MakePageTexture(spAtlasPage* page, const uint32_t* pixels, int32_t w, int32_t h) {
  // The byte count is four per pixel. The product is taken in unsigned arithmetic.
  page->rendererObject = GR_Texture_CreateFromData(
      w, h, reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels)), uint32_t(w) * uint32_t(h) * 4);
  const STextureSlot* slot = GR_Texture_GetSlot(page->rendererObject);
  if (slot != nullptr && slot->texelWidth > 0 && slot->texelHeight > 0) {
    // An image 100 pixels wide in a texture padded to 128 has a texelWidth of 1/128 and so a
    // uScale of about 0.78. The cap at 1 keeps rounding from pushing coordinates past the
    // texture's edge.
    page->uScale = std::min(1.0f, float(w) * slot->texelWidth);
    page->vScale = std::min(1.0f, float(h) * slot->texelHeight);
  }
}
}  // namespace

// Called by the runtime while an atlas is being parsed, once a page has been read. If decoding
// fails, the page simply gets no texture and the atlas goes on loading.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
  int32_t w = 0, h = 0;
  if (g_Pending.png != nullptr) {
    uint32_t* pixels = LoadPNGFromMemory(g_Pending.png, g_Pending.length, &w, &h, 0);
    if (pixels != nullptr && w > 0 && h > 0) {
      MakePageTexture(page, pixels, w, h);
      // The page takes the size stored with the skeleton, not the decoded w and h; those serve
      // only to create the texture and its scale.
      page->width = g_Pending.width;
      page->height = g_Pending.height;
    }
    // Runs after the pixels have been handed to the texture, and also when decoding failed.
    ReleasePNGReader();
    return;
  }
  int32_t size = 0;
  uint8_t* bytes = ReadMapped(path, &size);
  if (bytes == nullptr) return;
  // An empty file skips the decoder and ends like a failed decode, with the buffer still released
  // below.
  uint32_t* pixels = size > 0 ? LoadPNGFromMemory(bytes, uint32_t(size), &w, &h, 0) : nullptr;
  if (pixels != nullptr && w > 0 && h > 0) {
    page->width = w;
    page->height = h;
    MakePageTexture(page, pixels, w, h);
  }
  ReleasePNGReader();
  MEM_FREE(bytes);
}

// The texture slot stays when a page goes. Pages made by CreateRegionAttachment borrow the slot of
// a sprite's texture, and Assign gives the same slot to a copy, so releasing it here would take
// the texture from its other users.
void _spAtlasPage_disposeTexture(spAtlasPage*) {}

// The runtime reads the skeleton's text files through the game's file-name
// mapping, so a script's name cannot reach outside the game and save folders.
char* _spUtil_readFile(const char* path, int32_t* length) {
  *length = 0;
  int32_t size = 0;
  uint8_t* bytes = ReadMapped(path, &size);
  if (bytes == nullptr) return nullptr;
  // A negative size is refused together with one above the limit, and the length reported to the
  // runtime stays 0. On success the runtime takes over the buffer.
  if (size < 0 || uint32_t(size) > SK_MAX_TEXT) {
    DebugConsole->Output("Skeleton file %s refused: larger than %u bytes\n", path, SK_MAX_TEXT);
    MEM_FREE(bytes);
    return nullptr;
  }
  *length = size;
  return reinterpret_cast<char*>(bytes);
}

// Without a current room the animation is timed at 30 frames per second.
int32_t Skeleton_FramesPerSecond() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed : 30; }

// Rounds to the nearest whole frame: at 30 frames per second, 1.5 seconds give 45 and 0.51 seconds
// give 15. A null or very short animation gives 0, so callers must check before dividing or taking
// a remainder by it.
int32_t Skeleton_FramesPerCycle(const spAnimation* animation) {
  float duration = animation != nullptr ? animation->duration : 0;
  return int32_t(float(Skeleton_FramesPerSecond()) * duration + 0.5f);
}

// --- CSkeletonSprite

CSkeletonSprite::CSkeletonSprite(uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, uint32_t pngLength,
                                 int32_t pageWidth, int32_t pageHeight)
    : json(nullptr), data(nullptr), atlas(nullptr) {
  // The buffer holds the JSON, the atlas text and the PNG back to back. Both texts are unscrambled
  // in place, so the caller's buffer must be writable and cannot be used for a second
  // construction; the PNG bytes are left as they are.
  uint8_t* atlasText = text + jsonLength;
  // Must be set before spAtlas_create, which calls the texture hook while it parses the pages.
  g_Pending = SPendingPage{atlasText + atlasLength, pngLength, pageWidth, pageHeight};
  // With no image in the buffer, the hook reads the page from the path named in the atlas instead.
  if (pngLength == 0) g_Pending.png = nullptr;
  Skeleton_Unscramble(text, jsonLength);
  Skeleton_Unscramble(atlasText, atlasLength);
  atlas = spAtlas_create(reinterpret_cast<const char*>(atlasText), int32_t(atlasLength), "", 0);
  // Cleared at once, so that the next atlas loaded from files does not pick up this image or a
  // pointer into a buffer that may be gone.
  g_Pending = SPendingPage{};
  // The reader resolves attachment names against the atlas, so the atlas has to exist first.
  json = spSkeletonJson_create(atlas);
  data = spSkeletonJson_readSkeletonData(json, reinterpret_cast<const char*>(text), int32_t(jsonLength));
  if (data == nullptr) DebugConsole->Output("Error: %s\n", json->error ? json->error : "");
}

// Splits the path into folder and bare name, then lets LoadFiles add the extensions:
// "a/b/hero.json" becomes "a/b/" and "hero", which leads to hero.atlas and hero.json in the same
// folder.
CSkeletonSprite::CSkeletonSprite(const char* path) : json(nullptr), data(nullptr), atlas(nullptr) {
  g_Pending = SPendingPage{};
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  // Paths may mix both separators; the later one ends the folder part.
  if (back != nullptr && (slash == nullptr || back > slash)) slash = back;
  size_t folderLength = slash ? size_t(slash - path + 1) : 0;
  const char* base = path + folderLength;
  // Searched only after the last separator, so the dot in "v1.2/hero" is not taken for an
  // extension.
  const char* dot = strrchr(base, '.');
  size_t nameLength = dot ? size_t(dot - base) : strlen(base);
  char folder[1024], name[1024];
  // Both parts need room for a terminator, hence the test for equality too. A longer path leaves
  // json, data and atlas null, as if nothing had been loaded.
  if (folderLength >= sizeof folder || nameLength >= sizeof name) return;
  memcpy(folder, path, folderLength);
  folder[folderLength] = 0;
  memcpy(name, base, nameLength);
  name[nameLength] = 0;
  LoadFiles(name, folder);
}

bool CSkeletonSprite::LoadFiles(const char* name, const char* folder) {
  // Large enough for a folder and a name of 1023 characters each, the longest extension and the
  // terminator: 1023 + 1023 + 6 + 1 = 2053.
  char path[2100];
  snprintf(path, sizeof path, "%s%s.atlas", folder, name);
  atlas = spAtlas_createFromFile(path, 0);
  if (atlas == nullptr) {
    DebugConsole->Output("Error: %s\n", "Unable to read the atlas file");
    return false;
  }
  if (atlas->regions != nullptr)
    DebugConsole->Output("First region name: %s, x: %d, y: %d\n", atlas->regions->name, atlas->regions->x,
                         atlas->regions->y);
  if (atlas->pages != nullptr)
    DebugConsole->Output("First page name: %s, size: %d, %d\n", atlas->pages->name, atlas->pages->width,
                         atlas->pages->height);
  json = spSkeletonJson_create(atlas);
  snprintf(path, sizeof path, "%s%s.json", folder, name);
  data = spSkeletonJson_readSkeletonDataFile(json, path);
  if (data == nullptr) {
    DebugConsole->Output("Error: %s\n", json->error ? json->error : "");
    // The atlas and the reader stay allocated after a failure and are released by the destructor.
    return false;
  }
  DebugConsole->Output("Default skin name: %s\n", data->defaultSkin ? data->defaultSkin->name : "(none)");
  return true;
}

// Releases in the reverse order of creation, since the data's attachments were built from the
// atlas. Instances hold a bare pointer to data, so none may be used after this.
CSkeletonSprite::~CSkeletonSprite() {
  if (data) spSkeletonData_dispose(data);
  if (json) spSkeletonJson_dispose(json);
  if (atlas) spAtlas_dispose(atlas);
}

// Appends the names in data order without clearing the list first. An unknown list or a skeleton
// that failed to load leaves everything unchanged.
void CSkeletonSprite::ListAnimations(int32_t listId) const {
  CDS_List* list = DsList_Get(listId);
  if (list == nullptr || data == nullptr) return;
  for (int32_t i = 0; i < data->animationCount; ++i) {
    ScriptValue v;
    Value_SetString(&v, data->animations[i].name);
    list->Add(&v);
    Value_Free(&v);
  }
}

void CSkeletonSprite::ListSkins(int32_t listId) const {
  CDS_List* list = DsList_Get(listId);
  if (list == nullptr || data == nullptr) return;
  for (int32_t i = 0; i < data->skinCount; ++i) {
    ScriptValue v;
    Value_SetString(&v, data->skins[i]->name);
    list->Add(&v);
    Value_Free(&v);
  }
}

// Creates one new map per slot and puts only its id in the list. Nothing here destroys those maps,
// so they outlive the call and belong to whoever receives the list. The attachment named is that
// of the setup pose, not of any instance.
void CSkeletonSprite::ListSlots(int32_t listId) const {
  CDS_List* list = DsList_Get(listId);
  if (list == nullptr || data == nullptr) return;
  for (int32_t i = 0; i < data->slotCount; ++i) {
    const spSlotData& s = data->slots[i];
    const char* att = s.attachmentName ? s.attachmentName : "(none)";
    // The count is of entries, each written as key, number and string; the number is a filler
    // because all three values are text.
    int32_t map = DsMap_CreateFromArgs(3, "name", 0.0, s.name, "bone", 0.0, data->bones[s.bone].name, "attachment",
                                       0.0, att);
    ScriptValue v;
    Value_SetReal(&v, map);
    list->Add(&v);
  }
}

namespace {

// Draws the quad of a region attachment as two triangles. w receives the four corners as x, y
// pairs, already placed in the room.
void DrawRegion(const spSkeleton* s, const spSlot* slot, uint32_t argb) {
  const spRegionAttachment* region = reinterpret_cast<const spRegionAttachment*>(slot->attachment);
  float w[8];
  spRegionAttachment_computeWorldVertices(region, s->x, s->y, slot->bone, w);
  SVertexTextured* v = static_cast<SVertexTextured*>(
      GR_D3D_BeginPrimitive(4, GR_Texture_Get(region->rendererObject), GR_FVF_TEXTURED, 6));
  if (v == nullptr) return;
  // Corners 1 and 3 appear in both triangles, as they are the ends of the shared diagonal.
  static const int kCorners[6] = {1, 2, 3, 3, 0, 1};  // triangles (2, 3, 4) and (4, 1, 2)
  for (int k = 0; k < 6; ++k) {
    int c = kCorners[k];
    // Positions and texture coordinates share the same layout: corner 2 reads elements 4 and 5 of
    // both arrays.
    v[k] = SVertexTextured{w[2 * c], w[2 * c + 1], g_GR_Depth, argb, region->uvs[2 * c], region->uvs[2 * c + 1]};
  }
}

// One vertex per triangle index of a mesh or weighted mesh; the indices were
// checked against the vertex count when read.
void DrawMesh(const spSkeleton* s, const spSlot* slot, uint32_t argb) {
  // The attachment type must be tested before the cast; the two mesh structures differ, but both
  // carry the same surface with uvs, triangles and texture.
  const bool weighted = slot->attachment->type == SP_ATTACHMENT_SKINNED_MESH;
  const spMeshSurface& m = weighted ? reinterpret_cast<const spSkinnedMeshAttachment*>(slot->attachment)->surface
                                    : reinterpret_cast<const spMeshAttachment*>(slot->attachment)->surface;
  // uvsCount counts floats, two per vertex, and the world positions need just as many.
  float* world = static_cast<float*>(MEM_ALLOC(sizeof(float) * size_t(m.uvsCount)));
  if (weighted) {
    spSkinnedMeshAttachment_computeWorldVertices(
        reinterpret_cast<const spSkinnedMeshAttachment*>(slot->attachment), s->x, s->y, slot, world);
  } else {
    spMeshAttachment_computeWorldVertices(reinterpret_cast<const spMeshAttachment*>(slot->attachment), s->x, s->y,
                                          slot, world);
  }
  SVertexTextured* v = static_cast<SVertexTextured*>(
      GR_D3D_BeginPrimitive(4, GR_Texture_Get(m.rendererObject), GR_FVF_TEXTURED, m.trianglesCount));
  // A missing vertex buffer skips the loop rather than returning, so that world is still freed.
  for (int32_t k = 0; v != nullptr && k < m.trianglesCount; ++k) {
    // Turns a vertex number into a float offset: vertex 5 has its x at 10 and its y at 11.
    int32_t i = m.triangles[k] * 2;
    v[k] = SVertexTextured{world[i], world[i + 1], g_GR_Depth, argb, m.uvs[i], m.uvs[i + 1]};
  }
  MEM_FREE(world);
}

}  // namespace

// Multiplies the skeleton's tint, the slot's tint and the caller's colour and alpha for every
// slot, so an animation that fades a slot still works under a tinted draw.
void CSkeletonSprite::DrawSlots(const spSkeleton* s, uint32_t colour, float alpha) {
  // The colour holds red in its low byte, while the vertices want it above green and blue:
  // 0x0080FF means full red, about half green and no blue.
  float cr = float(colour & 0xFF) / 255.0f, cg = float((colour >> 8) & 0xFF) / 255.0f,
        cb = float((colour >> 16) & 0xFF) / 255.0f;
  for (int32_t i = 0; i < s->data->slotCount; ++i) {
    // drawOrder, not the slot array, decides what lies on top, since an animation may reorder
    // slots.
    const spSlot* slot = s->drawOrder[i];
    if (slot->attachment == nullptr) continue;
    // Each product should lie between 0 and 1, as only the low eight bits are kept. Fractions are
    // cut: 0.5 * 1 * 0.5 * 255 is 63.75 and gives 63.
    uint32_t a = uint32_t(int32_t(s->a * slot->a * alpha * 255.0f)) & 0xFF;
    uint32_t r = uint32_t(int32_t(s->r * slot->r * cr * 255.0f)) & 0xFF;
    uint32_t g = uint32_t(int32_t(s->g * slot->g * cg * 255.0f)) & 0xFF;
    uint32_t b = uint32_t(int32_t(s->b * slot->b * cb * 255.0f)) & 0xFF;
    uint32_t argb = a << 24 | r << 16 | g << 8 | b;
    switch (slot->attachment->type) {
      case SP_ATTACHMENT_REGION: DrawRegion(s, slot, argb); break;
      case SP_ATTACHMENT_MESH:
      case SP_ATTACHMENT_SKINNED_MESH: DrawMesh(s, slot, argb); break;
      // Other kinds, such as bounding boxes, have no picture.
      default: break;
    }
  }
}

// Outlines the box around all polygons first, then every polygon edge by edge.
void CSkeletonSprite::DrawBounds(const spSkeletonBounds* b) {
  if (b == nullptr) return;
  GR_DrawLine(b->minX, b->minY, b->minX, b->maxY);
  GR_DrawLine(b->minX, b->maxY, b->maxX, b->maxY);
  GR_DrawLine(b->maxX, b->maxY, b->maxX, b->minY);
  GR_DrawLine(b->maxX, b->minY, b->minX, b->minY);
  for (int32_t i = 0; i < b->count; ++i) {
    const spPolygon& p = b->polygons[i];
    for (int32_t k = 0; k + 1 < p.count; k += 2) {
      // The vertices are a flat x, y array and count is the number of floats. For a triangle,
      // count is 6 and k takes 0, 2 and 4; at 4 the next index returns to 0 and closes the
      // outline.
      int32_t n = (k + 2 < p.count) ? k + 2 : 0;
      GR_DrawLine(p.vertices[k], p.vertices[k + 1], p.vertices[n], p.vertices[n + 1]);
    }
  }
}

// Poses a throwaway instance from scratch and draws it, so nothing carries over between calls and
// no game instance is touched. The temporary is freed on every return path by its destructor.
void CSkeletonSprite::DrawPosed(const char* animation, const char* skin, bool byTime, float frameOrTime, float x,
                                float y, float xs, float ys, float angle, uint32_t colour, float alpha,
                                bool boundsOnly) {
  if (!IsValid()) return;
  spBone_setYDown(true);
  CSkeletonInstance temp;
  temp.Init(data);
  if (temp.skeleton == nullptr) return;
  const spAnimation* a = spSkeletonData_findAnimation(data, animation);
  // A name that is not found falls back to the first animation instead of drawing nothing.
  if (a == nullptr && data->animationCount > 0) a = &data->animations[0];
  if (a != nullptr) {
    temp.animation = a;
    // The pose starts at frame 0, so UpdatePose advances by the whole requested frame.
    temp.lastFrame = 0;
    spAnimationState_setAnimation(temp.state, 0, a, true);
  }
  spSkin* sk = boundsOnly ? nullptr : spSkeletonData_findSkin(data, skin);
  // Bounds are always taken from the default skin; an unknown skin name ends up here as well.
  if (sk == nullptr) sk = data->defaultSkin;
  if (sk != nullptr) spSkeleton_setSkin(temp.skeleton, sk);
  // Has to follow the choice of skin, because the slots look up their setup attachments in it.
  spSkeleton_setSlotsToSetupPose(temp.skeleton);
  int32_t frame = int32_t(frameOrTime);
  if (byTime) {
    // Without an animation, or with one of no length, the time poses frame 0.
    float duration = a ? a->duration : 0;
    int32_t n = Skeleton_FramesPerCycle(a);
    // Converts seconds to the nearest frame: with 45 frames in 1.5 seconds, a time of 0.5 gives
    // frame 15. Times past the end are wrapped later by UpdatePose.
    frame = duration > 0 ? int32_t(float(n) * (frameOrTime / duration) + 0.5f) : 0;
  }
  temp.UpdatePose(frame, x, y, xs, ys, angle, nullptr);
  if (boundsOnly) DrawBounds(temp.bounds);
  else DrawSlots(temp.skeleton, colour, alpha);
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xs,
                           float ys, float angle, uint32_t colour, float alpha) {
  // The frame travels as a float, which is exact up to 16777216.
  DrawPosed(animation, skin, false, float(frame), x, y, xs, ys, angle, colour, alpha, false);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xs,
                               float ys, float angle, uint32_t colour, float alpha) {
  DrawPosed(animation, skin, true, time, x, y, xs, ys, angle, colour, alpha, false);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xs, float ys,
                                    float angle) {
  // Colour and alpha are placeholders: with the last argument true, only lines are drawn.
  DrawPosed(animation, nullptr, false, float(frame), x, y, xs, ys, angle, 0, 1, true);
}

// Draws the current instance with its own tracks, skin and attachments when it uses this sprite's
// data; otherwise it poses a temporary one.
void CSkeletonSprite::DrawFrame(int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
                                float alpha) {
  CInstance* inst = g_SkeletonDrawInstance;
  CSkeletonInstance* si = inst ? inst->GetSkeletonInstance() : nullptr;
  // Another skeleton sprite drawn while the instance draws takes the plain path.
  if (si != nullptr && si->skeleton != nullptr && si->data == data) {
    spBone_setYDown(true);
    si->UpdatePose(frame, x, y, xs, ys, angle, inst);
    // UpdatePose may run an event that replaces the skeleton and frees si, so only the pointer is
    // compared here and si is not read until it is known to be current.
    if (inst->skeleton != si) return;
    DrawSlots(si->skeleton, colour, alpha);
    if (si->drawCollision) DrawBounds(si->bounds);
    return;
  }
  Draw(nullptr, nullptr, frame, x, y, xs, ys, angle, colour, alpha);
}

// --- CSkeletonInstance

namespace {
// Does nothing, so events raised by the runtime's animation state have no effect.
void StateListener(spAnimationState*, int32_t) {}
}  // namespace

// Starts with every pointer null, which is what the methods test to tell an empty instance from a
// posed one.
CSkeletonInstance::CSkeletonInstance()
    : lastFrame(0), drawCollision(false), rootScaleX(1), rootScaleY(1), spriteAttachmentCount(0),
      spriteAttachments(nullptr), spriteAtlases(nullptr), skeleton(nullptr), bounds(nullptr), animation(nullptr),
      state(nullptr), mixData(nullptr), data(nullptr) {}

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite) : CSkeletonInstance() {
  if (sprite != nullptr) Init(sprite->data);
}

CSkeletonInstance::~CSkeletonInstance() { Free(); }

// Expects an empty instance, since it overwrites the pointers without releasing them; Assign calls
// Free first. The data is borrowed, not owned.
void CSkeletonInstance::Init(spSkeletonData* d) {
  data = d;
  skeleton = spSkeleton_create(d);
  if (skeleton == nullptr) return;
  // Taken now, because UpdatePose later overwrites the root bone's scale and needs the original as
  // its factor.
  rootScaleX = skeleton->bones[0].scaleX;
  rootScaleY = skeleton->bones[0].scaleY;
  mixData = spAnimationStateData_create(d);
  state = mixData ? spAnimationState_create(mixData) : nullptr;
  // Leaves a skeleton without state or bounds, so both must be checked separately from skeleton.
  if (state == nullptr) return;
  state->rendererObject = this;
  state->listener = StateListener;
  if (d->animationCount > 0) {
    animation = &d->animations[0];
    lastFrame = 0;
    spAnimationState_setAnimation(state, 0, animation, true);
  }
  if (d->defaultSkin != nullptr) spSkeleton_setSkinByName(skeleton, d->defaultSkin->name);
  spSkeleton_setSlotsToSetupPose(skeleton);
  bounds = spSkeletonBounds_create();
  // The room's y axis points down for every skeleton, and collisions may ask
  // for the bounds before the first draw poses it.
  spBone_setYDown(true);
  spSkeleton_updateWorldTransform(skeleton);
  // The polygons are computed from the bones' world transforms, so this must come after they are
  // updated.
  spSkeletonBounds_update(bounds, skeleton, true);
}

// Returns the instance to an empty state that Init can fill again. Sprite attachments go after the
// skeleton, whose slots may still point at them. data keeps its old value, so test skeleton to
// learn whether a pose exists.
void CSkeletonInstance::Free() {
  spAnimationState_dispose(state);
  spAnimationStateData_dispose(mixData);
  spSkeletonBounds_dispose(bounds);
  spSkeleton_dispose(skeleton);
  state = nullptr;
  mixData = nullptr;
  bounds = nullptr;
  skeleton = nullptr;
  for (int32_t i = 0; i < spriteAttachmentCount; ++i) {
    // The two arrays run in parallel: entry i of one belongs to entry i of the other, and the pair
    // is released together.
    spAtlas_dispose(spriteAtlases[i]);
    spAttachment_dispose(spriteAttachments[i]);
  }
  if (spriteAttachments) MEM_FREE(spriteAttachments);
  if (spriteAtlases) MEM_FREE(spriteAtlases);
  spriteAttachments = nullptr;
  spriteAtlases = nullptr;
  spriteAttachmentCount = 0;
}

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationExt(name, 0); }

// Track 0 is the main animation, whose length drives the frame count in UpdatePose; other tracks
// are layered on top. An unknown name leaves the track as it was, and every animation set here
// loops.
void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
  if (state == nullptr) return;
  const spAnimation* a;
  if (name == nullptr) {
    // A null name means the first animation, and only track 0 accepts it.
    if (track != 0 || data->animationCount == 0) return;
    a = &data->animations[0];
  } else {
    a = spSkeletonData_findAnimation(data, name);
    if (a == nullptr) return;
  }
  if (track == 0) {
    animation = a;
    // The new animation starts from its beginning, so the next UpdatePose must count its advance
    // from frame 0.
    lastFrame = 0;
  }
  spAnimationState_setAnimation(state, track, a, true);
}

const char* CSkeletonInstance::GetAnimation(int32_t track) const {
  spTrackEntry* e = spAnimationState_getCurrent(state, track);
  return e && e->animation ? e->animation->name : "";
}

// The result is in seconds. An unknown name gives a console warning and 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const spAnimation* a = spSkeletonData_findAnimation(data, name);
  if (a == nullptr) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  if (state != nullptr && track >= 0 && track < state->tracksCount) spAnimationState_clearTrack(state, track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  spAnimationStateData_setMixByName(mixData, from, to, duration);
}

// Null selects the default skin; if there is none, the current skin stays.
void CSkeletonInstance::SetSkin(const char* name) {
  if (skeleton == nullptr) return;
  if (name == nullptr) name = data->defaultSkin ? data->defaultSkin->name : nullptr;
  if (name != nullptr) spSkeleton_setSkinByName(skeleton, name);
  // Also undoes any attachments chosen earlier with SetAttachment.
  spSkeleton_setSlotsToSetupPose(skeleton);
}

const char* CSkeletonInstance::GetSkin() const {
  return skeleton && skeleton->skin && skeleton->skin->name ? skeleton->skin->name : "";
}

// A null name empties the slot. An unknown name changes nothing. Skins are searched before sprite
// attachments, so a sprite attachment sharing a skin attachment's name is not reached.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name) {
  spSlot* slot = spSkeleton_findSlot(skeleton, slotName);
  if (slot == nullptr) return;
  if (name == nullptr) {
    spSlot_setAttachment(slot, nullptr);
    return;
  }
  // Skins store attachments by slot index and name together.
  int32_t index = spSkeleton_findSlotIndex(skeleton, slotName);
  // The current skin first, so that a name several skins share keeps this skin's attachment.
  spAttachment* found = spSkin_getAttachment(skeleton->skin, index, name);
  for (int32_t i = 0; i < data->skinCount && found == nullptr; ++i)
    found = spSkin_getAttachment(data->skins[i], index, name);
  for (int32_t i = 0; i < spriteAttachmentCount && found == nullptr; ++i)
    if (strcmp(spriteAttachments[i]->name, name) == 0) found = spriteAttachments[i];
  if (found != nullptr) spSlot_setAttachment(slot, found);
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const {
  spSlot* slot = spSkeleton_findSlot(skeleton, slotName);
  return slot && slot->attachment ? slot->attachment->name : "";
}

// Takes ownership of both pointers; Free releases them. The arrays grow by one element per call,
// and the new ones are filled before the old are freed.
void CSkeletonInstance::AddSpriteAttachment(spAttachment* attachment, spAtlas* atlas) {
  int32_t n = spriteAttachmentCount + 1;
  spAttachment** a = static_cast<spAttachment**>(MEM_ALLOC(sizeof(spAttachment*) * size_t(n)));
  spAtlas** t = static_cast<spAtlas**>(MEM_ALLOC(sizeof(spAtlas*) * size_t(n)));
  for (int32_t i = 0; i < spriteAttachmentCount; ++i) {
    a[i] = spriteAttachments[i];
    t[i] = spriteAtlases[i];
  }
  a[n - 1] = attachment;
  t[n - 1] = atlas;
  if (spriteAttachments) MEM_FREE(spriteAttachments);
  if (spriteAtlases) MEM_FREE(spriteAtlases);
  spriteAttachments = a;
  spriteAtlases = t;
  spriteAttachmentCount = n;
}

// Wraps part of an existing texture in a private atlas of one page and one region, because the
// runtime's loader finds regions by name in an atlas.
void CSkeletonInstance::CreateRegionAttachment(const char* name, const char* pageName, int32_t slot,
                                               int32_t pageWidth, int32_t pageHeight, float u, float v, float u2,
                                               float v2, float width, float height, float x, float y, float xs,
                                               float ys, float rotation) {
  spAtlas* atlas = static_cast<spAtlas*>(MEM_ALLOC(sizeof(spAtlas)));
  spAtlasPage* page = spAtlasPage_create(pageName);
  // The texture slot travels from the page to the attachment, where DrawRegion uses it to fetch
  // the texture.
  page->rendererObject = slot;
  page->width = pageWidth;
  page->height = pageHeight;
  spAtlasRegion* region = spAtlasRegion_create();
  region->name = static_cast<char*>(MEM_ALLOC(strlen(name) + 1));
  // The region needs its own copy, as the caller's string may not last as long as the atlas.
  strcpy(region->name, name);
  region->page = page;
  region->u = u;
  region->v = v;
  region->u2 = u2;
  region->v2 = v2;
  region->width = region->originalWidth = int32_t(width);
  region->height = region->originalHeight = int32_t(height);
  atlas->pages = page;
  atlas->regions = region;
  spAttachment* att = spAtlasAttachmentLoader_newRegion(atlas, name, name);
  spRegionAttachment* r = reinterpret_cast<spRegionAttachment*>(att);
  r->width = width;
  r->height = height;
  r->x = x;
  r->y = y;
  r->scaleX = xs;
  r->scaleY = ys;
  r->rotation = rotation;
  // Computes the corner offsets from size, position, scale and rotation, so it must follow all the
  // assignments above.
  spRegionAttachment_updateOffset(r);
  AddSpriteAttachment(att, atlas);
}

void CSkeletonInstance::CreateAttachment(const char* name, int32_t spriteIndex, int32_t frame, float x, float y,
                                         float xs, float ys, float rotation) {
  CSprite* sprite = Sprite_Get(spriteIndex);
  if (sprite == nullptr || name == nullptr || skeleton == nullptr) return;
  if (sprite->pageEntries == nullptr || sprite->frameCount <= 0) {
    DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite->name ? sprite->name : "");
    return;
  }
  // Frames past the last wrap round: with 3 frames, frame 7 takes entry 1.
  const TPAGE_ENTRY* e = sprite->pageEntries[frame % sprite->frameCount];
  if (e == nullptr) return;
  int32_t slot = e->Get(TPAGE_ENTRY::PAGE);
  const STextureSlot* ts = GR_Texture_GetSlot(slot);
  if (ts == nullptr) return;
  float tw = ts->texelWidth, th = ts->texelHeight;
  // Converts texels to texture coordinates: on a page 256 wide, an entry at X 64 with W 32 spans
  // 0.25 to 0.375.
  float u = e->Get(TPAGE_ENTRY::X) * tw, v = e->Get(TPAGE_ENTRY::Y) * th;
  float u2 = (e->Get(TPAGE_ENTRY::X) + e->Get(TPAGE_ENTRY::W)) * tw;
  float v2 = (e->Get(TPAGE_ENTRY::Y) + e->Get(TPAGE_ENTRY::H)) * th;
  CreateRegionAttachment(name, sprite->name ? sprite->name : "", slot, ts->width, ts->height, u, v, u2, v2,
                         float(sprite->width), float(sprite->height), x, y, xs, ys, rotation);
}

// Reports the bone's setup values, which all instances of the skeleton share; GetBoneState reports
// this instance's current ones.
bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapId) const {
  spBone* bone = spSkeleton_findBone(skeleton, boneName);
  CDS_Map* map = DsMap_Get(mapId);
  if (bone == nullptr || map == nullptr) return false;
  const spBoneData* d = bone->data;
  map->AddNamed("length", d->length);
  map->AddNamed("x", d->x);
  map->AddNamed("y", d->y);
  map->AddNamed("angle", d->rotation);
  map->AddNamed("xscale", d->scaleX);
  map->AddNamed("yscale", d->scaleY);
  // A root bone has no parent: its "parent" is the empty string.
  map->AddNamed("parent", 0, bone->parent ? bone->parent->data->name : "");
  return true;
}

namespace {
// Leaves *out untouched when the key is missing or its value is not a number, so a script can pass
// a map with only the fields it wants to change.
void ReadReal(CDS_Map* map, const char* key, float* out) {
  ScriptValue k;
  Value_SetString(&k, key);
  DsMapEntry* e = map->Find(&k);
  Value_Free(&k);
  if (e == nullptr) return;
  switch (e->value.Kind()) {
    case VALUE_REAL: *out = float(e->value.real); break;
    case VALUE_INT32: *out = float(e->value.i32); break;
    case VALUE_INT64: *out = float(e->value.i64); break;
    default: break;
  }
}
}  // namespace

bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapId) {
  spBone* bone = spSkeleton_findBone(skeleton, boneName);
  CDS_Map* map = DsMap_Get(mapId);
  if (bone == nullptr || map == nullptr) return false;
  // The setup data belongs to the sprite, so this change reaches every instance built on it, not
  // just this one.
  spBoneData* d = const_cast<spBoneData*>(bone->data);
  ReadReal(map, "length", &d->length);
  ReadReal(map, "x", &d->x);
  ReadReal(map, "y", &d->y);
  ReadReal(map, "angle", &d->rotation);
  ReadReal(map, "xscale", &d->scaleX);
  ReadReal(map, "yscale", &d->scaleY);
  return true;
}

// The world values are those of the last world transform update; local values set since then do
// not show in them yet.
bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapId) const {
  spBone* bone = spSkeleton_findBone(skeleton, boneName);
  CDS_Map* map = DsMap_Get(mapId);
  if (bone == nullptr || map == nullptr) return false;
  map->AddNamed("x", bone->x);
  map->AddNamed("y", bone->y);
  map->AddNamed("angle", bone->rotation);
  map->AddNamed("xscale", bone->scaleX);
  map->AddNamed("yscale", bone->scaleY);
  map->AddNamed("worldX", bone->worldX);
  map->AddNamed("worldY", bone->worldY);
  map->AddNamed("worldAngle", bone->worldRotation);
  map->AddNamed("worldScaleX", bone->worldScaleX);
  map->AddNamed("worldScaleY", bone->worldScaleY);
  map->AddNamed("parent", 0, bone->parent ? bone->parent->data->name : "");
  return true;
}

// Only local values are read, since world values are derived from them. Changes made in the event
// that UpdatePose runs come after the animation is applied and before the world transforms, so
// they show in that same draw.
bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapId) {
  spBone* bone = spSkeleton_findBone(skeleton, boneName);
  CDS_Map* map = DsMap_Get(mapId);
  if (bone == nullptr || map == nullptr) return false;
  ReadReal(map, "x", &bone->x);
  ReadReal(map, "y", &bone->y);
  ReadReal(map, "angle", &bone->rotation);
  ReadReal(map, "xscale", &bone->scaleX);
  ReadReal(map, "yscale", &bone->scaleY);
  return true;
}

// Brings the pose to the given frame and placement. With an instance it also runs that instance's
// event between animation and world transforms, and this object may be deleted by the time the
// event returns. Without one, no script code runs.
void CSkeletonInstance::UpdatePose(int32_t frame, float x, float y, float xs, float ys, float angle,
                                   CInstance* instance) {
  if (skeleton == nullptr) return;
  // The sign is split off into the flip flags and the root keeps a positive scale: xs of -2 on a
  // root scale of 0.5 gives a scale of 1 with flipX set.
  float sx = std::fabs(xs * rootScaleX), sy = std::fabs(rootScaleY * ys);
  spBone& root = skeleton->bones[0];
  bool changed = frame != lastFrame || skeleton->x != x || skeleton->y != y || root.scaleX != sx ||
                 root.scaleY != sy || root.rotation != angle;
  if (changed) {
    float duration = animation ? animation->duration : 0;
    int32_t n = Skeleton_FramesPerCycle(animation);
    if (n > 0 && state != nullptr) {
      int32_t a = frame % n, b = lastFrame % n;
      // Time only runs forward, so a smaller position means the loop has restarted. With 45
      // frames, going from 40 to 50 gives a = 5 and b = 40; a becomes 50 and the state advances by
      // 10/45 of the duration.
      if (b > a) a += n;
      spAnimationState_update(state, float(a - b) / float(n) * duration);
      spAnimationState_apply(state, skeleton);
    }
    lastFrame = frame;
    skeleton->x = x;
    skeleton->y = y;
    skeleton->flipX = xs * rootScaleX < 0;
    skeleton->flipY = rootScaleY * ys < 0;
    root.scaleX = sx;
    root.scaleY = sy;
    root.rotation = angle;
  }
  // Nothing moved and no event can alter the bones, so the last transforms and bounds still hold.
  if (!changed && instance == nullptr) return;
  if (instance != nullptr) {
    // A second event in the instance's draw: not for one its Draw event destroyed or deactivated.
    if (Walk_Eligible(instance, Run_StageCounter)) PerformEvent_Instance(instance, instance, 7, 58);
    // The event may have given the instance another sprite, and this state is then gone.
    if (instance->skeleton != this) return;
  }
  // Follows the event, so that bones the script has just moved are included in both the drawing
  // and the bounds.
  spSkeleton_updateWorldTransform(skeleton);
  spSkeletonBounds_update(bounds, skeleton, true);
}

// Returns false and leaves out untouched when there are no polygons. Passing no instance to
// UpdatePose keeps a collision check from running events.
bool CSkeletonInstance::GetBoundingBox(int32_t frame, float x, float y, float xs, float ys, float angle,
                                       SSkeletonBox* out) {
  if (bounds == nullptr || bounds->count == 0) return false;
  UpdatePose(frame, x, y, xs, ys, angle, nullptr);
  // Adds a half before cutting, so 10.6 becomes 11.
  out->left = int32_t(bounds->minX + 0.5f);
  out->top = int32_t(bounds->minY + 0.5f);
  out->right = int32_t(bounds->maxX + 0.5f);
  out->bottom = int32_t(bounds->maxY + 0.5f);
  return true;
}

bool CSkeletonInstance::CollisionPoint(float px, float py) const {
  return spSkeletonBounds_containsPoint(bounds, px, py);
}

bool CSkeletonInstance::CollisionLine(float x1, float y1, float x2, float y2) const {
  return spSkeletonBounds_intersectsSegment(bounds, x1, y1, x2, y2);
}

// Tries a diagonal and then the four sides against the polygons before looking for containment.
bool CSkeletonInstance::CollisionRectangle(float x1, float y1, float x2, float y2) const {
  if (CollisionLine(x1, y1, x2, y2) || CollisionLine(x1, y1, x2, y1) || CollisionLine(x2, y1, x2, y2) ||
      CollisionLine(x2, y2, x1, y2) || CollisionLine(x1, y2, x1, y1))
    return true;
  // No edge crosses: the rectangle lies wholly inside a polygon, or a polygon
  // wholly inside the rectangle; either overlaps, as for the other shapes.
  if (bounds == nullptr) return false;
  // As no side crosses a polygon, one corner inside means the whole rectangle is inside.
  if (CollisionPoint(x1, y1)) return true;
  // The corners may arrive in any order.
  float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  for (int32_t i = 0; i < bounds->count; ++i) {
    const spPolygon& p = bounds->polygons[i];
    // For the same reason a polygon's first vertex stands for all of it.
    if (p.count >= 2 && p.vertices[0] >= left && p.vertices[0] <= right && p.vertices[1] >= top &&
        p.vertices[1] <= bottom)
      return true;
  }
  return false;
}

// Tests each edge of the other skeleton's polygons against this one's, so both poses must be up to
// date and in room coordinates.
bool CSkeletonInstance::CollisionSkeleton(const CSkeletonInstance* other) const {
  if (other == nullptr || other->bounds == nullptr) return false;
  for (int32_t i = 0; i < other->bounds->count; ++i) {
    const spPolygon& p = other->bounds->polygons[i];
    for (int32_t k = 0; k + 1 < p.count; k += 2) {
      int32_t n = (k + 2 < p.count) ? k + 2 : 0;
      if (CollisionLine(p.vertices[k], p.vertices[k + 1], p.vertices[n], p.vertices[n + 1])) return true;
    }
  }
  return false;
}

// Visits every whole pixel in the overlap of the two boxes, maps it back into the sprite's image
// and accepts it if the sprite is solid there and a polygon contains it. Without a mask, the full
// image rectangle counts as solid.
bool CSkeletonInstance::CollisionSprite(const CSprite* sprite, const SSkeletonBox& box, int32_t frame, float x,
                                        float y, float xs, float ys, float angle) const {
  if (sprite == nullptr || sprite->frameCount <= 0 || bounds == nullptr || bounds->count == 0) return false;
  if (xs == 0 || ys == 0) return false;
  const uint8_t* mask = nullptr;
  if (sprite->hasMasks && sprite->maskCount > 0) {
    int32_t f = frame % sprite->maskCount;
    // The remainder of a negative frame is negative: with 4 masks, frame -1 becomes 3.
    if (f < 0) f += sprite->maskCount;
    mask = sprite->masks[f].bytes;
    // The mask has one byte per pixel and is indexed up to width * height - 1, so a shorter one is
    // rejected before the loop.
    if (sprite->masks[f].size < sprite->width * sprite->height) return false;
  }
  // Intersects the two boxes; if they do not meet, the upper limit falls below the lower one and
  // the loops do not run.
  int32_t i0 = int32_t(std::max(bounds->minX, float(box.left))), i1 = int32_t(std::min(bounds->maxX, float(box.right)));
  int32_t j0 = int32_t(std::max(bounds->minY, float(box.top))), j1 = int32_t(std::min(bounds->maxY, float(box.bottom)));
  float r = angle * 0.017453292f;
  float c = std::cos(r), sn = std::sin(r);
  for (int32_t j = j0; j <= j1; ++j) {
    for (int32_t i = i0; i <= i1; ++i) {
      float dx = float(i) - x, dy = float(j) - y;
      // Undoes position, rotation, scale and origin in turn. Unrotated, with x 100, xs 2 and an
      // origin of 8, room pixel 110 gives 10 / 2 + 8 = 13.
      int32_t u = int32_t((c * dx - sn * dy) / xs + float(sprite->xOrigin));
      int32_t v = int32_t((sn * dx + c * dy) / ys + float(sprite->yOrigin));
      if (u < 0 || u >= sprite->width || v < 0 || v >= sprite->height) continue;
      if (mask != nullptr && mask[v * sprite->width + u] == 0) continue;
      if (spSkeletonBounds_containsPoint(bounds, float(i), float(j))) return true;
    }
  }
  return false;
}

bool CSkeletonInstance::CollisionEllipse(const SSkeletonBox& e, float x, float y, float xs, float ys,
                                         float angle) const {
  if (bounds == nullptr || bounds->count == 0 || skeleton == nullptr) return false;
  // The sum is taken in 64 bits so that large coordinates cannot overflow. A box from 10 to 30
  // gives a centre of 20 and a radius of 10.
  int32_t cx = int32_t((int64_t(e.left) + e.right) / 2), cy = int32_t((int64_t(e.top) + e.bottom) / 2);
  int32_t rx = int32_t((int64_t(e.right) - e.left) / 2), ry = int32_t((int64_t(e.bottom) - e.top) / 2);
  // A flat ellipse covers no pixel and would divide by zero below.
  if (rx == 0 || ry == 0) return false;
  float W = bounds->maxX - bounds->minX, H = bounds->maxY - bounds->minY;
  // The skeleton's origin measured from the corner of its bounds, used to shift pixels into a
  // frame where the bounds start at 0.
  float ox = skeleton->x - bounds->minX, oy = skeleton->y - bounds->minY;
  bool plain = xs == 1 && ys == 1 && std::fabs(angle) < 0.0001f;
  float r = -angle * 3.14159265f / 180.0f;
  float c = std::cos(r), sn = std::sin(r);
  int32_t i0 = int32_t(std::max(bounds->minX, float(e.left))), i1 = int32_t(std::min(bounds->maxX, float(e.right)));
  int32_t j0 = int32_t(std::max(bounds->minY, float(e.top))), j1 = int32_t(std::min(bounds->maxY, float(e.bottom)));
  for (int32_t j = j0; j <= j1; ++j) {
    for (int32_t i = i0; i <= i1; ++i) {
      // Scales the offset by the radii, so the ellipse becomes a unit circle: a pixel 6 from the
      // centre with radius 10 gives 0.6.
      double ex = double(i - cx) / rx, ey = double(j - cy) / ry;
      if (ex * ex + ey * ey > 1.0) continue;
      float lx, ly;
      if (plain) {
        lx = float(i - int32_t(x - ox - 0.5f));
        ly = float(j - int32_t(y - oy - 0.5f));
      } else {
        if (xs == 0 || ys == 0) return false;
        lx = std::floor((sn * (float(j) - y) + c * (float(i) - x)) / xs + ox);
        ly = std::floor((c * (float(j) - y) - sn * (float(i) - x)) / ys + oy);
      }
      if (lx < 0 || lx >= W || ly < 0 || ly >= H) continue;
      if (spSkeletonBounds_containsPoint(bounds, float(i), float(j))) return true;
    }
  }
  return false;
}

// Rebuilds the other's setup by name instead of copying pointers, so each instance owns what it
// frees. other must be a different object, since Free runs first.
void CSkeletonInstance::Assign(const CSkeletonInstance* other) {
  Free();
  if (other == nullptr || other->data == nullptr || other->skeleton == nullptr) return;
  Init(other->data);
  if (skeleton == nullptr || state == nullptr) return;
  for (int32_t t = 0; other->state && t < other->state->tracksCount; ++t) {
    spTrackEntry* e = other->state->tracks[t];
    // Restarts each track from its beginning; the UpdatePose at the end moves them on to the
    // other's frame.
    if (e && e->animation) SetAnimationExt(e->animation->name, t);
  }
  if (other->skeleton->skin != nullptr) {
    const char* n = other->skeleton->skin->name;
    spSkeleton_setSkinByName(skeleton, n && *n ? n : (data->defaultSkin ? data->defaultSkin->name : nullptr));
  }
  // Must precede the attachment loop below, which would otherwise be undone.
  spSkeleton_setSlotsToSetupPose(skeleton);
  for (int32_t i = 0; i < other->spriteAttachmentCount; ++i) {
    const spRegionAttachment* r = reinterpret_cast<const spRegionAttachment*>(other->spriteAttachments[i]);
    const spAtlasPage* page = other->spriteAtlases[i]->pages;
    // Corner 1 holds u and v and corner 3 holds u2 and v2, so the pairs at 2 and 6 recover the
    // original rectangle. These attachments must exist before the slots are set, as SetAttachment
    // finds them by name.
    CreateRegionAttachment(r->super.name, page->name, page->rendererObject, page->width, page->height, r->uvs[2],
                           r->uvs[3], r->uvs[6], r->uvs[7], r->width, r->height, r->x, r->y, r->scaleX, r->scaleY,
                           r->rotation);
  }
  for (int32_t i = 0; i < data->slotCount; ++i) {
    const spAttachment* a = other->skeleton->slots[i].attachment;
    if (a != nullptr) SetAttachment(data->slots[i].name, a->name);
  }
  for (int32_t i = 0; other->mixData && i < other->mixData->count; ++i) {
    const spMix& m = other->mixData->mixes[i];
    spAnimationStateData_setMixByName(mixData, m.from->name, m.to->name, m.duration);
  }
  drawCollision = other->drawCollision;
  // A differing x makes UpdatePose see a change: with the other at 120, this one starts at -120
  // and is then moved to 120, even if the frame is the same.
  skeleton->x = -other->skeleton->x;
  const spBone& root = other->skeleton->bones[0];
  UpdatePose(other->lastFrame, other->skeleton->x, other->skeleton->y, root.scaleX, root.scaleY, root.rotation,
             nullptr);
}
