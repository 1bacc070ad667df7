// The resource built-ins over sprites, backgrounds, fonts, scripts,
// timelines, objects, rooms and asset lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "Files/Option/Option_Main.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "support/BuiltinCall.h"
#include "support/GameFolders.h"

namespace {

// The built-in callers, usable from a fixture with game folders.
struct Caller : BuiltinTest {
  using BuiltinTest::Call;
  using BuiltinTest::LastReport;
  using BuiltinTest::Real;
  using BuiltinTest::Reported;
  // Test::TestBody is pure virtual in gtest; the empty body makes Caller a concrete class.
  void TestBody() override {}
};

// Caller serves only for its static helpers and no object of it is made, so the setup of
// BuiltinTest does not run. This fixture therefore clears the function table and the error state
// itself before it registers the resource functions.
class ResourceBuiltinTest : public GameFoldersTest {
 protected:
  void SetUp() override {
    GameFoldersTest::SetUp();
    Function_FreeTable();
    Error_ResetState();
    Error_SetDisplay(false);
    InitResourceFunctions();
  }
  void TearDown() override {
    // Resources go before the textures they may use, and the game folders go last, after
    // everything that was loaded from them.
    Sprite_Free();
    Background_Free();
    Font_Free();
    Object_FreeAll();
    Room_Free();
    TimeLine_FreeAll();
    GR_Texture_FreeAll();
    Function_FreeTable();
    Error_ResetState();
    GameFoldersTest::TearDown();
  }
  static Result Call(const char* name, std::initializer_list<Arg> list = {}) { return Caller::Call(name, list); }
  static double Real(const char* name, std::initializer_list<Arg> list = {}) { return Caller::Real(name, list); }
  static bool Reported(const char* text) { return Caller::Reported(text); }
  static std::string LastReportText() { return Caller::LastReport(); }
  // Needed before a call whose report is checked, so that a message from an earlier call cannot
  // pass for it.
  static void ClearReport() {
    Error_ResetState();
    Error_SetDisplay(false);
  }

  // A w x h PNG in the save folder: opaque red with a clear blue first column.
  void WritePng(const char* name, int32_t w, int32_t h) {
    // mkdir makes one level at a time, so data comes first. The results are ignored because both
    // folders already exist from the second picture on.
    mkdir((root_.Path() + "/data").c_str(), 0755);
    mkdir(save_.c_str(), 0755);
    // The cast makes the whole product size_t. The vector starts zeroed, so the green byte needs
    // no write below.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int32_t i = 0; i < w * h; ++i) {
      // i % w is the column, so in a 12 x 4 picture the clear pixels are 0, 12, 24 and 36.
      bool first = (i % w) == 0;
      px[i * 4] = first ? 0 : 255;
      px[i * 4 + 2] = first ? 255 : 0;
      px[i * 4 + 3] = first ? 0 : 255;
    }
    // A failed ASSERT ends this helper but not the test that called it.
    ASSERT_TRUE(PNG_WriteFile((save_ + "/" + name).c_str(), px.data(), w, h));
  }
};

