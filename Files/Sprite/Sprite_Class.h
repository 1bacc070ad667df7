// One sprite: frames of one size, an origin, a bounding box and radius, the
// collision masks and the flags it was made with. Frames draw from asset-file
// page entries, or from frame bitmaps with their own texture slots and the
// page entries the sprite builds for them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;
constexpr int32_t SPRITE_SKELETON_FRAMES = 2147483647;

struct TPAGE_ENTRY;
class CBitmap32;
class CSkeletonSprite;
struct SVectorData;
struct SVectorItem;
struct SVectorPlacement;
struct SMatrix;
class TBitmap;
struct SBitmapRect;

struct SSpriteMask {
  int32_t size;
  uint8_t* bytes;  // width x height, 1 solid, 0 clear
};

struct SCollisionBox {
  int32_t left, top, right, bottom;  // inclusive
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Releases what the sprite owns and restores the defaults.
  void Free();
  // Fills the sprite from the SPRT entry at `offset` of the file image. False,
  // with a log line, when the entry or anything it names lies outside it.
  bool LoadFromChunk(const uint8_t* base, uint32_t length, uint32_t offset);
  // The skeleton body of a kind-2 entry (JSON, atlas and page image); false
  // when it does not fit in `room` bytes or holds no usable skeleton.
  bool LoadSkeleton(uint8_t* body, uint32_t room);
  // A ".json" skeleton file beside its ".atlas"; sets kind 2 on success.
  bool LoadSkeletonFile(const char* path);

  // Vector sprites (kind 1). The body is checked against its size; a body
  // that does not fit is refused with a log line.
  bool LoadVector(const uint8_t* body, uint32_t size, int32_t xo, int32_t yo);
  // A ".zrs" file (save area first, then the game folder); sets kind 1 on success.
  bool LoadVectorFile(const char* path, int32_t xo, int32_t yo);
  void DecodeVectorBitmap(SVectorItem* item, int32_t format, int32_t w, int32_t h, const uint8_t* blocks, uint32_t l1,
                          uint32_t l2, uint32_t l3, const uint8_t* tables, uint32_t tableSize);
  void FreeVectorData();
  // Masks from run-length blocks: each byte is (b & 0x7F) + 1 pixels of value b >> 7.
  void SetMasksFromRuns(const uint8_t* const* runs, const uint32_t* lengths, int32_t count);
  void DrawVectorFrame(int32_t frame, float xo, float yo, float x, float y, float xs, float ys, float angle,
                       uint32_t colour, float alpha);
  void DrawVectorPlacement(const SVectorPlacement& placement, const SMatrix& frameMatrix, const SMatrix& gradientNorm,
                           const int32_t inner[4], const int32_t outer[4], bool antiAlias);
  void DrawVectorTiled(int32_t frame, float x, float y, float xs, float ys, float areaLeft, float areaTop,
                       float areaWidth, float areaHeight, uint32_t colour, float alpha);

  // Moves box edges that lie outside the frame onto its border.
  void ClampBoxToFrame();
  // The box of a vector sprite: its vector bounds, truncated.
  void BoxFromVectorBounds();
  // Largest distance from the origin to a frame corner, rounded up.
  void ComputeBoundingRadius();
  // Vector sprites: largest distance from the origin to a box corner, truncated.
  void ComputeVectorRadius();
  // A new origin, with the radius that culls draws measured from it.
  void SetOrigin(int32_t xo, int32_t yo);
  void ComputeBoundingBox();
  void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetBoundingBoxMode(int32_t mode);
  void SetPrecise(bool flag);

  // Textures: slots for frame bitmaps, and the local page entries over them.
  void InitTexture();
  void InitLocalTPE();
  // Drops the page-entry list, freeing the entries the sprite owns.
  void FreePageEntries();
  void FreeTextures();
  // A whole frame number (rounded by the caller) as an integer frame: past 32
  // bits it is taken modulo the frame count, not wrapped to another frame.
  int32_t FrameNumber(double whole) const;
  // The frame's texture handle: the page entry, a slot number, or -1.
  int64_t GetTexture(int32_t frame) const;
  bool DrawsFromAssetEntries() const { return pageEntries != nullptr && !localEntries; }
  // False when a frame with a bitmap got no texture (none could be made).
  bool FramesTextured() const;
  // Appends a frame bitmap (taken over) and grows the frame count; for sprites
  // made in code and tests.
  void AddFrameBitmap(CBitmap32* bitmap);

