#include "Files/IO/IO_Main.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/IO/IO_KeyCodes.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"

namespace {

class IOMainTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    IO_SetRecordFile(nullptr, false);
    IO_Init();
    IO_SetFirstSnapshot(false);
  }
  void TearDown() override {
    IO_End();
    IO_SetGuiTransform(nullptr);
    LeakCheckedTest::TearDown();
  }
  TempFolder dir_;
};

TEST_F(IOMainTest, KeyHeldOverThreeSteps) {
  struct Step {
    bool downBefore;
    bool held, pressed, released;
  } steps[] = {
      {true, true, true, false},
      {true, true, false, false},
      {true, true, false, false},
      {false, false, false, true},
      {false, false, false, false},
  };
  for (const Step& s : steps) {
    if (s.downBefore) IO_LiveKeyDown(VK_LEFT);
    else IO_LiveKeyUp(VK_LEFT);
    IO_StartStep();
    EXPECT_EQ(IO_KeyDown(VK_LEFT), s.held);
    EXPECT_EQ(IO_KeyPressed(VK_LEFT), s.pressed);
    EXPECT_EQ(IO_KeyReleased(VK_LEFT), s.released);
  }
  // A tap between two steps still shows as pressed and released once.
  IO_LiveKeyDown('A');
  IO_LiveKeyUp('A');
  IO_StartStep();
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_KeyDown('A'));
  EXPECT_FALSE(IO_KeyDown(300));
}

TEST_F(IOMainTest, SettersAndKeyboardString) {
  IO_SetKey(300);
  EXPECT_EQ(IO_GetKey(), 0);
  IO_LiveKeyDown('B');
  IO_SetLastKey(65);
  EXPECT_EQ(IO_GetLastKey(), 65);
  EXPECT_EQ(IO_Live()->key, 0);
  std::string longText(2000, 'x');
  IO_SetKeyboardString(longText.c_str());
  EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
  IO_SetKeyboardString("h\xC3\xA9\xE2\x82\xAC");  // h, e-acute, euro sign
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9\xE2\x82\xAC");
  IO_SetKeyboardString(nullptr);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  IO_SetKeyMap('W', VK_UP);
  EXPECT_EQ(IO_MapKey('W'), VK_UP);
  EXPECT_EQ(IO_MapKey(400), 400);
  IO_LiveKeyDown('W');
  IO_StartStep();
  EXPECT_TRUE(IO_KeyDown(VK_UP));
  IO_SetMouseButton(4, 0);
  IO_SetMouseButton(2, 10);
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(IO_GetMouseButton(10), 0);
  EXPECT_FALSE(IO_MouseDown(1, 99));
}

// The step state as the accessors see it, in the record layout, followed by
// keyboard_string as text.
std::vector<uint8_t> ProbeStep() {
  SInputState probe;
  memset(&probe, 0, sizeof(probe));
  for (int k = 0; k < 256; ++k) {
    probe.keyDown[k] = IO_KeyDown(k);
    probe.keyPressed[k] = IO_KeyPressed(k);
    probe.keyReleased[k] = IO_KeyReleased(k);
  }
  for (int d = 0; d < kIOMouseDevices; ++d) {
    probe.mouseButton[d] = IO_GetMouseButton(d);
    for (int b = 1; b <= 3; ++b) {
      probe.mouseDown[d * 3 + b - 1] = IO_MouseDown(b, d);
      probe.mousePressed[d * 3 + b - 1] = IO_MousePressed(b, d);
      probe.mouseReleased[d * 3 + b - 1] = IO_MouseReleased(b, d);
    }
  }
  probe.lastKey = IO_GetLastKey();
  probe.key = IO_GetKey();
  IO_GetMousePosition(&probe.mouseX, &probe.mouseY);
  std::vector<uint8_t> frame(kIORecordSize);
  IO_EncodeFrame(probe, frame.data());
  std::string typed = IO_GetKeyboardString();
  frame.insert(frame.end(), typed.begin(), typed.end());
  return frame;
}

// Feeds a scripted live input over several steps.
std::vector<std::vector<uint8_t>> RunScript() {
  std::vector<std::vector<uint8_t>> frames;
  for (int step = 0; step < 6; ++step) {
    if (step == 1) IO_LiveKeyDown(VK_SPACE);
    if (step == 3) IO_LiveKeyUp(VK_SPACE);
    if (step == 2) IO_LiveMouseDown(MB_LEFT, 0);
    if (step == 4) IO_LiveMouseUp(MB_LEFT, 0);
    IO_Live()->mouseX = 10 * step;
    IO_Live()->mouseY = -step;
    if (step == 5) IO_SetKeyboardString("typed");
    IO_StartStep();
    frames.push_back(ProbeStep());
  }
  return frames;
}

