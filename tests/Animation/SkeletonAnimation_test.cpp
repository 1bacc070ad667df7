#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/IO/LoadSave.h"
#include "Graphics/GraphicsTestSupport.h"

namespace {

// Root bone with an arm 10 units right of it; the body slot shows a 20 x 10
// region, the arm slot a square bounding box; "wave" turns the arm by 90
// degrees over one second.
const char* kJson = R"({
 "bones": [ {"name": "root"}, {"name": "arm", "parent": "root", "x": 10} ],
 "slots": [ {"name": "body", "bone": "root", "attachment": "body"},
            {"name": "hand", "bone": "arm", "attachment": "box"},
            {"name": "empty", "bone": "arm"} ],
 "skins": { "default": {
   "body": { "body": {"width": 20, "height": 10} },
   "hand": { "box": {"type": "boundingbox", "vertices": [0,0, 4,0, 4,4, 0,4]} } } },
 "animations": {
   "wave": { "bones": { "arm": { "rotate": [ {"time": 0, "angle": 0}, {"time": 1, "angle": 90} ] } } },
   "still": {} }
})";
const char* kAtlas = "\npage.png\nsize: 64,64\nformat: RGBA8888\nbody\n  rotate: false\n  xy: 0, 0\n  size: 32, 16\n  orig: 32, 16\n  offset: 0, 0\n";

// The body block as the asset file stores it: scrambled JSON, then scrambled atlas, no page image.
std::vector<uint8_t> Body(const char* json, const char* atlas) {
  std::vector<uint8_t> b(json, json + strlen(json));
  b.insert(b.end(), atlas, atlas + strlen(atlas));
  Skeleton_Scramble(b.data(), uint32_t(strlen(json)));
  Skeleton_Scramble(b.data() + strlen(json), uint32_t(strlen(atlas)));
  return b;
}

class SkeletonTest : public GraphicsTest {
 protected:
  // The save folder is set up on first use; do it before the leak count starts.
  static void SetUpTestSuite() {
    LoadSave_SaveFileExists("page.png");
    LoadSave_BundleFileExists("page.png");
  }
  CSkeletonSprite* Make(const char* json, const char* atlas = kAtlas) {
    body_ = Body(json, atlas);
    return new CSkeletonSprite(body_.data(), uint32_t(strlen(json)), uint32_t(strlen(atlas)), 0, 64, 64);
  }
  std::vector<uint8_t> body_;
};

TEST_F(SkeletonTest, LoadsBonesSlotsSkinsAndAnimationsFromTheScrambledBody) {
  CSkeletonSprite* s = Make(kJson);
  ASSERT_TRUE(s->IsValid());
  EXPECT_EQ(s->data->boneCount, 2);
  EXPECT_EQ(s->data->slotCount, 3);
  EXPECT_EQ(s->data->animationCount, 2);
  EXPECT_FLOAT_EQ(spSkeletonData_findAnimation(s->data, "wave")->duration, 1.0f);
  spAtlasRegion* r = spAtlas_findRegion(s->atlas, "body");
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->u2, 0.5f);
  EXPECT_FLOAT_EQ(r->v2, 0.25f);
  delete s;
}

TEST_F(SkeletonTest, BadInputIsRefused) {
  const char* cases[] = {
      "{",                                                                       // cut short
      "[1,2]",                                                                   // not an object
      R"({"bones": []})",                                                        // no bones
      R"({"bones": [{"name": "a", "parent": "b"}]})",                            // unknown parent
      R"({"bones": [{"name": "a", "parent": "a"}]})",                            // its own parent
      R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})",  // unknown bone
      R"({"bones": [{"name": "a"}], "skins": {"default": {"nope": {}}}})",       // unknown skin slot
      R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
          "skins": {"default": {"s": {"r": {"name": "missing"}}}}})",           // region not in atlas
      R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
          "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertices": [1,2,3]}}}}})",
      R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"zz": {"rotate": [{"time": 0}]}}}}})",
      R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
  };
  for (const char* c : cases) {
    CSkeletonSprite* s = Make(c);
    EXPECT_FALSE(s->IsValid()) << c;
    delete s;
  }
  // Nesting past the depth limit.
  std::string deep = R"({"bones": [{"name": "a"}], "x": )" + std::string(100, '[') + std::string(100, ']') + "}";
  CSkeletonSprite* s = Make(deep.c_str());
  EXPECT_FALSE(s->IsValid());
  delete s;
}