TEST_F(ResourceBuiltinTest, SpriteAddFromAPngAndItsQueries) {
  WritePng("strip.png", 12, 4);
  // After the file name come the frame count, remove background, smooth, and the x and y origin.
  // 12 pixels in 3 frames give a width of 4.
  int32_t s = int32_t(Real("sprite_add", {"strip.png", 3, 0, 0, 2, 1}));
  ASSERT_EQ(s, 0);
  EXPECT_EQ(Call("sprite_get_name", {s}).text, "__newsprite0");
  const struct {
    const char* name;
    double want;
  } queries[] = {
      {"sprite_exists", 1},       {"sprite_get_number", 3},  {"sprite_get_width", 4},
      {"sprite_get_height", 4},   {"sprite_get_xoffset", 2}, {"sprite_get_yoffset", 1},
      {"sprite_get_transparent", 0}, {"sprite_get_preload", 1}, {"sprite_get_bbox_mode", 0},
  };
  for (const auto& q : queries) EXPECT_EQ(Real(q.name, {s}), q.want) << q.name;
  for (const auto& q : queries) {
    // The other queries give -1 for a missing sprite, but sprite_exists answers 0 and is checked
    // on its own below. The std::string makes this a comparison of text and not of pointers.
    if (q.name == std::string("sprite_exists")) continue;
    EXPECT_EQ(Real(q.name, {999}), -1) << q.name << " of a missing sprite";
  }
  EXPECT_EQ(Real("sprite_exists", {999}), 0);
  EXPECT_EQ(Call("sprite_name", {999}).text, "<undefined>");
  EXPECT_EQ(Real("sprite_get_tpe", {s, 7}), 0);

  // Remove background at 0.5 counts as true; the transparent column narrows the box.
  int32_t t = int32_t(Real("sprite_add", {"strip.png", 1, 0.5, 0.5, 0, 0}));
  EXPECT_EQ(Real("sprite_get_transparent", {t}), 1);
  EXPECT_EQ(Real("sprite_get_smooth", {t}), 0);
  // Only column 0 is clear, so the box of this 12 pixel wide frame runs from 1 to 11.
  EXPECT_EQ(Real("sprite_get_bbox_left", {t}), 1);
  EXPECT_EQ(Real("sprite_get_bbox_right", {t}), 11);
}

