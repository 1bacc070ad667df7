#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "Graphics/GraphicsTestSupport.h"
#include "tests/Animation/SkeletonFixture.h"
#include "support/ObjectWorld.h"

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
  // The folders go with the suite, so later suites count from a clean start.
  static void TearDownTestSuite() { Platform_FreeFolders(); }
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
  EXPECT_TRUE(k.CollisionRectangle(111, 47, 113, 49));  // inside without crossing an edge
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

// --- Meshes, instances and collisions, on the shared test skeleton.

namespace {

struct SBox {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  void Add(float x, float y) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
};

class SkeletonInstanceTest : public SkeletonTest {
 protected:
  static void SetUpTestSuite() {
    SkeletonTest::SetUpTestSuite();
    CInstance_Hash_Init();
  }
  void SetUp() override {
    SkeletonTest::SetUp();
    Sprite_Init();
    skeletonSprite_ = Sprite_CreateEmpty();
    CSprite* sp = Sprite_Get(skeletonSprite_);
    sp->skeleton = Make(skeleton_fixture::kJson, skeleton_fixture::kAtlas);
    ASSERT_TRUE(sp->skeleton->IsValid());
    sp->kind = SPRITE_KIND_SKELETON;
    sp->frameCount = SPRITE_SKELETON_FRAMES;
    // A plain 20 x 20 bitmap sprite, origin at its centre, without masks.
    boxSprite_ = Sprite_CreateEmpty();
    sp = Sprite_Get(boxSprite_);
    sp->width = sp->height = 20;
    sp->xOrigin = sp->yOrigin = 10;
    sp->bboxRight = sp->bboxBottom = 19;
    sp->frameCount = 1;
    Object_InitTable();
    Object_Add();
  }
  void TearDown() override {
    FreeObjectWorld();
    SkeletonTest::TearDown();
  }
  CInstance* Place(float x, float y, int32_t sprite) {
    CInstance* i = new CInstance(x, y, nextId_++, 0, true);
    CInstance_Hash_Add(i->id, i);  // freed with the others at the end
    i->SetSpriteIndex(sprite);
    return i;
  }
  // The boxes of the regions and meshes (6 vertices each here) of an instance's default drawing.
  std::vector<SBox> DrawnBoxes(CInstance* inst) {
    device_->ClearLog();
    {
      CSkeletonDrawScope scope(inst);
      Sprite_Get(skeletonSprite_)->DrawSimple(inst ? int32_t(inst->image_index) : 0, inst ? inst->x : 0,
                                              inst ? inst->y : 0);
    }
    GraphicsFlush();
    std::vector<SVertexTextured> all;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexTextured>(*c);
      all.insert(all.end(), v.begin(), v.end());
    }
    std::vector<SBox> out;
    for (size_t k = 0; k < all.size(); ++k) {
      if (k % 6 == 0) out.emplace_back();
      out.back().Add(all[k].x, all[k].y);
    }
    lastU_ = all.empty() ? -1 : all[0].u;
    return out;
  }
  float lastU_ = -1;
  int32_t skeletonSprite_ = -1, boxSprite_ = -1, nextId_ = 100001;
};

TEST_F(SkeletonInstanceTest, MeshTrianglesAreDrawnWithTheirRegionUVs) {
  CSkeletonSprite* s = Sprite_Get(skeletonSprite_)->skeleton;
  // The default skin alone shows the mesh: 6 vertices, a 20 x 20 square 30 above the root.
  s->Draw(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  const HostRecordedCall* d = device_->Last(HREC_DRAW);
  ASSERT_NE(d, nullptr);
  auto v = Vertices<SVertexTextured>(*d);
  ASSERT_EQ(v.size(), 6u);
  SBox b;
  for (auto& p : v) {
    b.Add(p.x, p.y);
    EXPECT_GE(p.u, 1.0f / 3 - 1e-6f);  // the green third of the page
    EXPECT_LE(p.u, 2.0f / 3 + 1e-6f);
  }
  EXPECT_NEAR(b.minX, 90, 1e-3);
  EXPECT_NEAR(b.maxX, 110, 1e-3);
  EXPECT_NEAR(b.minY, 60, 1e-3);
  EXPECT_NEAR(b.maxY, 80, 1e-3);
  // Vertex (-10, 10) is the top left corner with UV (0, 0) of the region.
  EXPECT_NEAR(v[0].x, 90, 1e-3);
  EXPECT_NEAR(v[0].y, 60, 1e-3);
  EXPECT_FLOAT_EQ(v[0].u, 1.0f / 3);
  EXPECT_FLOAT_EQ(v[0].v, 0);
}

TEST_F(SkeletonInstanceTest, SkinnedMeshFollowsItsWeightedBones) {
  // Two vertices on the root, one shared half and half, one on the arm 40 to the right.
  const char* json = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 40}],
    "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
    "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "name": "green", "uvs": [0,0, 1,0, 1,1],
      "triangles": [0,1,2], "vertices": [1, 0, 0,0,1,  2, 0, 10,0,0.5, 1, 10,0,0.5,  1, 1, 0,10,1]}}}}})";
  CSkeletonSprite* s = Make(json, skeleton_fixture::kAtlas);
  ASSERT_TRUE(s->IsValid());
  s->Draw(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  auto v = Vertices<SVertexTextured>(*device_->Last(HREC_DRAW));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0].x, 100, 1e-3);
  EXPECT_NEAR(v[1].x, 130, 1e-3);  // (110 + 150) / 2
  EXPECT_NEAR(v[2].x, 140, 1e-3);
  EXPECT_NEAR(v[2].y, 90, 1e-3);   // y up in the skeleton, down on screen
  delete s;
}

