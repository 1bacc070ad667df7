/*
 * Fills a sprite from a chunk entry, a skeleton file or bitmaps added in code, and derives its
 * box, radius, masks and textures. Frames come either from page entries that point into the file
 * image or from the sprite's own bitmaps; localEntries tells which, and so who frees the entries.
 * For own bitmaps the order is AddFrameBitmap, InitTexture, then InitLocalTPE, since each step
 * reads what the one before it stored. Free brings the sprite back to an empty state and is shared
 * by the constructor, the destructor and the loaders.
 */
#include "Files/Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Files/Sprite/Sprite_Vector.h"


namespace {
inline int32_t ReadI32(const uint8_t* p) { return int32_t(Form_ReadU32(p)); }

// The player sees why the game will not start.
bool Refuse(const char* what, uint32_t offset) {
  // The result is false in every case, so a loader can log and fail in one return statement.
  if (OutputConsole) OutputConsole->Output("Sprite entry at %u refused: %s\n", offset, what);
  return false;
}
}  // namespace

CSprite::CSprite() {
  // Free deletes and loops over these members, so they need defined values before the constructor
  // calls it.
  skeleton = nullptr;
  vector = nullptr;
  masks = nullptr;
  bitmaps = nullptr;
  textures = nullptr;
  pageEntries = nullptr;
  maskCount = bitmapCount = textureCount = localEntryCount = 0;
  localEntries = false;
  vectorFromAsset = false;
  name = nullptr;
  index = -1;  // not in the sprite table until it places the sprite
  Free();
}

CSprite::~CSprite() { Free(); }

bool CSprite::LoadSkeleton(uint8_t* body, uint32_t room) {
  // The header is five 32-bit words: three lengths, then the page width and height. The data
  // follows at byte 20.
  if (room < 20) return false;
  uint32_t jsonLength = Form_ReadU32(body), atlasLength = Form_ReadU32(body + 4), pngLength = Form_ReadU32(body + 8);
  int32_t pageWidth = ReadI32(body + 12), pageHeight = ReadI32(body + 16);
  // Summed in 64 bits so large lengths cannot wrap: 0xFFFFFFF0 and 16 would add up to 0 in 32 bits
  // and pass the test below.
  uint64_t need = 20ull + jsonLength + atlasLength + pngLength;
  if (need > room) return false;
  CSkeletonSprite* s = new CSkeletonSprite(body + 20, jsonLength, atlasLength, pngLength, pageWidth, pageHeight);
  if (!s->IsValid()) {
    delete s;
    return false;
  }
  // The old skeleton is dropped only once the new one has proved valid, so a failed load leaves it
  // in place.
  delete skeleton;
  skeleton = s;
  kind = SPRITE_KIND_SKELETON;
  // With this count ReduceFrame leaves frame numbers from 0 to 2147483646 as they are.
  frameCount = SPRITE_SKELETON_FRAMES;
  return true;
}

bool CSprite::LoadSkeletonFile(const char* path) {
  // Built before Free is called, so a file that cannot be used leaves the sprite unchanged.
  CSkeletonSprite* s = new CSkeletonSprite(path);
  if (!s->IsValid()) {
    delete s;
    return false;
  }
  // The sprite becomes only a skeleton: earlier frames, textures and masks go.
  Free();
  skeleton = s;
  kind = SPRITE_KIND_SKELETON;
  frameCount = SPRITE_SKELETON_FRAMES;
  return true;
}

void CSprite::Free() {
  delete skeleton;
  skeleton = nullptr;
  FreeVectorData();
  FreePageEntries();
  for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
  MEM_FREE(bitmaps);
  bitmaps = nullptr;
  bitmapCount = 0;
  // Must come before the array is released, because it reads the slot numbers from it.
  FreeTextures();
  MEM_FREE(textures);
  textures = nullptr;
  textureCount = 0;
  FreeMasks();
  bboxMode = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  frameCount = 0;
  width = height = 1;
  xOrigin = yOrigin = 0;
  boundingRadius = 0;
  precise = true;
  transparent = true;
  smooth = false;
  preload = true;
  // The name and index belong to the table slot, not to the frames: a sprite
  // refilled in place keeps acting on its own slot.
  kind = SPRITE_KIND_BITMAP;
}

