// The skeleton runtime: texture atlases and skeleton data read from their
// text forms (atlas text and skeleton JSON), posed skeletons, animation state
// with tracks and mixes, region and bounding-box attachments, and the bounds
// built from bounding boxes. Both texts come from outside the engine, so
// every count is capped and every name that joins two records is checked.
#pragma once
#include <cstdint>

// Caps on what one skeleton or atlas may hold.
constexpr int32_t SK_MAX_ITEMS = 4096;      // bones, slots, skins, animations, regions, pages
constexpr int32_t SK_MAX_KEYS = 65536;      // key frames of one timeline
constexpr int32_t SK_MAX_VERTICES = 4096;   // floats of one bounding box or mesh
constexpr int32_t SK_MAX_WEIGHTS = 8;      // bones that weigh on one mesh vertex
constexpr int32_t SK_JSON_DEPTH = 32;
constexpr uint32_t SK_MAX_TEXT = 64u << 20;

enum spAttachmentType { SP_ATTACHMENT_REGION = 0, SP_ATTACHMENT_BOUNDING_BOX = 1, SP_ATTACHMENT_MESH = 2,
                        SP_ATTACHMENT_SKINNED_MESH = 3 };

struct spAtlasPage {
  char* name;
  int32_t width, height;
  int32_t rendererObject;  // texture slot
  // The part of the texture the page's image fills (a device may pad it); 1 by default.
  float uScale, vScale;
  spAtlasPage* next;
};

struct spAtlasRegion {
  char* name;
  spAtlasPage* page;
  int32_t x, y, width, height;
  float u, v, u2, v2;
  float offsetX, offsetY;
  int32_t originalWidth, originalHeight;
  bool rotate;
  spAtlasRegion* next;
};

struct spAtlas {
  spAtlasPage* pages;
  spAtlasRegion* regions;
};

struct spAttachment {
  char* name;
  int32_t type;
};

struct spRegionAttachment {
  spAttachment super;
  float x, y, scaleX, scaleY, rotation, width, height;
  float r, g, b, a;
  int32_t rendererObject;  // texture slot of the region's page
  float regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionOriginalWidth, regionOriginalHeight;
  float offset[8];
  float uvs[8];
};

struct spBoundingBoxAttachment {
  spAttachment super;
  int32_t verticesCount;
  float* vertices;
};

// What meshes and weighted meshes share: triangles over an atlas region.
struct spMeshSurface {
  int32_t uvsCount;        // floats: two per vertex
  float* regionUVs;        // per vertex, 0..1 across the region
  float* uvs;              // per vertex, on the page
  int32_t trianglesCount;  // indices, three per triangle
  int32_t* triangles;
  float r, g, b, a;
  int32_t rendererObject;  // texture slot of the region's page
};

// A mesh whose vertices lie in the slot bone's space.
struct spMeshAttachment {
  spAttachment super;
  spMeshSurface surface;
  int32_t verticesCount;  // floats: x, y per vertex
  float* vertices;
};

// A mesh whose vertices are weighted over several bones. `bones` holds, per
// vertex, the bone count and then the bone indices; `weights` holds, per
// (vertex, bone) pair, x, y in that bone's space and the weight.
struct spSkinnedMeshAttachment {
  spAttachment super;
  spMeshSurface surface;
  int32_t bonesCount;
  int32_t* bones;
  int32_t weightsCount;
  float* weights;
};

struct spBoneData {
  char* name;
  int32_t parent;  // index, -1 for a root
  float length, x, y, rotation, scaleX, scaleY;
};

struct spSlotData {
  char* name;
  int32_t bone;
  char* attachmentName;
  float r, g, b, a;
};

struct spSkinEntry {
  int32_t slot;
  char* name;
  spAttachment* attachment;
};

struct spSkin {
  char* name;
  int32_t count, capacity;
  spSkinEntry* entries;
};

enum { SP_TIMELINE_ROTATE, SP_TIMELINE_TRANSLATE, SP_TIMELINE_SCALE, SP_TIMELINE_ATTACHMENT, SP_TIMELINE_COLOUR };

struct spTimeline {
  int32_t type;
  int32_t target;    // bone or slot index
  int32_t keyCount;
  int32_t stride;    // floats per key: time then values
  float* keys;
  uint8_t* stepped;  // per key: hold the value until the next key
  char** names;      // attachment keys (null entries clear the slot)
};

struct spAnimation {
  char* name;
  float duration;
  int32_t timelineCount;
  spTimeline* timelines;
};

struct spSkeletonData {
  int32_t boneCount, slotCount, skinCount, animationCount;
  spBoneData* bones;
  spSlotData* slots;
  spSkin** skins;
  spSkin* defaultSkin;
  spAnimation* animations;
};

struct spSkeletonJson {
  spAtlas* atlas;
  char* error;
};

struct spBone {
  const spBoneData* data;
  spBone* parent;
  float x, y, rotation, scaleX, scaleY;
  float a, b, c, d, worldX, worldY, worldRotation, worldScaleX, worldScaleY;
};

