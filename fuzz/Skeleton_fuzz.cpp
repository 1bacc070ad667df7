// libFuzzer target: skeleton bodies (JSON skeleton and atlas text) as the
// sprite chunk hands them to the sprite. The input is the plain JSON length,
// the plain atlas length and the texts; the target scrambles them into the
// body the asset file carries. A skeleton that loads is posed through every
// animation and its first frames, and its bounds are asked.
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/Skeleton_Runtime.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Sprite/Sprite_Class.h"
#include "fuzz/FuzzSupport.h"

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Pose(CSkeletonSprite* s) {
  CSkeletonInstance* inst = new CSkeletonInstance(s);
  for (int32_t a = 0; a < s->data->animationCount && a < 8; ++a) {
    inst->SetAnimation(s->data->animations[a].name);
    for (int32_t frame = 0; frame < 4; ++frame) {
      inst->UpdatePose(frame * 7, 10, 10, 1, 1, 30, nullptr);
      SSkeletonBox box;
      inst->GetBoundingBox(frame * 7, 10, 10, 1, 1, 30, &box);
      inst->CollisionPoint(10, 10);
    }
  }
  for (int32_t k = 0; k < s->data->skinCount && k < 4; ++k) inst->SetSkin(s->data->skins[k]->name);
  delete inst;
}

void Input(const uint8_t* data, size_t size) {
  if (size < 8 || size > 1 << 20) return;
  uint32_t jsonLength = Word(data), atlasLength = Word(data + 4);
  if (uint64_t(jsonLength) + atlasLength > size - 8) return;
  std::vector<uint8_t> body;
  PutWord(body, jsonLength);
  PutWord(body, atlasLength);
  PutWord(body, 0);  // no page image
  PutWord(body, 64);
  PutWord(body, 64);
  body.insert(body.end(), data + 8, data + 8 + jsonLength + atlasLength);
  Skeleton_Scramble(body.data() + 20, jsonLength);
  Skeleton_Scramble(body.data() + 20 + jsonLength, atlasLength);
  CSprite* sprite = new CSprite();
  if (sprite->LoadSkeleton(body.data(), uint32_t(body.size())) && sprite->skeleton) Pose(sprite->skeleton);
  delete sprite;
  GR_Texture_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::Quiet(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
