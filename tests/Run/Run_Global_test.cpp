/*
 * Checks the start values of the run-wide globals, their release, and the room array. The globals
 * outlive a single test, so each test sets what it needs and TearDown calls Run_Global_Free before
 * the base class does its own teardown.
 */
#include "Files/Run/Run_Global.h"

#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Room/Room_Class.h"
#include "support/LeakCheck.h"

namespace {

class RunGlobalTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Run_Global_Free();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(RunGlobalTest, NewRunStartValues) {
  Run_Score = 55;
  Run_Lives = 3;
  Run_Health = 12;
  // This and the values above are deliberately not start values, so the checks show that
  // Run_Global_Init really overwrites them.
  g_AppSurface.surfaceId = 4;
  Run_Global_Init();
  EXPECT_EQ(Run_Score, 0);
  EXPECT_EQ(Run_Lives, -1);
  EXPECT_EQ(Run_Health, 100.0);
  EXPECT_TRUE(Run_ShowScore);
  EXPECT_FALSE(Run_ShowLives);
  EXPECT_EQ(Run_CursorSprite, -1);
  EXPECT_EQ(Run_CaptionScore, nullptr);
  EXPECT_STREQ(Run_CaptionHealth, "Health: ");
  EXPECT_TRUE(Run_DrawEventEnabled);
  EXPECT_EQ(g_AppSurface.surfaceId, APPSURFACE_NOT_MADE);
  EXPECT_EQ(g_AppSurface.width, -1);
}

TEST_F(RunGlobalTest, FreeReleasesTextsAndResetsIds) {
  Run_Global_Init();
  Run_SetText(&Run_GameFilePath, "/tmp/game.dat");
  Run_GameId = 77;
  Run_ViewCurrent = 3;
  Run_Global_Free();
  EXPECT_EQ(Run_GameFilePath, nullptr);
  EXPECT_EQ(Run_CaptionHealth, nullptr);
  EXPECT_EQ(Run_GameId, 0);
  EXPECT_EQ(Run_ViewCurrent, 0);
}

TEST_F(RunGlobalTest, RoomArrayDeletesRoomsButSkipsFreedMarker) {
  RoomArray_SetLength(3);
  EXPECT_EQ(RoomArray_At(2), nullptr);
  RoomArray_At(0) = new CRoom();
  RoomArray_At(0)->SetCaption("first");
  RoomArray_At(0)->SetCaption("a much longer caption than before");
  EXPECT_STREQ(RoomArray_At(0)->caption, "a much longer caption than before");
  // The marker is not a real object. Shrinking the array must delete the room at 0, pass over the
  // null at 2, and leave this pointer alone.
  RoomArray_At(1) = reinterpret_cast<CRoom*>(static_cast<uintptr_t>(ROOM_FREED_MARKER));
  RoomArray_SetLength(0);
  EXPECT_EQ(RoomArray_Length(), 0);
}

}  // namespace