TEST_F(SkeletonTest, PosesByFrameAndMovesForwardThroughTheCycle) {
  CSkeletonSprite* s = Make(kJson);
  spBone_setYDown(true);
  CSkeletonInstance k(s);
  ASSERT_NE(k.skeleton, nullptr);
  EXPECT_STREQ(k.GetAnimation(0), "wave");
  EXPECT_STREQ(k.GetAnimation(-1), "");
  EXPECT_STREQ(k.GetAnimation(1), "");
  spBone* arm = spSkeleton_findBone(k.skeleton, "arm");
  // No room: 30 frames per second, 30 frames per cycle.
  k.UpdatePose(15, 100, 50, 1, 1, 0, nullptr);
  EXPECT_NEAR(arm->rotation, 45, 1e-3);
  EXPECT_NEAR(arm->worldX, 10, 1e-3);  // bone positions leave out the skeleton's own
  EXPECT_NEAR(k.skeleton->x, 100, 1e-6);
  k.UpdatePose(28, 100, 50, 1, 1, 0, nullptr);
  EXPECT_NEAR(arm->rotation, 84, 1e-3);
  // From 28 to 2 advances 4 frames: the state time is 32/30 s, 2/30 into the next cycle.
  k.UpdatePose(2, 100, 50, 1, 1, 0, nullptr);
  EXPECT_NEAR(arm->rotation, 6, 1e-3);
  // A negative x scale flips the skeleton and keeps the root scale positive.
  k.UpdatePose(2, 100, 50, -2, 1, 0, nullptr);
  EXPECT_TRUE(k.skeleton->flipX);
  EXPECT_FLOAT_EQ(k.skeleton->bones[0].scaleX, 2);
  EXPECT_NEAR(arm->worldX, -20, 1e-3);
  delete s;
}

TEST_F(SkeletonTest, BoundsAndCollisionsFollowThePose) {
  CSkeletonSprite* s = Make(kJson);
  spBone_setYDown(true);
  CSkeletonInstance k(s);
  k.UpdatePose(0, 100, 50, 1, 1, 0, nullptr);
  SSkeletonBox box{};
  ASSERT_TRUE(k.GetBoundingBox(0, 100, 50, 1, 1, 0, &box));
  // The box sits at the arm (110, 50) and grows downwards, y pointing down.
  EXPECT_EQ(box.left, 110);
  EXPECT_EQ(box.right, 114);
  EXPECT_EQ(box.top, 46);
  EXPECT_EQ(box.bottom, 50);
  EXPECT_TRUE(k.CollisionPoint(112, 48));
  EXPECT_FALSE(k.CollisionPoint(120, 48));
  EXPECT_TRUE(k.CollisionLine(100, 48, 120, 48));
  EXPECT_TRUE(k.CollisionRectangle(111, 40, 120, 47));
  EXPECT_FALSE(k.CollisionRectangle(111, 47, 113, 49));  // inside without crossing an edge
  delete s;
}

TEST_F(SkeletonTest, AnimationsSkinsAndAttachmentsByName) {
  CSkeletonSprite* s = Make(kJson);
  CSkeletonInstance k(s);
  k.SetAnimation("still");
  EXPECT_STREQ(k.GetAnimation(0), "still");
  k.SetAnimation("unknown");
  EXPECT_STREQ(k.GetAnimation(0), "still");
  k.SetAnimationExt("wave", 2);
  EXPECT_STREQ(k.GetAnimation(2), "wave");
  k.ClearTrack(2);
  EXPECT_STREQ(k.GetAnimation(2), "");
  EXPECT_FLOAT_EQ(k.GetAnimationDuration("wave"), 1);
  EXPECT_FLOAT_EQ(k.GetAnimationDuration("nope"), 0);
  EXPECT_STREQ(k.GetSkin(), "default");
  EXPECT_STREQ(k.GetAttachment("body"), "body");
  // Skin attachments belong to their own slot.
  k.SetAttachment("empty", "box");
  EXPECT_STREQ(k.GetAttachment("empty"), "");
  k.SetAttachment("hand", nullptr);
  EXPECT_STREQ(k.GetAttachment("hand"), "");
  k.SetAttachment("hand", "box");
  EXPECT_STREQ(k.GetAttachment("hand"), "box");
  k.SetAttachment("hand", "no such");
  EXPECT_STREQ(k.GetAttachment("hand"), "box");
  delete s;
}

TEST_F(SkeletonTest, DrawsRegionsAsTwoTrianglesAndBoundsAsLines) {
  CSkeletonSprite* s = Make(kJson);
  s->Draw(nullptr, nullptr, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  const HostRecordedCall* d = device_->Last(HREC_DRAW);
  ASSERT_NE(d, nullptr);
  auto v = Vertices<SVertexTextured>(*d);
  ASSERT_EQ(v.size(), 6u);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (auto& p : v) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    EXPECT_EQ(p.colour, 0xFFFFFFFFu);
  }
  EXPECT_NEAR(minX, 90, 1e-3);
  EXPECT_NEAR(maxX, 110, 1e-3);
  EXPECT_NEAR(minY, 45, 1e-3);
  EXPECT_NEAR(maxY, 55, 1e-3);
  // Corner 2 (top left in skeleton space) carries the region's u, v.
  EXPECT_FLOAT_EQ(v[0].u, 0);
  EXPECT_FLOAT_EQ(v[0].v, 0);
  EXPECT_FLOAT_EQ(v[1].u, 0.5f);
  device_->ClearLog();
  s->DrawCollision(nullptr, 0, 100, 50, 1, 1, 0);
  GraphicsFlush();
  ASSERT_NE(device_->Last(HREC_DRAW), nullptr);
  delete s;
}

}  // namespace