  // Run-time creation (names and indices stay with the sprite table).
  // A copy of frame `frame`'s bitmap for saving, or null.
  TBitmap* GetFrameBitmap(int32_t frame) const;
  // A new rectangle (MEM_FREE) of the frame's drawn part; (0, 0, 0, 0) for a
  // frame outside the sprite or without an image (skeleton sprites).
  SBitmapRect* GetFrameBounds(int32_t frame) const;
  // Reads the named file (save area first, then the game folder) and decodes it.
  bool LoadFromFile(const char* name, int32_t n, bool precise, bool transparent, bool smooth, bool preload,
                    int32_t xo, int32_t yo, bool keepAlpha);
  bool LoadFromPNG(const uint8_t* data, uint32_t size, int32_t n, bool precise, bool transparent, bool smooth,
                   int32_t xo, int32_t yo, bool keepAlpha);
  bool LoadFromJPEG(const uint8_t* data, uint32_t size, int32_t n, bool precise, bool transparent, bool smooth,
                    int32_t xo, int32_t yo, bool keepAlpha);
  bool LoadFromGIF(const uint8_t* data, uint32_t size, int32_t n, bool precise, bool transparent, bool smooth,
                   int32_t xo, int32_t yo, bool keepAlpha);
  // Pixels are 0xAARRGGBB words; the image is cut into n frames side by side.
  bool LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t n, bool precise, bool transparent,
                      bool smooth, int32_t xo, int32_t yo, bool keepAlpha);
  void CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t xo,
                        int32_t yo, bool keepAlpha);
  // False (nothing changed) when the sprite has frames but no frame bitmaps.
  bool AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha);
  // The cheap half of a frame add: see framesAppendable.
  bool AppendFrame(CBitmap32* frame);
  void Assign(const CSprite* source);
  bool ReadBackFrames();
  void Merge(const CSprite* source);
  void SetAlphaFromSprite(const CSprite* source);

  // Masks.
  void FreeMasks();
  void CreateMask(const SSpriteMask* shared, SSpriteMask* target, const CBitmap32* frame, int32_t kind,
                  uint32_t tolerance) const;
  void CreateCollisionMasks(bool separate, int32_t boxMode, const SCollisionBox& box, int32_t kind,
                            uint32_t tolerance);
  void CreatePreciseMasks();

  // Precise tests against an instance placed at (x, y) with `box` as its
  // bounding box in room pixels.
  bool CollisionPoint(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys, float angle,
                      int32_t px, int32_t py) const;
  bool CollisionRectangle(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys,
                          float angle, const SCollisionBox& rect) const;
  bool CollisionEllipse(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys,
                        float angle, const SCollisionBox& rect) const;
  bool CollisionLine(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys, float angle,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  bool CollisionSprite(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys, float angle,
                       const CSprite* other, int32_t otherFrame, const SCollisionBox& otherBox, int32_t ox,
                       int32_t oy, float oxs, float oys, float oangle) const;

  // Drawing (colours are 0x00BBGGRR, angles in degrees).
  void Draw(int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
  void DrawSimple(int32_t frame, float x, float y);
  void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha);
  void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  int32_t bboxMode;  // 0 automatic, 1 full image, 2 manual
  int32_t bboxLeft, bboxTop, bboxRight, bboxBottom;  // inclusive
  int32_t frameCount;
  int32_t width, height;
  int32_t xOrigin, yOrigin;
  int32_t boundingRadius;
  bool precise;
  bool hasMasks;
  bool transparent;
  bool smooth;
  bool preload;
  bool localEntries;
  int32_t localEntryCount;
  int32_t maskCount;
  SSpriteMask* masks;
  int32_t bitmapCount;
  CBitmap32** bitmaps;
  // Textures, page entries, box and masks are those of the frame bitmaps as a
  // frame add left them: the next add only appends the new frame's. Cleared
  // with the masks (a collision mask, a new precise flag, Free).
  bool framesAppendable;
  int32_t textureCount;
  int32_t* textures;
  TPAGE_ENTRY** pageEntries;
  CSkeletonSprite* skeleton;  // kind 2: skeleton data and atlas (owned)
  SVectorData* vector;  // kind 1: items and frames (owned)
  const char* name;  // owned by the sprite table
  int32_t index;
  int32_t kind;
  bool vectorFromAsset;

 private:
  int32_t ReduceFrame(int32_t frame) const;
  int32_t MaskIndex(int32_t frame) const;
  bool Solid(int32_t maskIndex, int64_t col, int64_t row) const;
  bool MapSolid(int32_t maskIndex, bool fast, float xs, float ys, float angle, int32_t x, int32_t y, int32_t i,
                int32_t j) const;
  bool AreaHasSolid(int32_t maskIndex, int32_t x, int32_t y, float xs, float ys, float angle, int32_t left,
                    int32_t top, int32_t right, int32_t bottom, const SCollisionBox* ellipse) const;
  bool Culled(float x, float y, float rx, float ry) const;
  void DrawError() const;
};

