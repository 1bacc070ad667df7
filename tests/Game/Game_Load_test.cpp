// The embedded asset file through the engine's reader with the game's own
// descriptor: object and room tables, and the reference ids resolved.
#include "Files/Object/Object_Class.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Content.h"
#include "Game/Game_Descriptor.h"
#include "support/WorldTest.h"

namespace {

// Checks that the descriptor the compiled game fills in and the asset image it points to fit each
// other. The test copies the image out of the descriptor and loads it, then follows the indices
// from the object table to the room template, the room's entry and its first instance.
class GameLoad : public WorldTest {};

TEST_F(GameLoad, TablesHoldTheGamesCountsAndTheRefsResolve) {
  GameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  EXPECT_EQ(d.globalCount, 4);
  EXPECT_EQ(d.instanceSlotCount, 34);
  EXPECT_EQ(d.compiledFunctionCount, 51);
  EXPECT_STREQ(d.compiledFunctions[50].name, "lcl_Object_titleScreen_Mouse_0");
  descriptor_ = d;
  std::vector<uint8_t> bytes(d.assetImage, d.assetImage + d.assetSize);
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Object_Count, 10);
  EXPECT_STREQ(Object_Get(8)->name, "gameController");
  EXPECT_EQ(Object_Get(3)->depth, 200);
  EXPECT_EQ(Room_Count(), 1);
  CRoom* room = Room_GetTemplate(0);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->width, 1024);
  ASSERT_NE(room->entry, nullptr);
  EXPECT_EQ(room->entry->speed, 60);
  ASSERT_EQ(room->entry->instanceCount, 1);
  // Index 8 is the object whose name was checked above as gameController, so the room's one
  // instance is the controller.
  EXPECT_EQ(room->entry->instances[0].object, 8);
  EXPECT_EQ(room->entry->instances[0].id, 100000);
  EXPECT_EQ(room->entry->instances[0].x, 32);
}

}  // namespace