TEST_F(SkeletonInstanceTest, BadMeshesAreRefused) {
  const char* base = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
    "skins": {"default": {"s": {"m": %s}}}})";
  const char* meshes[] = {
      R"({"type": "mesh", "name": "green", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,3], "vertices": [0,0, 1,0, 1,1]})",
      R"({"type": "mesh", "name": "green", "uvs": [0,0, 1,0, 1], "triangles": [0,1,2], "vertices": [0,0, 1,0, 1,1]})",
      R"({"type": "mesh", "name": "green", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1], "vertices": [0,0, 1,0, 1,1]})",
      R"({"type": "mesh", "name": "green", "uvs": [0,0, 1,0, 1,1], "triangles": [0,-1,2], "vertices": [0,0, 1,0, 1,1]})",
      R"({"type": "mesh", "name": "nowhere", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2], "vertices": [0,0, 1,0, 1,1]})",
      // weighted: a bone that does not exist, a bone count past the list, a vertex too few
      R"({"type": "skinnedmesh", "name": "green", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
          "vertices": [1, 0, 0,0,1,  1, 7, 0,0,1,  1, 0, 0,0,1]})",
      R"({"type": "skinnedmesh", "name": "green", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
          "vertices": [1, 0, 0,0,1,  1, 0, 0,0,1,  9, 0, 0,0,1]})",
      R"({"type": "skinnedmesh", "name": "green", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
          "vertices": [1, 0, 0,0,1,  1, 0, 0,0,1]})",
  };
  for (const char* m : meshes) {
    char json[1024];
    snprintf(json, sizeof json, base, m);
    CSkeletonSprite* s = Make(json, skeleton_fixture::kAtlas);
    EXPECT_FALSE(s->IsValid()) << m;
    delete s;
  }
}

TEST_F(SkeletonInstanceTest, TwoInstancesDrawTheirOwnAnimationAndSkin) {
  CInstance* a = Place(100, 100, skeletonSprite_);
  CInstance* b = Place(300, 100, skeletonSprite_);
  a->GetSkeletonInstance()->SetAnimation("up");
  a->GetSkeletonInstance()->SetSkin("red");
  b->GetSkeletonInstance()->SetAnimation("down");
  b->GetSkeletonInstance()->SetSkin("blue");
  auto boxes = DrawnBoxes(a);
  ASSERT_EQ(boxes.size(), 2u);  // body region, arm mesh
  EXPECT_NEAR(boxes[0].minY, 90, 1e-3);
  EXPECT_NEAR(boxes[1].minY, 60, 1e-3);  // 30 above the root
  EXPECT_LT(lastU_, 1.0f / 3 + 1e-6f);   // red: the page's first third
  boxes = DrawnBoxes(b);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[1].minX, 290, 1e-3);
  EXPECT_NEAR(boxes[1].minY, 120, 1e-3);  // 30 below the root
  EXPECT_GE(lastU_, 2.0f / 3 - 1e-6f);    // blue: its last third
  // skeleton_collision_draw_set: the instance's bounds come as lines after its slots.
  auto lines = [this] {
    int n = 0;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) n += c->a[0] == 2;
    return n;
  };
  EXPECT_EQ(lines(), 0);
  b->GetSkeletonInstance()->drawCollision = true;
  DrawnBoxes(b);
  EXPECT_GT(lines(), 0);
  // Outside an instance's drawing the sprite takes its first animation and default skin: no body.
  boxes = DrawnBoxes(nullptr);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(SkeletonInstanceTest, ImageNumberAndCopiesFollowTheSkeleton) {
  CInstance* a = Place(100, 100, skeletonSprite_);
  EXPECT_EQ(a->GetImageNumber(), 30);  // 1 s at 30 frames a second without a room
  CSkeletonInstance* k = a->GetSkeletonInstance();
  k->SetAnimation("turn");
  k->SetSkin("blue");
  k->SetMix("turn", "up", 0.5f);
  k->drawCollision = true;
  k->UpdatePose(15, 100, 100, 1, 1, 0, nullptr);
  CInstance* copy = Place(0, 0, boxSprite_);
  copy->CopyFrom(a, false);
  CSkeletonInstance* c = copy->GetSkeletonInstance();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, k);
  EXPECT_STREQ(c->GetAnimation(0), "turn");
  EXPECT_STREQ(c->GetSkin(), "blue");
  // The body keeps the blue skin's attachment, though the red skin's has the same name.
  EXPECT_EQ(spSkeleton_findSlot(c->skeleton, "body")->attachment,
            spSkin_getAttachment(spSkeletonData_findSkin(c->data, "blue"), 0, "body"));
  EXPECT_TRUE(c->drawCollision);
  EXPECT_FLOAT_EQ(spAnimationStateData_getMix(c->mixData, spSkeletonData_findAnimation(c->data, "turn"),
                                              spSkeletonData_findAnimation(c->data, "up")),
                  0.5f);
  EXPECT_EQ(c->lastFrame, 15);
  EXPECT_NEAR(spSkeleton_findBone(c->skeleton, "arm")->rotation, 45, 1e-3);
  // A new sprite drops the state; a bitmap sprite has none.
  copy->SetSpriteIndex(boxSprite_);
  EXPECT_EQ(copy->GetSkeletonInstance(), nullptr);
  EXPECT_EQ(copy->GetImageNumber(), 1);
}