TEST_F(IOMainTest, RecordThenPlayBack) {
  std::string file = dir_ / "input.rec";
  IO_SetRecordFile(file.c_str(), false);
  IO_Init();
  ASSERT_TRUE(IO_IsRecording());
  auto recorded = RunScript();
  IO_End();
  std::string bytes = TempFolder::ReadFile(file);
  ASSERT_EQ(bytes.size(), 6u * kIORecordSize);
  // Step 2 (space held, left button pressed): spot-check the layout.
  const uint8_t* f = reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * kIORecordSize;
  EXPECT_EQ(f[2060 + VK_SPACE], 1);  // held
  EXPECT_EQ(f[2572 + VK_SPACE], 0);  // pressed the step before
  EXPECT_EQ(f[2968 + 0], 1);         // left button pressed
  EXPECT_EQ(f[2828], 1);             // mouse_button of device 0
  EXPECT_EQ(f[3026], 20);            // mouse x
  EXPECT_EQ(f[2052], VK_SPACE);      // keyboard_lastkey

  IO_SetRecordFile(file.c_str(), true);
  IO_Init();
  ASSERT_TRUE(IO_IsPlayingBack());
  IO_LiveKeyDown('Q');  // live input is ignored during playback
  std::vector<std::vector<uint8_t>> played;
  for (int step = 0; step < 6; ++step) {
    IO_StartStep();
    played.push_back(ProbeStep());
  }
  ASSERT_EQ(played.size(), recorded.size());
  for (size_t i = 0; i < played.size(); ++i) EXPECT_TRUE(played[i] == recorded[i]) << "step " << i;
  EXPECT_FALSE(IO_KeyDown('Q'));
  // Past the end: nothing is pressed any more, held keys stay.
  IO_StartStep();
  EXPECT_FALSE(IO_MouseReleased(MB_LEFT, 0));
  EXPECT_EQ(std::string(IO_GetKeyboardString()), "typed");
}

TEST_F(IOMainTest, UnopenableRecordFileLeavesRecordingOff) {
  IO_SetRecordFile((dir_ / "no/such/dir/f.rec").c_str(), false);
  IO_Init();
  EXPECT_FALSE(IO_IsRecording());
  IO_SetRecordFile((dir_ / "missing.rec").c_str(), true);
  IO_Init();
  EXPECT_FALSE(IO_IsPlayingBack());
}

TEST_F(IOMainTest, VirtualButtonsFromIniAndTouches) {
  IniFile ini(nullptr, false);
  ini.OpenFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nKEY=VK_LEFT\n"
      "[IO_BUTTON_1]\nX=100\nY=0\nW=10\nH=10\nBUTTON=MB_RIGHT\n"
      "[IO_BUTTON_2]\nKEY=z\n");
  IO_ReadVirtualButtons(&ini);
  SVirtualButton* b0 = IO_GetVirtualButton(0);
  EXPECT_EQ(b0->flags, 1 | 4);  // in use, read from options.ini
  EXPECT_EQ(b0->right, 40);
  EXPECT_EQ(b0->bottom, 60);
  EXPECT_EQ(b0->key, VK_LEFT);
  EXPECT_EQ(IO_GetVirtualButton(1)->button, MB_RIGHT);
  EXPECT_EQ(IO_GetVirtualButton(1)->key, 0);
  EXPECT_EQ(IO_GetVirtualButton(2)->key, 'z');
  EXPECT_EQ(IO_AllocVirtualButton(), IO_GetVirtualButton(3));

  struct Step {
    int32_t x, y;  // touch position, or -1 for none
    bool held, pressed, released;
  } steps[] = {
      {15, 25, false, true, false}, {39, 59, true, false, false}, {20, 30, true, false, false},
      {40, 30, false, false, true},  // the right edge is outside
      {-1, -1, false, false, false},
  };
  for (const Step& s : steps) {
    SPointerRecord* p = IO_StepPointers();
    if (s.x >= 0) p[0] = {-1, s.x, s.y, {0, 0}};
    IO_StartStep();
    EXPECT_EQ(IO_KeyDown(VK_LEFT), s.held) << s.x;
    EXPECT_EQ(IO_KeyPressed(VK_LEFT), s.pressed) << s.x;
    EXPECT_EQ(IO_KeyReleased(VK_LEFT), s.released) << s.x;
    EXPECT_EQ(p[0].status, 0) << "the press is consumed";
  }
  // A mouse-button button, through a GUI transform that halves positions.
  IO_SetGuiTransform([](int32_t x, int32_t y, int32_t* gx, int32_t* gy) { *gx = x / 2, *gy = y / 2; });
  IO_StepPointers()[5] = {-7, 210, 10, {0, 0}};
  IO_StartStep();
  EXPECT_TRUE(IO_MousePressed(MB_RIGHT, 0));
  // Freed while the press holds it: released in the next step.
  IO_FreeVirtualButton(1);
  EXPECT_EQ(IO_GetVirtualButton(1)->flags, 0);
  IO_StartStep();
  EXPECT_TRUE(IO_MouseReleased(MB_RIGHT, 0));
  IO_StartStep();
  EXPECT_FALSE(IO_MouseReleased(MB_RIGHT, 0));
  // A room's end clears the game's own records and keeps those of options.ini.
  IO_AllocVirtualButton()->flags = 1;
  IO_ClearVirtualButtons();
  EXPECT_EQ(IO_GetVirtualButton(0)->flags, 1 | 4);
  EXPECT_EQ(IO_GetVirtualButton(1)->flags, 0);
}

