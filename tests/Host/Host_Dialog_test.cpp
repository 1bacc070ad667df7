#include "Host/Host_Dialog.h"

#include <unistd.h>

#include <cstdlib>

#include "support/LeakCheck.h"

namespace {

const HostDialogButton kButtons[] = {{7, "Yes", false}, {8, "No", true}, {9, "Later", false}};

// Runs a check in a fresh process of this test binary (its own choice of
// provider, nothing cached) with the display variables cleared, so the
// headless answers are checked from a desktop terminal too.
template <class F>
void CheckHeadless(F check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        _exit(check() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

class HostDialogTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Host_SetDialogProvider(nullptr);
    LeakCheckedTest::TearDown();
  }
};

TEST_F(HostDialogTest, ScriptedAnswersInOrderThenDefaults) {
  CScriptedDialogProvider p;
  HostMessageBox box = {"Title", "Body", HOST_DIALOG_INFO, kButtons, 3};
  ASSERT_TRUE(p.QueueAnswer(9));
  ASSERT_TRUE(p.QueueAnswer(7));
  EXPECT_EQ(p.ShowMessageBox(box), 9);
  EXPECT_EQ(p.ShowMessageBox(box), 7);
  EXPECT_EQ(p.ShowMessageBox(box), 8);  // the default button
  HostMessageBox plain = {"T", nullptr, HOST_DIALOG_ERROR, kButtons, 1};
  EXPECT_EQ(p.ShowMessageBox(plain), 7);  // no default: the first
  HostMessageBox none = {"T", "x", HOST_DIALOG_ERROR, nullptr, 0};
  EXPECT_EQ(p.ShowMessageBox(none), -1);
  EXPECT_EQ(p.ShownCount(), 5);
  EXPECT_STREQ(p.LastTitle(), "T");
  EXPECT_STREQ(p.LastText(), "x");
  p.SetClipboardText("copied");
  EXPECT_STREQ(p.Clipboard(), "copied");
  for (int i = 0; i < CScriptedDialogProvider::MAX_ANSWERS; ++i) EXPECT_TRUE(p.QueueAnswer(i));
  EXPECT_FALSE(p.QueueAnswer(99));
}

TEST_F(HostDialogTest, OverrideAndHeadlessChoice) {
  CScriptedDialogProvider mine;
  Host_SetDialogProvider(&mine);
  EXPECT_EQ(Host_GetDialogProvider(), &mine);
  Host_SetDialogProvider(nullptr);
  CheckHeadless([] {
    IHostDialogProvider* automatic = Host_GetDialogProvider();
    HostMessageBox box = {"Title", "Body", HOST_DIALOG_INFO, kButtons, 3};
    return automatic && automatic->ShowMessageBox(box) == 8;  // answered at once, nobody waits
  });
}

TEST_F(HostDialogTest, SdlBoxThatCannotShowAnswersTheDefault) {
  // The offscreen driver starts without a display but has no message boxes;
  // with a display SDL would fall back to a real box that waits for a person.
  CheckHeadless([] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    IHostDialogProvider* sdl = Host_CreateSDLDialogProvider();
    HostMessageBox box = {"Title", "Body", HOST_DIALOG_WARNING, kButtons, 3};
    return sdl && sdl->ShowMessageBox(box) == 8;
  });
}

}  // namespace