TEST_F(SkeletonInstanceTest, SpriteFontOnASkeletonSpriteIsBoundedByItsText) {
  // The sprite counts 2147483647 frames: the text, not the frame count, sizes the glyph table.
  int32_t f = Font_AddSpriteExt(skeletonSprite_, "AB", true, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(Font_Get(f)->glyphCount, 3);  // A, B and the added space
  f = Font_AddSprite(skeletonSprite_, 32, true, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(Font_Get(f)->glyphCount, 65536);
  Font_Free();
}

TEST_F(SkeletonInstanceTest, InstancesCollideByTheirSkeleton) {
  CInstance* a = Place(100, 100, skeletonSprite_);
  // The box is the diamond's, not the skeleton sprite's empty one.
  a->UpdateBox();
  EXPECT_EQ(a->bbox_left, 90);
  EXPECT_EQ(a->bbox_right, 110);
  EXPECT_EQ(a->bbox_top, 90);
  EXPECT_EQ(a->bbox_bottom, 110);
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    bool point, rectangle, ellipse, line;
  } cases[] = {
      {"centre", 100, 100, 102, 102, true, true, true, false},
      {"corner of the box, outside the diamond", 107, 107, 109, 109, false, false, false, false},
      {"across the diamond's edge", 103, 103, 112, 112, true, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a->CollisionPoint(c.x1, c.y1, true), c.point) << c.what;
    EXPECT_EQ(a->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, true), c.rectangle) << c.what;
    EXPECT_EQ(a->CollisionLine(c.x1, c.y1, c.x2, c.y2, true), c.line) << c.what;
    if (c.x2 - c.x1 >= 4) {
      EXPECT_EQ(a->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, true), c.ellipse) << c.what;
    }
  }
  EXPECT_TRUE(a->CollisionEllipse(96, 96, 104, 104, true));     // an ellipse inside the diamond
  EXPECT_FALSE(a->CollisionEllipse(104, 104, 112, 112, true));  // in the box's corner only
  EXPECT_TRUE(a->CollisionPoint(107, 107, false));               // not precise: the box decides
  // Against a bitmap instance: its pixels must lie in the diamond.
  CInstance* box = Place(119, 119, boxSprite_);  // covers 109..128: the box corner only
  EXPECT_FALSE(a->Collision(box, true));
  EXPECT_FALSE(box->Collision(a, true));
  EXPECT_TRUE(a->Collision(box, false));
  box->x = box->y = 113;  // 103..122 reaches into the diamond
  box->bboxDirty = true;
  EXPECT_TRUE(box->Collision(a, true));
  // Two skeletons collide when their edges cross; a moved one by its own pose.
  CInstance* b = Place(125, 100, skeletonSprite_);
  EXPECT_FALSE(a->Collision(b, true));  // apart
  b->x = 112;
  EXPECT_TRUE(a->Collision(b, true));
  EXPECT_TRUE(b->Collision(a, true));
}

}  // namespace