bool CSprite::LoadFromChunk(const uint8_t* base, uint32_t length, uint32_t offset) {
  Free();
  // The fixed fields and the word after the frame count (first frame offset, mask count or unread word).
  if (offset >= length || length - offset < 64) return Refuse("the entry does not fit in the file", offset);
  const uint8_t* e = base + offset;
  uint32_t room = length - offset;
  int32_t w = ReadI32(e + 4), h = ReadI32(e + 8);
  int32_t n = ReadI32(e + 56);
  // The limit also keeps the mask arithmetic further down within 64 bits: 65536 x 65536 pixels
  // times a 31-bit mask count stays below 2^63.
  if (w < 0 || h < 0 || w > 65536 || h > 65536) return Refuse("the frame size is out of range", offset);
  width = w;
  height = h;
  bboxLeft = ReadI32(e + 12);
  bboxRight = ReadI32(e + 16);
  bboxBottom = ReadI32(e + 20);
  bboxTop = ReadI32(e + 24);
  transparent = Form_ReadU32(e + 28) != 0;
  smooth = Form_ReadU32(e + 32) != 0;
  preload = Form_ReadU32(e + 36) != 0;
  bboxMode = ReadI32(e + 40);
  precise = Form_ReadU32(e + 44) != 0;
  xOrigin = ReadI32(e + 48);
  yOrigin = ReadI32(e + 52);
  // A count of -1 marks a special entry: its kind is at byte 64 and its body starts at byte 72.
  if (n == -1) {
    frameCount = 0;
    if (room < 72) return Refuse("the special body does not fit in the file", offset);
    kind = ReadI32(e + 64);
    if (kind == SPRITE_KIND_VECTOR) vectorFromAsset = true;
    // An unknown kind is not refused; it loads as a bitmap sprite without frames.
    if (kind != SPRITE_KIND_VECTOR && kind != SPRITE_KIND_SKELETON) kind = SPRITE_KIND_BITMAP;
    if (kind == SPRITE_KIND_VECTOR && !LoadVector(e + 72, room - 72, xOrigin, yOrigin)) {
      Free();
      return Refuse("the vector body does not fit in the file", offset);
    }
    if (kind == SPRITE_KIND_SKELETON) {
      // The body is unscrambled in place: the file image is writable.
      if (!LoadSkeleton(const_cast<uint8_t*>(e) + 72, room - 72)) {
        Free();
        return Refuse("the skeleton body is not usable", offset);
      }
    }
    return true;
  }
  // One word is held back for the mask count after the frame offsets. With 72 bytes of room, (72 -
  // 60) / 4 - 1 allows 2 frames: offsets at 60 and 64, mask count at 68.
  if (n < 0 || uint32_t(n) > (room - 60) / 4 - 1) return Refuse("the frame count does not fit in the file", offset);
  if (n > 0 && (w < 1 || h < 1)) return Refuse("frames without pixels", offset);
  // The entry's box is kept as it is, beyond the frame too (a box-only sprite
  // collides over all of it); mask tests read only pixels inside the frame.
  kind = SPRITE_KIND_BITMAP;
  if (n > 0) pageEntries = static_cast<TPAGE_ENTRY**>(MEM_ALLOC(sizeof(TPAGE_ENTRY*) * n));
  for (int32_t i = 0; i < n; ++i) {
    uint32_t at = Form_ReadU32(e + 60 + 4 * i);
    if (at == 0) continue;
    if (at >= length || length - at < sizeof(TPAGE_ENTRY)) {
      Free();
      return Refuse("a frame's page entry lies outside the file", offset);
    }
    // The entry stays inside the file image, so that image must outlive its use here. localEntries
    // is false, which keeps FreePageEntries from freeing it.
    pageEntries[i] = reinterpret_cast<TPAGE_ENTRY*>(const_cast<uint8_t*>(base) + at);
  }
  frameCount = n;
  uint32_t maskAt = 60 + 4 * uint32_t(n);
  // Every mask the entry holds is read (frames pick theirs modulo the count); a negative count holds none.
  int32_t m = ReadI32(e + maskAt);
  if (m > 0) {
    // Masks are packed one bit per pixel with each row padded to whole bytes, so a row 10 pixels
    // wide takes 2 bytes. Unpacking turns each bit into a byte, hence the second limit below, on
    // the unpacked total.
    uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    uint64_t packed = rowBytes * uint64_t(height);
    // A mask of no pixels counts as one byte, so that its count too is bounded by the file.
    if (std::max<uint64_t>(packed, 1) * uint64_t(m) > uint64_t(room - maskAt - 4) ||
        uint64_t(width) * height * m > 0x40000000u) {
      Free();
      return Refuse("the collision masks do not fit in the file", offset);
    }
    const uint8_t* src = e + maskAt + 4;
    masks = static_cast<SSpriteMask*>(MEM_ALLOC(sizeof(SSpriteMask) * m));
    maskCount = m;
    for (int32_t k = 0; k < m; ++k) {
      // Fits in 32 bits because the check above caps the pixels of all masks together at
      // 0x40000000.
      int32_t size = width * height;
      masks[k].size = size;
      masks[k].bytes = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + rowBytes * y;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
        for (int32_t x = 0; x < width; ++x) masks[k].bytes[y * width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
      src += packed;
    }
    hasMasks = true;
  }
  ComputeBoundingRadius();
  return true;
}

void CSprite::ClampBoxToFrame() {
  // Box edges are inclusive, so a width of 32 allows 0 to 31; an empty frame collapses the box to
  // 0.
  int32_t maxX = std::max(width - 1, 0), maxY = std::max(height - 1, 0);
  bboxLeft = std::clamp(bboxLeft, 0, maxX);
  bboxRight = std::clamp(bboxRight, 0, maxX);
  bboxTop = std::clamp(bboxTop, 0, maxY);
  bboxBottom = std::clamp(bboxBottom, 0, maxY);
}

void CSprite::ComputeBoundingRadius() {
  const int32_t cx[4] = {0, width, 0, width};
  const int32_t cy[4] = {0, 0, height, height};
  int32_t best = 0;
  for (int i = 0; i < 4; ++i) {
    // In doubles: an origin near the 32-bit limits squares past 64-bit integers.
    double dx = double(cx[i]) - xOrigin, dy = double(cy[i]) - yOrigin;
    // Rounded up so that the circle reaches the corner: a 32 x 32 frame with its origin at (16,
    // 16) gives 22.6, stored as 23.
    double d = std::ceil(std::sqrt(dx * dx + dy * dy));
    if (d > best) best = static_cast<int32_t>(std::min(d, 2147483647.0));
  }
  boundingRadius = best;
}

void CSprite::ComputeVectorRadius() {
  double best = 0;
  const int32_t xs[2] = {bboxLeft, bboxRight}, ys[2] = {bboxTop, bboxBottom};
  for (int32_t x : xs)
    for (int32_t y : ys) best = std::fmax(best, std::hypot(double(x) - xOrigin, double(y) - yOrigin));
  // Truncated, unlike the bitmap radius: a box from 0 to 31 on both axes with its origin at (0, 0)
  // gives 43.8, stored as 43.
  boundingRadius = int32_t(std::min(best, 2147483647.0));
}

void CSprite::SetOrigin(int32_t xo, int32_t yo) {
  xOrigin = xo;
  yOrigin = yo;
  // A radius measured from the old origin would cull draws that reach the view.
  if (kind == SPRITE_KIND_VECTOR)
    ComputeVectorRadius();
  else
    ComputeBoundingRadius();
}

void CSprite::ComputeBoundingBox() {
  // Done before the early returns, since the radius depends on size and origin and not on the box
  // mode.
  ComputeBoundingRadius();
  if (bboxMode == 2) return;
  if (frameCount == 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  if (kind == SPRITE_KIND_VECTOR) {
    if (vector != nullptr && vector->frameCount > 0) BoxFromVectorBounds();
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  if (bboxMode == 1 || !transparent) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
    return;
  }
  // Starts inverted so the first measured rectangle replaces it: at width 32, left 31 and right 0
  // become 4 and 20 for a frame that is opaque from 4 to 20.
  int32_t l = width - 1, t = height - 1, r = 0, b = 0;
  bool measured = false;
  for (int32_t i = 0; i < bitmapCount; ++i) {
    if (bitmaps[i] == nullptr) continue;
    SBitmapRect* rc = bitmaps[i]->GetOpaqueBounds();
    if (rc == nullptr) continue;
    measured = true;
    l = std::min(l, rc->left);
    t = std::min(t, rc->top);
    r = std::max(r, rc->right);
    b = std::max(b, rc->bottom);
    // GetOpaqueBounds hands over a rectangle that this loop has to free.
    MEM_FREE(rc);
  }
  // A sprite of the game file draws from the texture pages and keeps no frame
  // bitmaps: its masks tell where it is solid, else it is the full image.
  // Without this its box would stay the inverted start box.
  if (!measured) {
    bool masked = false;
    for (int32_t k = 0; hasMasks && k < maskCount; ++k) {
      // A mask smaller than the frame is passed over, as the loops below would read beyond its
      // end.
      if (masks[k].bytes == nullptr || int64_t(masks[k].size) < int64_t(width) * height) continue;
      masked = true;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          if (masks[k].bytes[int64_t(y) * width + x]) {
            l = std::min(l, x), r = std::max(r, x);
            t = std::min(t, y), b = std::max(b, y);
          }
    }
    if (!masked) l = 0, t = 0, r = width - 1, b = height - 1;
  }
  bboxLeft = l;
  bboxTop = t;
  bboxRight = r;
  bboxBottom = b;
}

void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Only manual mode takes a box from outside, so mode 2 has to be set before this call.
  if (bboxMode != 2) return;
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
  if (mode < 0 || mode > 2 || mode == bboxMode) return;
  bboxMode = mode;
  // Switching to manual recomputes only the radius; the box keeps its last values until
  // SetBoundingBox replaces them.
  ComputeBoundingBox();
}

void CSprite::SetPrecise(bool flag) {
  // An unchanged flag returns here and spares the rebuilding of the masks.
  if (flag == precise) return;
  precise = flag;
  if (kind == SPRITE_KIND_BITMAP) CreatePreciseMasks();
}

void CSprite::AddFrameBitmap(CBitmap32* bitmap) {
  bitmaps = static_cast<CBitmap32**>(MEM_REALLOC(bitmaps, sizeof(CBitmap32*) * (bitmapCount + 1)));
  // The sprite owns the bitmap from here on, and Free deletes it. A null bitmap still counts as a
  // frame.
  bitmaps[bitmapCount++] = bitmap;
  // Only a bitmap added as the first frame sets the sprite's size; later ones leave it alone.
  if (frameCount == 0 && bitmap != nullptr) {
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
  }
  frameCount = bitmapCount;
}

void CSprite::InitTexture() {
  // The old slots are released first, because the loop below overwrites their numbers.
  FreeTextures();
  if (DrawsFromAssetEntries() || kind != SPRITE_KIND_BITMAP) return;
  textures = static_cast<int32_t*>(MEM_REALLOC(textures, sizeof(int32_t) * (frameCount > 0 ? frameCount : 1)));
  for (int32_t i = 0; i < frameCount; ++i) {
    CBitmap32* b = i < bitmapCount ? bitmaps[i] : nullptr;
    // -1 marks a frame without a texture; the other methods test for it before using a slot.
    textures[i] = b != nullptr ? GR_Texture_CreateFromBitmap(b) : -1;
    if (preload && textures[i] >= 0) GR_Texture_Preload(textures[i]);
  }
  textureCount = frameCount;
}

bool CSprite::FramesTextured() const {
  // Frames without a bitmap are skipped, since they were never meant to have a texture.
  for (int32_t i = 0; i < textureCount && i < bitmapCount; ++i)
    if (bitmaps[i] != nullptr && textures[i] < 0) return false;
  return true;
}

void CSprite::FreePageEntries() {
  // Entries the sprite made itself are its own; asset-file entries are only listed.
  if (localEntries && pageEntries != nullptr) {
    for (int32_t i = 0; i < localEntryCount; ++i) MEM_FREE(pageEntries[i]);
  }
  MEM_FREE(pageEntries);
  pageEntries = nullptr;
  localEntries = false;
  localEntryCount = 0;
}

void CSprite::InitLocalTPE() {
  // Entries from the asset file are left alone; only a list the sprite built itself is rebuilt.
  if (pageEntries != nullptr && !localEntries) return;
  FreePageEntries();
  if (bitmapCount == 0) return;
  pageEntries = static_cast<TPAGE_ENTRY**>(MEM_ALLOC(sizeof(TPAGE_ENTRY*) * bitmapCount));
  for (int32_t i = 0; i < bitmapCount; ++i) {
    TPAGE_ENTRY* t = static_cast<TPAGE_ENTRY*>(MEM_ALLOC(sizeof(TPAGE_ENTRY)));
    int16_t w = int16_t(bitmaps[i] ? bitmaps[i]->GetWidth() : 0), h = int16_t(bitmaps[i] ? bitmaps[i]->GetHeight() : 0);
    t->Set(TPAGE_ENTRY::W, w);
    t->Set(TPAGE_ENTRY::H, h);
    t->Set(TPAGE_ENTRY::CROPW, w);
    t->Set(TPAGE_ENTRY::CROPH, h);
    t->Set(TPAGE_ENTRY::ORIGW, w);
    t->Set(TPAGE_ENTRY::ORIGH, h);
    // Stores the texture slot as the page, so InitTexture has to run first; otherwise the entry
    // holds -1.
    t->Set(TPAGE_ENTRY::PAGE, int16_t(i < textureCount ? textures[i] : -1));
    pageEntries[i] = t;
  }
  localEntries = true;
  localEntryCount = bitmapCount;
}

void CSprite::FreeTextures() {
  for (int32_t i = 0; i < textureCount; ++i) {
    if (textures[i] >= 0) GR_Texture_Free(textures[i]);
    // Marked as released, so that another call does not free the same slot twice. The array and
    // its count stay.
    textures[i] = -1;
  }
}

int32_t CSprite::ReduceFrame(int32_t frame) const {
  if (frameCount <= 0) return 0;
  // The remainder keeps the sign of the frame, so negatives are shifted up: with 4 frames, 5 gives
  // 1 and -1 gives -1, then 3.
  int32_t f = frame % frameCount;
  return f < 0 ? f + frameCount : f;
}

int32_t CSprite::FrameNumber(double whole) const {
  if (whole >= -2147483648.0 && whole < 2147483648.0) return int32_t(whole);
  // NaN fails both comparisons above and ends here as frame 0, as do infinities.
  if (!std::isfinite(whole) || frameCount <= 0) return 0;
  // With 3 frames, 2147483648 gives frame 2.
  double r = std::fmod(whole, double(frameCount));
  return int32_t(r < 0 ? r + frameCount : r);
}

int64_t CSprite::GetTexture(int32_t frame) const {
  if (kind == SPRITE_KIND_VECTOR || frameCount <= 0) return -1;
  int32_t f = ReduceFrame(frame);
  // Asset entries come first and yield a page entry handle; the line below yields a plain slot
  // number instead.
  if (DrawsFromAssetEntries()) return pageEntries[f] ? GR_PageEntry_Handle(pageEntries[f]) : -1;
  if (textures != nullptr && f < textureCount) return textures[f];
  return -1;
}
