// Skeleton sprites in the sprite table: made from a ".json" file named by the
// game, the table's teardown, frame bounds, and entries cut short.
#include <fstream>
#include <string>
#include <vector>

#include "Animation/SkeletonFixture.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GameFolders.h"

namespace {

void WriteText(const std::string& path, const char* text) { std::ofstream(path, std::ios::binary) << text; }

class SpriteSkeletonFileTest : public GameFoldersTest {
 protected:
  void TearDown() override {
    Sprite_Free();
    GameFoldersTest::TearDown();
  }
  void WriteSkeleton(const std::string& folder) {
    WriteText(folder + "/hero.json", skeleton_fixture::kJson);
    WriteText(folder + "/hero.atlas", skeleton_fixture::kAtlas);
  }
};

TEST_F(SpriteSkeletonFileTest, JsonNamesAreReadThroughTheGameAndSaveFolders) {
  WriteSkeleton(game_ + "/sub");
  int32_t s = Sprite_Add("sub/hero.json", 1, false, false, false, false, 0, 0);
  ASSERT_GE(s, 0);
  CSprite* sp = Sprite_Get(s);
  EXPECT_EQ(sp->kind, SPRITE_KIND_SKELETON);
  EXPECT_EQ(sp->frameCount, SPRITE_SKELETON_FRAMES);
  ASSERT_NE(sp->skeleton, nullptr);
  EXPECT_EQ(sp->skeleton->data->animationCount, 3);
  EXPECT_NE(Log().find("First region name: red, x: 0, y: 0"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Default skin name: default"), std::string::npos);
  // A skeleton that replaces a bitmap sprite leaves no frames behind.
  int32_t other = Sprite_CreateEmpty();
  Sprite_Get(other)->AddFrameBitmap(nullptr);
  EXPECT_TRUE(Sprite_Replace(other, "sub/hero.json", 1, false, false, false, false, 0, 0));
  EXPECT_EQ(Sprite_Get(other)->bitmapCount, 0);
  EXPECT_EQ(Sprite_Get(other)->kind, SPRITE_KIND_SKELETON);
  // A copy in the save folder wins over the game folder's.
  mkdir((root_ / "data").c_str(), 0755);
  mkdir(save_.c_str(), 0755);
  mkdir((save_ + "/sub").c_str(), 0755);
  WriteText(save_ + "/sub/hero.json", R"({"bones": [{"name": "only"}]})");
  WriteText(save_ + "/sub/hero.atlas", skeleton_fixture::kAtlas);
  s = Sprite_Add("sub/hero.json", 1, false, false, false, false, 0, 0);
  ASSERT_GE(s, 0);
  EXPECT_EQ(Sprite_Get(s)->skeleton->data->boneCount, 1);
}

TEST_F(SpriteSkeletonFileTest, PathsOutsideTheFoldersAndBrokenPairsAreRefused) {
  WriteSkeleton(root_.Path());  // beside the game folder, not in it
  EXPECT_EQ(Sprite_Add((root_.Path() + "/hero.json").c_str(), 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("../hero.json", 1, false, false, false, false, 0, 0), -1);
  // A JSON without its atlas, and a broken JSON: no sprite, and a reason in the log.
  WriteText(game_ + "/lone.json", skeleton_fixture::kJson);
  EXPECT_EQ(Sprite_Add("lone.json", 1, false, false, false, false, 0, 0), -1);
  WriteText(game_ + "/bad.json", "{\"bones\": [");
  WriteText(game_ + "/bad.atlas", skeleton_fixture::kAtlas);
  EXPECT_EQ(Sprite_Add("bad.json", 1, false, false, false, false, 0, 0), -1);
  EXPECT_NE(Log().find("Error: Invalid skeleton JSON"), std::string::npos) << Log();
  EXPECT_EQ(Sprite_Count(), 0);
}

class SpriteSkeletonTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Sprite_Free();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(SpriteSkeletonTest, DeleteAllLeavesNoCountWithoutATable) {
  Sprite_CreateEmpty();
  Sprite_CreateEmpty();
  Sprite_DeleteAll();
  EXPECT_EQ(Sprite_Count(), 0);
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_EQ(Sprite_Get(0), nullptr);
  EXPECT_EQ(Sprite_CreateEmpty(), 0);
}

TEST_F(SpriteSkeletonTest, FrameBounds) {
  int32_t s = Sprite_CreateEmpty();
  CSprite* sp = Sprite_Get(s);
  // A 6 x 4 frame whose opaque pixels span columns 1..3 and rows 2..3.
  CBitmap32* b = CBitmap32::CreateFilled(6, 4, 0);
  for (int32_t i = 0; i < 24; ++i) b->pixels[i] = 0;
  b->pixels[2 * 6 + 1] = b->pixels[3 * 6 + 3] = 0xFFFFFFFFu;
  sp->AddFrameBitmap(b);
  struct Case {
    int32_t frame;
    SBitmapRect want;
  } cases[] = {{0, {1, 2, 3, 3}}, {1, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SBitmapRect* r = sp->GetFrameBounds(c.frame);
    EXPECT_EQ(r->left, c.want.left) << c.frame;
    EXPECT_EQ(r->top, c.want.top) << c.frame;
    EXPECT_EQ(r->right, c.want.right) << c.frame;
    EXPECT_EQ(r->bottom, c.want.bottom) << c.frame;
    MEM_FREE(r);
  }
}

TEST_F(SpriteSkeletonTest, EntriesMustHoldTheWordAfterTheFrameCount) {
  // N = 0 asks for the mask count at 60..63; each buffer is exactly the bytes left.
  for (uint32_t size : {60u, 61u, 62u, 63u, 64u}) {
    std::vector<uint8_t> entry(size, 0);
    CSprite sp;
    EXPECT_EQ(sp.LoadFromChunk(entry.data(), size, 0), size == 64) << size;
  }
}

}  // namespace