// A saved game's records replace the table under a held press: a record that
// changed releases its old key and presses its new one; one that stayed is
// still held.
TEST_F(IOMainTest, ALoadedRecordThatChangesUnderAHeldPressReleasesAndPressesAgain) {
  for (int32_t key : {'Q', 'R'}) {
    SVirtualButton* b = IO_AllocVirtualButton();
    IO_SetVirtualButtonRect(b, 0, 0, 10, 10);
    b->key = key;
    b->flags = 1;
  }
  auto hold = [] {
    IO_StepPointers()[0] = {-1, 5, 5, {0, 0}};
    IO_StartStep();
  };
  hold();
  EXPECT_TRUE(IO_KeyPressed('Q'));
  EXPECT_TRUE(IO_KeyPressed('R'));
  hold();
  std::vector<SVirtualButton> saved(kIOVirtualButtons);
  for (int i = 0; i < kIOVirtualButtons; ++i) saved[size_t(i)] = *IO_GetVirtualButton(i);
  saved[0].key = 'W';
  IO_ApplyState(saved.data());
  hold();
  EXPECT_TRUE(IO_KeyReleased('Q'));
  EXPECT_TRUE(IO_KeyPressed('W'));
  EXPECT_TRUE(IO_KeyDown('R'));
  EXPECT_FALSE(IO_KeyReleased('R'));
}

// Rectangles at the ends of the 32-bit range wrap as virtual_key_add's do
// (through unsigned sums), whether they come from options.ini or a script.
TEST_F(IOMainTest, VirtualButtonRectanglesNearTheLimitsWrap) {
  IniFile ini(nullptr, false);
  ini.OpenFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\n"
      "[IO_BUTTON_0]\nX=2147483647\nY=-2147483648\nW=10\nH=-1\nKEY=VK_LEFT\n"
      "[IO_BUTTON_1]\nX=-5\nY=2147483600\nW=2147483647\nH=2147483647\nKEY=a\n");
  IO_ReadVirtualButtons(&ini);
  SVirtualButton fromScript = {};
  struct SCase {
    int32_t x, y, w, h, right, bottom;
  } cases[] = {
      {2147483647, INT32_MIN, 10, -1, -2147483639, 2147483647},
      {-5, 2147483600, 2147483647, 2147483647, 2147483642, -49},
  };
  for (int i = 0; i < 2; ++i) {
    const SCase& c = cases[i];
    const SVirtualButton* b = IO_GetVirtualButton(i);
    EXPECT_EQ(b->x, c.x) << i;
    EXPECT_EQ(b->w, c.w) << i;
    EXPECT_EQ(b->right, c.right) << i;
    EXPECT_EQ(b->bottom, c.bottom) << i;
    IO_SetVirtualButtonRect(&fromScript, c.x, c.y, c.w, c.h);
    EXPECT_EQ(fromScript.right, b->right) << i;
    EXPECT_EQ(fromScript.bottom, b->bottom) << i;
  }
}

}  // namespace

namespace {
// What a script set before the first step of the process survives the first
// snapshot; later snapshots take the live state as it is.
TEST_F(IOMainTest, FirstSnapshotStartsFromTheStepState) {
  IO_SetFirstSnapshot(true);
  IO_LiveKeyDown('E');
  IO_LiveMouseDown(1, 0);
  IO_SetKey('Q');
  IO_SetMouseLastButton(2, 0);
  IO_StartStep();
  EXPECT_EQ(IO_GetKey(), 'Q');
  EXPECT_EQ(IO_GetMouseLastButton(0), 2);
  // Live presses made before it are kept.
  EXPECT_TRUE(IO_KeyPressed('E') && IO_KeyDown('E'));
  EXPECT_TRUE(IO_MousePressed(1, 0) && IO_MouseDown(1, 0));
  IO_SetKey('Z');
  IO_SetMouseLastButton(3, 0);
  IO_StartStep();
  EXPECT_EQ(IO_GetKey(), 'Q') << "only the first snapshot copies the step state back";
  EXPECT_EQ(IO_GetMouseLastButton(0), 2);
  IO_LiveKeyDown('W');
  IO_StartStep();
  EXPECT_EQ(IO_GetKey(), 'W');
  EXPECT_TRUE(IO_KeyPressed('W'));
}
}  // namespace
