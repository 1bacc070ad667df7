#include "Host/Host_Dialog.h"

#include <cstdlib>

#include "support/LeakCheck.h"

namespace {

const HostDialogButton kButtons[] = {{7, "Yes", false}, {8, "No", true}, {9, "Later", false}};

bool Headless() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !(x && x[0]) && !(w && w[0]);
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
  if (!Headless()) GTEST_SKIP() << "a display is present";
  IHostDialogProvider* automatic = Host_GetDialogProvider();
  ASSERT_NE(automatic, nullptr);
  HostMessageBox box = {"Title", "Body", HOST_DIALOG_INFO, kButtons, 3};
  EXPECT_EQ(automatic->ShowMessageBox(box), 8);  // answered at once, nobody waits
}

TEST_F(HostDialogTest, SdlBoxThatCannotShowAnswersTheDefault) {
  if (!Headless()) GTEST_SKIP() << "a display is present; a real box would wait for a person";
  // The offscreen driver starts without a display but has no message boxes.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  IHostDialogProvider* sdl = Host_CreateSDLDialogProvider();
  unsetenv("SDL_VIDEODRIVER");
  if (!sdl) GTEST_SKIP() << "SDL video could not start";
  HostMessageBox box = {"Title", "Body", HOST_DIALOG_WARNING, kButtons, 3};
  EXPECT_EQ(sdl->ShowMessageBox(box), 8);
}

}  // namespace
