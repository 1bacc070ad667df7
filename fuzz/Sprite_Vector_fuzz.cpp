// libFuzzer target: vector sprite bodies, as the asset file's sprite chunk and
// sprite_add of a vector file hand them to the sprite. A body that loads is
// walked the way drawing and collisions walk it.
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "fuzz/FuzzSupport.h"

namespace {

uint32_t g_sink;

void Walk(const SVectorData* v) {
  for (int32_t f = 0; f < v->frameCount; ++f) {
    const SVectorFrame& frame = v->frames[f];
    for (int32_t p = 0; p < frame.count; ++p) {
      int32_t item = frame.placements[p].item;
      if (item < 0 || item >= v->itemCount) continue;  // placements may name no item
      const SVectorItem& it = v->items[item];
      for (int32_t s = 0; s < it.subshapeCount; ++s) {
        const SVectorSubshape& sub = it.subshapes[s];
        for (int32_t m = 0; m < sub.meshCount; ++m) {
          const SVectorMesh& mesh = sub.meshes[m];
          for (int32_t i = 0; i < mesh.fillTriangles * 3; ++i) {
            if (mesh.fillIndices[i] >= mesh.points) std::abort();  // an index past the points
            g_sink += uint32_t(mesh.fillXY[2 * mesh.fillIndices[i]]);
          }
          for (int32_t i = 0; i < mesh.lineTriangles * 3; ++i) {
            if (mesh.lineIndices[i] >= mesh.linePoints) std::abort();
            g_sink += uint32_t(mesh.lineXY[2 * mesh.lineIndices[i]]);
          }
        }
      }
    }
  }
}

void Input(const uint8_t* data, size_t size) {
  if (size > 4 << 20) return;
  CSprite* sprite = new CSprite();
  if (sprite->LoadVector(data, uint32_t(size), 0, 0) && sprite->vector) Walk(sprite->vector);
  delete sprite;
  GR_Texture_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::Quiet(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