// A failed addition uses up no index: index 0 is followed by four failures, and the next success
// still gets 1. A deletion differs, as the addition after it gets 2.
TEST_F(ResourceBuiltinTest, FailedAdditionsGiveTheirIndexBack) {
  WritePng("a.png", 2, 2);
  mkdir(save_.c_str(), 0755);
  TempFolder::WriteFile(save_ + "/junk.png", "not an image");
  EXPECT_EQ(Real("sprite_add", {"a.png", 1, 0, 0, 0, 0}), 0);
  EXPECT_EQ(Real("sprite_add", {"missing.png", 1, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Real("sprite_add", {"junk.png", 1, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Real("sprite_add", {7, 1, 0, 0, 0, 0}), -1) << "a number is no file name";
  EXPECT_EQ(Real("sprite_add", {"../../etc/passwd", 1, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Sprite_Count(), 1);
  EXPECT_EQ(Real("sprite_add", {"a.png", 1, 0, 0, 0, 0}), 1);
  // A deleted index is never handed out again, and its old name is not found.
  EXPECT_EQ(Real("sprite_delete", {1}), 1);
  EXPECT_EQ(Sprite_Find("__newsprite1"), -1);
  // The image is 2 pixels wide, so the 100000 frames asked for become 2 frames of one pixel each.
  EXPECT_EQ(Real("sprite_add", {"a.png", 100000, 0, 0, 0, 0}), 2) << "frames are cut to the image width";
  EXPECT_EQ(Real("sprite_get_number", {2}), 2);
  EXPECT_EQ(Background_Count(), 0);
  EXPECT_EQ(Real("background_add", {"junk.png", 0, 0}), -1);
  EXPECT_EQ(Real("background_add", {"a.png", 0, 0}), 0);
  EXPECT_EQ(Real("background_get_width", {0}), 2);
}

TEST_F(ResourceBuiltinTest, SpriteMisuseReports) {
  WritePng("a.png", 2, 2);
  int32_t s = int32_t(Real("sprite_add", {"a.png", 1, 0, 0, 0, 0}));
  // Each row has one thing wrong and its message says which: sprite_assign names the destination
  // for (9, s) and the source for (s, 9). The first row passes the frame count as text, which is a
  // type error and is not converted to 1.
  const struct {
    const char* name;
    std::initializer_list<Arg> args;
    const char* message;
  } cases[] = {
      {"sprite_replace", {s, "a.png", "1", 0, 0, 0, 0}, "sprite_replace: illegal argument type"},
      {"sprite_replace", {9, "a.png", 1, 0, 0, 0, 0}, "Trying to replace non-existing sprite."},
      {"sprite_delete", {9}, "Trying to delete non-existing sprite."},
      {"sprite_duplicate", {9}, "Trying to duplicate non-existing sprite."},
      {"sprite_assign", {9, s}, "Cannot assign to non-existing sprite"},
      {"sprite_assign", {s, 9}, "Cannot assign from non-existing sprite"},
      {"sprite_merge", {s, 9}, "Trying to merge from non-existing sprite."},
      {"sprite_add_from_screen", {9, 0, 0, 1, 1, 0, 0}, "Trying to add to non-existing sprite."},
      {"sprite_save", {s, 0, ""}, "Trying to save sprite bitmap to empty image file name."},
  };
  for (const auto& c : cases) {
    ClearReport();
    EXPECT_EQ(Real(c.name, c.args), 0) << c.name;
    EXPECT_TRUE(Reported(c.message)) << c.name << ": " << Caller::LastReport();
  }
  // The kind is switched by hand to reach the vector checks without loading a vector sprite. It is
  // set back at the end so that teardown frees the sprite as the bitmap sprite it really is.
  Sprite_Get(s)->kind = SPRITE_KIND_VECTOR;
  ClearReport();
  Real("sprite_duplicate", {s});
  EXPECT_TRUE(Reported("sprite_duplicate: not supported for vector sprites"));
  ClearReport();
  Real("sprite_merge", {s, s});
  EXPECT_TRUE(Reported("sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"));
  Sprite_Get(s)->kind = SPRITE_KIND_BITMAP;
}

TEST_F(ResourceBuiltinTest, DuplicateMergeAssignAndSave) {
  WritePng("a.png", 8, 4);
  WritePng("b.png", 4, 4);
  // 8 x 4 pixels in two frames make a 4 x 4 sprite, the same frame size as b. The counts follow
  // from that: the copy has 2 frames, merging b adds 1, and assigning c to b carries all 3 over.
  int32_t a = int32_t(Real("sprite_add", {"a.png", 2, 0, 0, 0, 0}));
  int32_t b = int32_t(Real("sprite_add", {"b.png", 1, 0, 0, 0, 0}));
  int32_t c = int32_t(Real("sprite_duplicate", {a}));
  EXPECT_EQ(c, 2);
  EXPECT_EQ(Real("sprite_get_number", {c}), 2);
  Real("sprite_merge", {c, b});
  EXPECT_EQ(Real("sprite_get_number", {c}), 3);
  Real("sprite_assign", {b, c});
  EXPECT_EQ(Real("sprite_get_number", {b}), 3);
  EXPECT_EQ(Call("sprite_get_name", {b}).text, "__newsprite1") << "the destination keeps its name";
  Real("sprite_set_alpha_from_sprite", {a, b});
  // Frame count and origin are taken anew from the arguments, so a ends up as a single 4 x 4 frame
  // with its origin at (3, 3).
  EXPECT_EQ(Real("sprite_replace", {a, "b.png", 1, 0, 0, 3, 3}), 1);
  EXPECT_EQ(Real("sprite_get_width", {a}), 4);
  EXPECT_EQ(Real("sprite_get_xoffset", {a}), 3);

  Real("sprite_save_strip", {b, "strip.png"});
  Real("sprite_save", {b, 1, "one.png"});
  int32_t st = int32_t(Real("sprite_add", {"strip.png", 1, 0, 0, 0, 0}));
  EXPECT_EQ(Real("sprite_get_width", {st}), 12) << "three 4 x 4 frames side by side";
  int32_t one = int32_t(Real("sprite_add", {"one.png", 1, 0, 0, 0, 0}));
  EXPECT_EQ(Real("sprite_get_width", {one}), 4);

  // Offsets, boxes and precision.
  Real("sprite_set_offset", {a, 1, 2});
  EXPECT_EQ(Real("sprite_get_yoffset", {a}), 2);
  Real("sprite_set_bbox", {a, 1, 1, 2, 2});
  EXPECT_NE(Real("sprite_get_bbox_right", {a}), 2) << "a box is stored only in manual mode";
  // Mode 2 is the manual mode. The same box is sent before and after this switch: the first is
  // dropped, the second is kept.
  Real("sprite_set_bbox_mode", {a, 2});
  Real("sprite_set_bbox", {a, 1, 1, 2, 2});
  EXPECT_EQ(Real("sprite_get_bbox_right", {a}), 2);
  // The flag counts as true from 0.5 on, so 0.4 turns it off again.
  Real("sprite_set_precise", {a, 0.5});
  EXPECT_EQ(Real("sprite_get_precise", {a}), 1);
  Real("sprite_set_precise", {a, 0.4});
  EXPECT_EQ(Real("sprite_get_precise", {a}), 0);
}

TEST_F(ResourceBuiltinTest, BackgroundsMadeAtRunTime) {
  int32_t bg = int32_t(Real("background_create_colour", {16, 8, 0x0000FF}));
  EXPECT_EQ(Call("background_get_name", {bg}).text, "__newbackground0");
  EXPECT_EQ(Real("background_get_width", {bg}), 16);
  EXPECT_EQ(Real("background_get_height", {bg}), 8);
  EXPECT_EQ(Real("background_get_preload", {bg}), 1);
  EXPECT_EQ(Real("background_get_width", {99}), -1);
  EXPECT_EQ(Real("background_exists", {99}), 0);
  int32_t g = int32_t(Real("background_create_gradient", {4, 4, 0, 0xFFFFFF, 1}));
  EXPECT_EQ(Real("background_get_width", {g}), 4);
  // A size beyond every texture is refused rather than allocated.
  int32_t huge = int32_t(Real("background_create_colour", {100000, 100000, 0}));
  // The index is handed out all the same: the background exists but has no bitmap, so whoever uses
  // one has to allow for null.
  EXPECT_EQ(Real("background_exists", {huge}), 1);
  EXPECT_EQ(Background_Get(huge)->bitmap, nullptr);
  Real("background_save", {bg, "bg.png"});
  int32_t loaded = int32_t(Real("background_add", {"bg.png", 0, 0}));
  EXPECT_EQ(Real("background_get_width", {loaded}), 16);
  int32_t dup = int32_t(Real("background_duplicate", {bg}));
  EXPECT_NE(Background_Get(dup)->bitmap, nullptr);
  // The copy holds a bitmap of its own, so deleting it further down does not take away that of bg.
  EXPECT_NE(Background_Get(dup)->bitmap, Background_Get(bg)->bitmap);
  Real("background_assign", {g, bg});
  EXPECT_EQ(Real("background_get_width", {g}), 16);
  EXPECT_EQ(Real("background_delete", {dup}), 1);
  ClearReport();
  // The index no longer names a background, so the second deletion gives 0 and a report.
  EXPECT_EQ(Real("background_delete", {dup}), 0);
  EXPECT_TRUE(Reported("Trying to delete non-existing background."));
  ClearReport();
  Real("background_replace", {99, "bg.png", 0, 0});
  EXPECT_TRUE(Reported("Trying to replace non-existing background."));
  EXPECT_EQ(Real("background_replace", {g, "bg.png", 1, 0}), 1);
  EXPECT_EQ(Real("background_get_transparent", {g}), 1);
  // Alpha from another background needs both to hold bitmaps: an empty one logs.
  int32_t empty = Background_CreateEmpty();
  // This failure goes to the log and not to the error report. The log is emptied first so that
  // only the next call can supply the text.
  Log().clear();
  Real("background_set_alpha_from_background", {empty, bg});
  EXPECT_NE(Log().find("Both bitmaps need to be duplicated first"), std::string::npos);
}

TEST_F(ResourceBuiltinTest, ObjectsTimelinesAndRooms) {
  int32_t a = int32_t(Real("object_add"));
  int32_t b = int32_t(Real("object_add"));
  int32_t c = int32_t(Real("object_add"));
  EXPECT_EQ(Real("object_exists", {a}), 1);
  EXPECT_EQ(Real("object_get_sprite", {99}), -1);
  // Builds the chain c, b, a. Ancestry follows the whole chain, so a is an ancestor of c, but an
  // object is not an ancestor of itself. A missing object gives -1 and not 0.
  Real("object_set_parent", {b, a});
  Real("object_set_parent", {c, b});
  EXPECT_EQ(Real("object_is_ancestor", {c, a}), 1);
  EXPECT_EQ(Real("object_is_ancestor", {c, c}), 0);
  EXPECT_EQ(Real("object_is_ancestor", {99, a}), -1);
  ClearReport();
  // Putting a under c would close the loop a, c, b, a, so the call is refused and a keeps its
  // parent of -1.
  Real("object_set_parent", {a, c});
  EXPECT_TRUE(Reported("Creating a cycle in the parent relation."));
  EXPECT_EQ(Real("object_get_parent", {a}), -1);
  ClearReport();
  Real("object_set_parent", {a, a});
  EXPECT_TRUE(Reported("Creating a cycle in the parent relation.")) << "an object is not its own parent";
  ClearReport();
  Real("object_set_parent", {a, 77});
  EXPECT_TRUE(Reported("Setting a non-existing parent."));
  // Both numbers are cut toward zero: c + 0.7 means object c, and -3.7 becomes -3, where rounding
  // would give -4.
  Real("object_set_depth", {c + 0.7, -3.7});
  EXPECT_EQ(Real("object_get_depth", {c}), -3);
  Real("object_set_solid", {a, 0.5});
  Real("object_set_persistent", {a, 1});
  EXPECT_EQ(Real("object_get_solid", {a}), 1);
  EXPECT_EQ(Real("object_get_persistent", {a}), 1);
  Real("object_set_solid", {a, 0});
  EXPECT_EQ(Real("object_get_solid", {a}), 0);
  EXPECT_EQ(Real("object_delete", {c}), 1);
  EXPECT_EQ(Real("object_exists", {c}), 0);

  int32_t t = int32_t(Real("timeline_add"));
  Real("timeline_moment_add_script", {t, 10, 3});
  Real("timeline_moment_add_script", {t, 5, 2});
  // This script joins the existing moment 10, so the timeline has two moments and not three.
  // Clearing moment 10 then removes the moment itself, which leaves 5 as the last one.
  Real("timeline_moment_add_script", {t, 10, 4});
  EXPECT_EQ(Real("timeline_size", {t}), 2);
  EXPECT_EQ(Real("timeline_max_moment", {t}), 10);
  Real("timeline_moment_clear", {t, 10});
  EXPECT_EQ(Real("timeline_max_moment", {t}), 5);
  EXPECT_EQ(Call("timeline_get_name", {99}).text, "<undefined>");
  EXPECT_EQ(Real("timeline_delete", {t}), 1);
  EXPECT_EQ(Real("timeline_exists", {t}), 0);

  int32_t r = int32_t(Real("room_add"));
  Real("room_set_width", {r, 320});
  Real("room_set_caption", {r, "Hall"});
  Real("room_set_code", {r, "x = 1;"});
  Real("room_set_view", {r, 8, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, -1});
  // The view position is kept as a whole number: 10.4 is stored as 10.
  Real("room_set_view", {r, 1, 1, 10.4, 0, 100, 50, 0, 0, 100, 50, 2, 2, -1, -1, a});
  int32_t bg = int32_t(Real("background_create_colour", {4, 4, 0}));
  ClearReport();
  EXPECT_EQ(Real("room_tile_add", {r, 99, 0, 0, 4, 4, 0, 0, 0}), -1);
  EXPECT_TRUE(Reported("Background does not exist."));
  EXPECT_GE(Real("room_tile_add_ext", {r, bg, 0, 0, 4, 4, 0, 0, 0, 1, 1, 0.5}), 0);
  Real("room_tile_add_ext", {r, bg, 0, 0, 4, 4, 0, 0, 0, 1, 1, 2});
  EXPECT_GE(Real("room_instance_add", {r, 5, 5, a}), 0);
  CRoom* room = Room_GetTemplate(r);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->width, 320);
  EXPECT_STREQ(room->caption, "Hall");
  EXPECT_STREQ(room->creationCodeText, "x = 1;");
  EXPECT_EQ(room->views[1].xview, 10);
  EXPECT_EQ(room->views[1].object, a);
  // The tile refused for its missing background left nothing behind, so exactly two are stored.
  // This is an ASSERT because both entries are read next.
  ASSERT_EQ(room->entry->tileCount, 2);
  // Alpha sits in the top byte: 0.5 * 255 = 127.5 is cut to 127, or 0x7F, and an alpha of 2 is
  // limited to 0xFF. The three lower bytes stay white.
  EXPECT_EQ(room->entry->tiles[0].colour, 0x7FFFFFFFu);
  EXPECT_EQ(room->entry->tiles[1].colour, 0xFFFFFFFFu);
  EXPECT_EQ(room->entry->instanceCount, 1);
  Real("room_tile_clear", {r});
  EXPECT_EQ(room->entry->tileCount, 0);
  ClearReport();
  Real("room_duplicate", {99});
  EXPECT_TRUE(Reported("Trying to duplicate non-existing room."));
}

// One lookup covers several kinds of resource, and the type tells them apart: 1 for a sprite, 4
// for a background. An unknown name and an argument that is no text both give -1.
TEST_F(ResourceBuiltinTest, AssetLookupByName) {
  WritePng("a.png", 2, 2);
  int32_t s = int32_t(Real("sprite_add", {"a.png", 1, 0, 0, 0, 0}));
  EXPECT_EQ(Real("asset_get_type", {"__newsprite0"}), 1);
  EXPECT_EQ(Real("asset_get_index", {"__newsprite0"}), s);
  Real("background_create_colour", {2, 2, 0});
  EXPECT_EQ(Real("asset_get_type", {"__newbackground0"}), 4);
  EXPECT_EQ(Real("asset_get_type", {"nothing"}), -1);
  EXPECT_EQ(Real("asset_get_index", {"nothing"}), -1);
  EXPECT_EQ(Real("asset_get_type", {3}), -1);
  EXPECT_EQ(Real("asset_get_index", {3}), -1);
}

TEST_F(ResourceBuiltinTest, SpriteFontsAndUnsupportedNames) {
  WritePng("a.png", 8, 2);
  // Cuts the picture into four frames of 2 x 2, one for each letter of the string given to
  // font_replace_sprite_ext below.
  int32_t s = int32_t(Real("sprite_add", {"a.png", 4, 0, 0, 0, 0}));
  int32_t f = int32_t(Real("font_add_sprite", {s, 65, 1, 1}));
  EXPECT_EQ(Real("font_exists", {f}), 1);
  EXPECT_EQ(Real("font_get_size", {99}), -1);
  EXPECT_EQ(Call("font_get_fontname", {99}).text, "");
  ClearReport();
  Real("font_replace_sprite", {f, 99, 65, 1, 1});
  EXPECT_TRUE(Reported("Trying to replace font from non-existing sprite."));
  EXPECT_EQ(Real("font_replace_sprite_ext", {f, s, "abcd", 1, 1}), 1);
  EXPECT_EQ(Real("font_delete", {f}), 1);
  ClearReport();
  Real("font_add_sprite", {99, 65, 1, 1});
  EXPECT_TRUE(Reported("Trying to create font from non-existing sprite."));
  Log().clear();
  // Unsupported and deprecated names can still be called. They write a line to the log, and
  // sprite_add_sprite returns -1 just as a failed addition does.
  EXPECT_EQ(Real("sprite_add_sprite", {s}), -1);
  EXPECT_NE(Log().find("unsupported function"), std::string::npos);
  Log().clear();
  Real("timeline_moment_add", {0, 0, 0});
  EXPECT_NE(Log().find("timeline_moment_add :: deprecated function"), std::string::npos);
}

}  // namespace

// The replace actions keep the resource's own settings and map file names as
// the resource built-ins do.
TEST_F(ResourceBuiltinTest, ReplaceActions) {
  // Adds the action functions beside the resource functions that SetUp registered. Both are
  // needed, as the actions replace what sprite_add and background_add create.
  InitActionFunctions();
  WritePng("a.png", 6, 2);
  WritePng("b.png", 8, 4);
  TempFolder::WriteFile(save_ + "/a.wav", "RIFF");
  TempFolder::WriteFile(save_ + "/b.wav", "RIFFRIFF");
  int32_t s = int32_t(Real("sprite_add", {"a.png", 2, 1, 0, 1, 1}));
  int32_t bg = int32_t(Real("background_add", {"a.png", 1, 0}));
  int32_t snd = Sound_Add((save_ + "/a.wav").c_str(), 1, false);
  ASSERT_GE(s, 0);
  ASSERT_GE(bg, 0);
  ASSERT_GE(snd, 0);

  // The rows that replace something come last, so the checks after the loop see the b files in all
  // three resources.
  const struct {
    const char* action;
    int32_t index;
    const char* file;
    const char* report;  // null: replaced
  } cases[] = {
      {"action_replace_sprite", 99, "b.png", "Trying to replace non-existing resource."},
      {"action_replace_sprite", s, "nope.png", "File does not exist."},
      {"action_replace_sprite", s, "../../etc/passwd", "File does not exist."},
      {"action_replace_background", 99, "b.png", "Trying to replace non-existing resource."},
      {"action_replace_background", bg, "nope.png", "File does not exist."},
      {"action_replace_sound", 99, "b.wav", "Trying to replace non-existing resource."},
      {"action_replace_sound", snd, "nope.wav", "File does not exist."},
      {"action_replace_sprite", s, "b.png", nullptr},
      {"action_replace_background", bg, "b.png", nullptr},
      {"action_replace_sound", snd, "b.wav", nullptr},
  };
  for (const auto& c : cases) {
    ClearReport();
    // The sprite action takes the frame count as a further argument; the other two take just index
    // and file.
    if (std::string(c.action) == "action_replace_sprite") Call(c.action, {c.index, c.file, 4});
    else Call(c.action, {c.index, c.file});
    if (c.report) EXPECT_TRUE(Reported(c.report)) << c.action << " " << c.file;
    else EXPECT_EQ(LastReportText(), "") << c.action << " " << c.file;
  }
  // 8 pixels in 4 frames give a width of 2. The origin and transparency checked next date from the
  // first load, since the action passes neither.
  EXPECT_EQ(Real("sprite_get_number", {s}), 4);
  EXPECT_EQ(Real("sprite_get_width", {s}), 2);
  EXPECT_EQ(Real("sprite_get_xoffset", {s}), 1) << "the origin stays";
  EXPECT_EQ(Real("sprite_get_transparent", {s}), 1);
  EXPECT_EQ(Real("background_get_width", {bg}), 8);
  EXPECT_EQ(Real("background_get_transparent", {bg}), 1);
  ASSERT_NE(Sound_Get(snd), nullptr);
  EXPECT_EQ(Sound_Get(snd)->kind, 1);
  EXPECT_STREQ(Sound_Get(snd)->fileName, "b.wav");
  // TearDown frees no sounds, so this test has to do it.
  Sound_FreeAll();
}

// The older sound interface takes file names through the same mapping as
// every other file built-in: a name that would leave the folders is refused.
TEST_F(ResourceBuiltinTest, SoundFileNamesAreMapped) {
  bool newAudio = g_Option_NewAudio;
  // The option is global, so its value is saved and put back at the end. The checks in between are
  // EXPECTs, which do not return early, so the last line is reached even when one fails.
  g_Option_NewAudio = false;
  int32_t count = Sound_Count();
  EXPECT_EQ(Real("sound_add", {"../../etc/passwd", 1, 0}), -1);
  EXPECT_EQ(Sound_Count(), count) << "a refused name adds no sound";
  g_Option_NewAudio = newAudio;
}
