// Virtual buttons as start-up makes them and as a held pointer moves over
// them: options.ini is read while the game loads, before the input module
// starts, and every pass of a relaunching process reads it again; a left
// button held down presses the buttons it enters and lets go of those it
// leaves.
#include <gtest/gtest.h>

#include "Files/Base/IniFile.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_KeyCodes.h"
#include "support/LeakCheck.h"

namespace {

const char* kOneButton = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=100\nY=100\nW=50\nH=50\nKEY=VK_SPACE\n";

class IOVirtualButtonPointerTest : public LeakCheckedTest {
 protected:
  void SetUp() override { IO_SetRecordFile(nullptr, false); }
  void TearDown() override {
    IO_End();
    LeakCheckedTest::TearDown();
  }
  // A game's load, then the input module's start.
  static void StartPass() {
    IniFile ini(nullptr, false);
    ini.OpenFromString(kOneButton);
    IO_ReadVirtualButtons(&ini);
    IO_Init();
    IO_SetFirstSnapshot(false);
  }
  // One frame: the frame loop's copy of the pointer records, then the step.
  static void Frame() {
    IO_CopyLivePointers();
    IO_StartStep();
  }
};

TEST_F(IOVirtualButtonPointerTest, ButtonsReadBeforeTheInputStartsHoldInEveryPass) {
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    StartPass();
    const SVirtualButton* b = IO_GetVirtualButton(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags & 1, 1);
    EXPECT_EQ(b->key, VK_SPACE);
    EXPECT_EQ(IO_AllocVirtualButton(), IO_GetVirtualButton(1));
    IO_SetLiveMousePosition(120, 130);
    IO_OnMouseDown(1, 120, 130);
    Frame();
    EXPECT_TRUE(IO_KeyPressed(VK_SPACE));
    IO_OnMouseUp(1, 120, 130);
    Frame();
    EXPECT_TRUE(IO_KeyReleased(VK_SPACE));
    IO_End();  // the pass ends
  }
}

TEST_F(IOVirtualButtonPointerTest, AHeldPointerPressesAndReleasesAsItCrossesTheEdge) {
  StartPass();
  struct Step {
    const char* what;
    int action;  // 0 move, 1 left down, 2 left up, 3 a tap there, then a move away
    int32_t x, y;
    bool pressed, held, released;
  } steps[] = {
      {"down inside", 1, 110, 110, true, false, false},
      {"still inside", 0, 149, 149, false, true, false},
      {"dragged out: let go", 0, 150, 120, false, false, true},
      {"up outside", 2, 150, 120, false, false, false},
      {"down outside", 1, 20, 20, false, false, false},
      {"dragged in: pressed", 0, 100, 100, true, false, false},
      {"held inside", 0, 101, 101, false, true, false},
      {"up inside", 2, 101, 101, false, false, true},
      {"moved in unheld", 0, 120, 120, false, false, false},
      {"and stays up", 0, 121, 121, false, false, false},
      {"tapped inside, moved away", 3, 130, 130, true, false, false},
      {"the tap lets go", 0, 20, 20, false, false, true},
  };
  // A move reaches the buttons in the step that reads it; a tap counts where
  // it was made.
  for (const Step& s : steps) {
    IO_SetLiveMousePosition(s.x, s.y);
    if (s.action == 1 || s.action == 3) IO_OnMouseDown(1, s.x, s.y);
    if (s.action == 2 || s.action == 3) IO_OnMouseUp(1, s.x, s.y);
    if (s.action == 3) IO_SetLiveMousePosition(20, 20);
    Frame();
    EXPECT_EQ(IO_KeyPressed(VK_SPACE), s.pressed) << s.what;
    EXPECT_EQ(IO_KeyDown(VK_SPACE), s.held) << s.what;
    EXPECT_EQ(IO_KeyReleased(VK_SPACE), s.released) << s.what;
  }
}

}  // namespace