struct spSkeleton;
struct spSlot {
  const spSlotData* data;
  spBone* bone;
  spSkeleton* skeleton;
  float r, g, b, a;
  spAttachment* attachment;
};

struct spSkeleton {
  spSkeletonData* data;
  spBone* bones;
  spSlot* slots;
  spSlot** drawOrder;
  spSkin* skin;
  float r, g, b, a;
  float x, y;
  bool flipX, flipY;
};

struct spMix {
  const spAnimation* from;
  const spAnimation* to;
  float duration;
};

struct spAnimationStateData {
  spSkeletonData* skeletonData;
  int32_t count;
  spMix* mixes;
  float defaultMix;
};

struct spTrackEntry {
  const spAnimation* animation;
  const spAnimation* previous;
  float time, previousTime, mixTime, mixDuration;
  bool loop, previousLoop;
};

struct spAnimationState;
typedef void (*spAnimationStateListener)(spAnimationState* state, int32_t track);

struct spAnimationState {
  spAnimationStateData* data;
  int32_t tracksCount;
  spTrackEntry** tracks;
  void* rendererObject;
  spAnimationStateListener listener;
};

struct spPolygon {
  int32_t count;  // floats
  float* vertices;
};

struct spSkeletonBounds {
  int32_t count, capacity;
  spPolygon* polygons;
  float minX, minY, maxX, maxY;
};

// Atlas.
spAtlas* spAtlas_create(const char* text, int32_t length, const char* folder, int32_t rendererObject);
spAtlas* spAtlas_createFromFile(const char* path, int32_t rendererObject);
void spAtlas_dispose(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
spAtlasPage* spAtlasPage_create(const char* name);
spAtlasRegion* spAtlasRegion_create();
// Page hooks: the engine makes and drops page textures.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* page);
// Whole file into a tracked block; null when it cannot be read.
char* _spUtil_readFile(const char* path, int32_t* length);

// Skeleton data.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* json);
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text, int32_t length);
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* json, const char* path);
void spSkeletonData_dispose(spSkeletonData* data);
int32_t spSkeletonData_findBoneIndex(const spSkeletonData* data, const char* name);
int32_t spSkeletonData_findSlotIndex(const spSkeletonData* data, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name);

spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
// Takes the attachment over.
void spSkin_addAttachment(spSkin* skin, int32_t slot, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int32_t slot, const char* name);

spAttachment* spAttachment_create(int32_t type, const char* name);
void spAttachment_dispose(spAttachment* attachment);
// A region attachment over the named region of the atlas; null when the
// atlas lacks it.
spAttachment* spAtlasAttachmentLoader_newRegion(spAtlas* atlas, const char* name, const char* path);
void spRegionAttachment_setRegion(spRegionAttachment* self, const spAtlasRegion* region);
void spRegionAttachment_updateOffset(spRegionAttachment* self);
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, float x, float y, const spBone* bone,
                                             float* out);
void spBoundingBoxAttachment_computeWorldVertices(const spBoundingBoxAttachment* self, float x, float y,
                                                  const spBone* bone, float* out);
// Page UVs of a mesh from its region UVs and the region it was made over.
void spMeshAttachment_updateUVs(float* uvs, const float* regionUVs, int32_t count, const spAtlasRegion* region);
// `out` holds verticesCount floats (mesh) or uvsCount floats (skinned mesh).
void spMeshAttachment_computeWorldVertices(const spMeshAttachment* self, float x, float y, const spSlot* slot,
                                           float* out);
void spSkinnedMeshAttachment_computeWorldVertices(const spSkinnedMeshAttachment* self, float x, float y,
                                                  const spSlot* slot, float* out);

// Skeletons.
void spBone_setYDown(bool yDown);
bool spBone_isYDown();
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* skeleton);
void spSkeleton_updateWorldTransform(spSkeleton* skeleton);
void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton);
void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton);
spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name);
int32_t spSkeleton_findSlotIndex(const spSkeleton* skeleton, const char* name);
// An unknown name leaves the skin; null clears it. False for an unknown name.
bool spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name);
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int32_t slot, const char* name);
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);

// Animations and their state.
void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float time, bool loop, float alpha);
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* data);
void spAnimationStateData_setMixByName(spAnimationStateData* data, const char* from, const char* to, float duration);
float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to);
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* state);
void spAnimationState_update(spAnimationState* state, float delta);
void spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int32_t track, const spAnimation* animation,
                                            bool loop);
void spAnimationState_clearTrack(spAnimationState* state, int32_t track);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* state, int32_t track);

// Bounds of the bounding-box attachments in place on a posed skeleton.
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* bounds);
void spSkeletonBounds_update(spSkeletonBounds* bounds, const spSkeleton* skeleton, bool updateAabb);
bool spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y);
bool spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1, float x2, float y2);
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y);
bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2);
