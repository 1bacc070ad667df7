// Skeletal-animation sprites: the skeleton data and atlas a sprite holds
// (CSkeletonSprite) and the posed skeleton, animation state and bounds each
// instance of such a sprite gets (CSkeletonInstance).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Animation/Skeleton_Runtime.h"
#include "Platform/MemoryManager.h"

class CInstance;
class CSkeletonInstance;
class CSprite;

// The running key of the skeleton body's two texts: it starts from the seed
// for each text and changes after every byte. Exposed for the asset writer.
constexpr uint8_t SKELETON_SCRAMBLE_SEED = 0x5A;
void Skeleton_Scramble(uint8_t* text, uint32_t length);
void Skeleton_Unscramble(uint8_t* text, uint32_t length);

class CSkeletonSprite {
 public:
  // From a skeleton body: JSON text, then atlas text, then the page PNG, all
  // in one writable block (the texts are unscrambled in place).
  CSkeletonSprite(uint8_t* json, uint32_t jsonLength, uint32_t atlasLength, uint32_t pngLength, int32_t pageWidth,
                  int32_t pageHeight);
  // From a ".json" file beside its ".atlas".
  explicit CSkeletonSprite(const char* path);
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  bool LoadFiles(const char* name, const char* folder);
  bool IsValid() const { return json != nullptr && data != nullptr && atlas != nullptr; }

  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListSlots(int32_t list) const;

  void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xs, float ys, float angle,
            uint32_t colour, float alpha);
  void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xs, float ys,
                float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xs, float ys, float angle);
  void DrawFrame(int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);

  static void DrawSlots(const spSkeleton* skeleton, uint32_t colour, float alpha);
  static void DrawBounds(const spSkeletonBounds* bounds);

  spSkeletonJson* json;
  spSkeletonData* data;
  spAtlas* atlas;

 private:
  void DrawPosed(const char* animation, const char* skin, bool byTime, float frameOrTime, float x, float y, float xs,
                 float ys, float angle, uint32_t colour, float alpha, bool boundsOnly);
};

struct SSkeletonBox {
  int32_t left, top, right, bottom;
};

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(CSkeletonSprite* sprite);
  // An empty record, for Assign.
  CSkeletonInstance();
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  void Init(spSkeletonData* data);
  void Free();
  void Assign(const CSkeletonInstance* other);

  void SetAnimation(const char* name);
  void SetAnimationExt(const char* name, int32_t track);
  const char* GetAnimation(int32_t track) const;
  float GetAnimationDuration(const char* name) const;
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  void SetSkin(const char* name);
  const char* GetSkin() const;
  void SetAttachment(const char* slot, const char* name);
  const char* GetAttachment(const char* slot) const;
  void CreateAttachment(const char* name, int32_t sprite, int32_t frame, float x, float y, float xs, float ys,
                        float rotation);
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);

  void UpdatePose(int32_t frame, float x, float y, float xs, float ys, float angle, CInstance* instance);
  bool GetBoundingBox(int32_t frame, float x, float y, float xs, float ys, float angle, SSkeletonBox* out);
  bool CollisionPoint(float px, float py) const;
  bool CollisionLine(float x1, float y1, float x2, float y2) const;
  bool CollisionRectangle(float x1, float y1, float x2, float y2) const;
  bool CollisionSkeleton(const CSkeletonInstance* other) const;
  // Against another sprite's frame placed at (x, y) with its box; pixels of
  // its mask (or every pixel without masks) inside the polygons collide.
  bool CollisionSprite(const CSprite* sprite, const SSkeletonBox& box, int32_t frame, float x, float y, float xs,
                       float ys, float angle) const;
  // Against the ellipse inscribed in the box; (x, y), scales and angle are
  // this skeleton's placement.
  bool CollisionEllipse(const SSkeletonBox& ellipse, float x, float y, float xs, float ys, float angle) const;

  int32_t lastFrame;
  bool drawCollision;
  float rootScaleX, rootScaleY;
  int32_t spriteAttachmentCount;
  spAttachment** spriteAttachments;
  spAtlas** spriteAtlases;
  spSkeleton* skeleton;
  spSkeletonBounds* bounds;
  const spAnimation* animation;
  spAnimationState* state;
  spAnimationStateData* mixData;
  spSkeletonData* data;

 private:
  void AddSpriteAttachment(spAttachment* attachment, spAtlas* atlas);
  void CreateRegionAttachment(const char* name, const char* pageName, int32_t slot, int32_t pageWidth,
                              int32_t pageHeight, float u, float v, float u2, float v2, float width, float height,
                              float x, float y, float xs, float ys, float rotation);
};

// The room speed that turns an animation's seconds into frames (30 without a room).
int32_t Skeleton_FramesPerSecond();
// Frames in one cycle of the animation at that speed; 0 without one.
int32_t Skeleton_FramesPerCycle(const spAnimation* animation);
// The instance whose drawing is in progress (room drawing and draw_self set it).
extern CInstance* g_SkeletonDrawInstance;

// Marks an instance's own drawing, so its skeleton sprite draws the
// instance's pose; the previous mark comes back at the end of the scope.
class CSkeletonDrawScope {
 public:
  explicit CSkeletonDrawScope(CInstance* instance) : previous_(g_SkeletonDrawInstance) {
    g_SkeletonDrawInstance = instance;
  }
  ~CSkeletonDrawScope() { g_SkeletonDrawInstance = previous_; }
  CSkeletonDrawScope(const CSkeletonDrawScope&) = delete;
  CSkeletonDrawScope& operator=(const CSkeletonDrawScope&) = delete;

 private:
  CInstance* previous_;
};
