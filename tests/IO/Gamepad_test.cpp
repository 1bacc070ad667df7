/*
 * Checks gamepad input at two levels. GamepadRecordTest fills one pad by hand and feeds it raw
 * arrays through Update, so dead zone, thresholds, press edges and connection events are tested
 * without a device. VirtualDeviceTest attaches SDL virtual joysticks and goes through the script
 * builtins instead. There a gamepad's change travels from the virtual device through IO_StartStep
 * into the pad, and connection events wait until Run_HandleAsync performs them, so the tests must
 * run those calls in that order before they look.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_Main.h"
#include "Host/Host_Input.h"
#include "support/AsyncTest.h"
#include "support/BuiltinCall.h"
#include "support/ScopedEnv.h"

namespace {

class GamepadRecordTest : public AsyncFixture<LeakCheckedTest> {
 protected:
  void SetUp() override {
    AsyncFixture<LeakCheckedTest>::SetUp();
    Gamepad_SetCount(1);
    // The global table and pad_ point at the same object. Gamepad_Free in TearDown releases it
    // through the table, so a test must not delete pad_ itself.
    g_Gamepads[0] = pad_ = new CGamepad(16, 4);
    // Written straight to the field, not through SetConnected, so that no event is queued:
    // ConnectionEvents expects exactly two.
    pad_->connected = 1;
  }
  void TearDown() override {
    Gamepad_Free();
    AsyncFixture<LeakCheckedTest>::TearDown();
  }
  // Axis 1 gets the negated value of axis 0, so one call covers both signs. The raw slots are not
  // in script order: slot 10 is read back through code 32775 and slot 12 through 32769.
  void Poll(float axis, float trigger, float face1) {
    float b[16] = {}, a[4] = {axis, -axis, 0, 0};
    b[10] = trigger;
    b[12] = face1;
    pad_->Update(b, a);
  }
  CGamepad* pad_ = nullptr;
};

// What lies outside the dead zone is stretched back to the full range: with 0.2, a raw 0.6 gives
// (0.6 - 0.2) / (1 - 0.2) = 0.5, 0.1 gives 0 and -1 stays -1. Code 99 maps to no axis and reads 0.
// 0x1000 | 12 reads button 12 as an axis, which is 1 because each row polls with that button down.
TEST_F(GamepadRecordTest, DeadZoneAndAxisMapping) {
  const struct {
    float deadZone, raw;
    int32_t axis;
    float want;
  } cases[] = {{0.2f, 0.1f, 32785, 0},   {0.2f, 0.6f, 32785, 0.5f}, {0.2f, -1, 32785, -1},
               {0, 0.25f, 32785, 0.25f}, {0, 0.25f, 32786, 0.25f},  // the left stick's y is stored up-positive
               {0, 0.25f, 99, 0},        {0, 0.25f, 0x1000 | 12, 1}};
  for (const auto& c : cases) {
    pad_->axisDeadZone = c.deadZone;
    Poll(c.raw, 0, 1);
    EXPECT_FLOAT_EQ(pad_->AxisValue(Gamepad_MapAxis(c.axis)), c.want) << c.raw << " " << c.axis;
  }
}

TEST_F(GamepadRecordTest, ButtonsTriggersAndAxesAsButtons) {
  // The default threshold is 0.5 and counts as down: 128 / 256 is exactly 0.5 and passes, 127 /
  // 256 falls just short. The second poll therefore also yields a release, since the one before it
  // was down.
  Poll(0, 128 / 256.0f, 0);
  EXPECT_FLOAT_EQ(pad_->ButtonValue(Gamepad_MapButton(32775)), 0.5f);
  EXPECT_TRUE(pad_->ButtonCheck(Gamepad_MapButton(32775)));
  Poll(0, 127 / 256.0f, 0);
  EXPECT_FALSE(pad_->ButtonCheck(Gamepad_MapButton(32775)));
  EXPECT_TRUE(pad_->ButtonReleased(Gamepad_MapButton(32775)));

  Poll(0, 0, 1);
  EXPECT_TRUE(pad_->ButtonPressed(Gamepad_MapButton(32769)));
  Poll(0, 0, 1);
  EXPECT_FALSE(pad_->ButtonPressed(Gamepad_MapButton(32769)));  // one poll only
  EXPECT_TRUE(pad_->ButtonCheck(Gamepad_MapButton(32769)));

  Poll(-0.8f, 0, 0);  // axis 0 negative, axis 1 positive
  // 0x1000 reads an axis as a button and 0x2000 picks its negative half. Axis 0 at -0.8 thus gives
  // 0.8 with the flag and 0 without it.
  EXPECT_FLOAT_EQ(pad_->ButtonValue(0x1000 | 0x2000 | 0), 0.8f);
  EXPECT_FLOAT_EQ(pad_->ButtonValue(0x1000 | 0), 0);
  EXPECT_TRUE(pad_->ButtonPressed(0x1000 | 1));
  EXPECT_FLOAT_EQ(pad_->ButtonValue(0x1000 | 77), 0);  // no such axis
  EXPECT_FALSE(pad_->ButtonCheck(-1));

  // Motor strengths are clamped to 0..1.
  pad_->SetVibration(2, -1);
  EXPECT_EQ(pad_->leftMotor, 1);
  EXPECT_EQ(pad_->rightMotor, 0);
}

TEST_F(GamepadRecordTest, ConnectionEvents) {
  // 600 characters are cut to the buffer size less one, which leaves room for the terminating
  // zero.
  pad_->SetDescription(std::string(600, 'x').c_str());
  EXPECT_EQ(std::strlen(pad_->description), size_t(GAMEPAD_DESCRIPTION_SIZE - 1));
  Poll(0.5f, 0, 1);
  // Losing the pad also clears its counts and readings, so the 0.5 polled just before must not
  // linger on the axis.
  pad_->SetConnected(0);
  EXPECT_EQ(pad_->ButtonCount(), 0);
  EXPECT_EQ(pad_->currentAxes[0], 0);
  pad_->SetConnected(0);  // no change, no event
  pad_->SetConnected(1);
  Run_HandleAsync();
  ASSERT_EQ(PerformedEvents().size(), 2u);
  EXPECT_EQ(PerformedEvents()[0].code, 75);
  auto entries = PerformedEvents()[0].entries;
  std::sort(entries.begin(), entries.end());
  // Newest first on the request list: "discovered" fires before "lost".
  std::vector<std::string> types;
  for (const PerformedEvent& e : PerformedEvents())
    for (const auto& kv : e.entries)
      if (kv.first == "event_type") types.push_back(kv.second);
  EXPECT_EQ(types.size(), 2u);
  EXPECT_NE(std::find(types.begin(), types.end(), "gamepad lost"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "gamepad discovered"), types.end());
  // The maps that carried the event data must be gone once the events have been performed.
  EXPECT_EQ(LiveMaps(), 0);
}

// Devices made by SDL itself: virtual joysticks and game controllers.
class VirtualDeviceTest : public AsyncFixture<BuiltinTest> {
 protected:
  static void SetUpTestSuite() {
    AsyncFixture<BuiltinTest>::SetUpTestSuite();
    // The drivers are chosen for the whole suite, before any test's SetUp starts SDL input.
    video_ = new ScopedEnv("SDL_VIDEODRIVER", "dummy");
    audio_ = new ScopedEnv("SDL_AUDIODRIVER", "dummy");
  }
  // Later suites' GL tests and games read the drivers.
  static void TearDownTestSuite() {
    delete video_;
    delete audio_;
    video_ = audio_ = nullptr;
  }
  static inline ScopedEnv *video_ = nullptr, *audio_ = nullptr;
  // A skip returns from SetUp at once, but googletest still runs TearDown. attached_ is 0 then, so
  // nothing is detached.
  void SetUp() override {
    AsyncFixture<BuiltinTest>::SetUp();
    if (!Host_InputInit()) GTEST_SKIP() << "SDL cannot start its joystick subsystem here";
    InitInteractionFunctions();
    InitGamepadFunctions();
    IO_Init();
  }
  void TearDown() override {
    // Goes from the highest index down, because SDL numbers devices by position and removing a
    // lower one could renumber those still to be detached.
    for (int i = 15; i >= 0; --i)
      if (attached_ & (1u << i)) Host_VirtualJoystickDetach(i);
    IO_End();  // frees the pads
    AsyncFixture<BuiltinTest>::TearDown();
  }
  // Remembers the device as bit d, so that TearDown detaches it even when an assertion ends the
  // test early. A negative result is a failed attach and must not be used as a shift count.
  int32_t Attach(bool gamepad, int axes, int buttons, int hats) {
    int32_t d = Host_VirtualJoystickAttach(gamepad, axes, buttons, hats);
    if (d >= 0) attached_ |= 1u << d;
    return d;
  }
  void Detach(int32_t d) {
    Host_VirtualJoystickDetach(d);
    attached_ &= ~(1u << d);
  }
  // Drops events performed earlier, then runs the queue, so the result holds just what was queued
  // since the last run.
  static std::vector<std::string> EventTypes() {
    PerformedEvents().clear();
    Run_HandleAsync();
    std::vector<std::string> out;
    for (const PerformedEvent& e : PerformedEvents())
      for (const auto& kv : e.entries)
        if (kv.first == "event_type") out.push_back(kv.second);
    return out;
  }
  uint32_t attached_ = 0;
};

TEST_F(VirtualDeviceTest, OlderJoystickBuiltins) {
  // With no device the stick reads as centred (101) and the hat as unpressed (-1).
  EXPECT_EQ(Real("joystick_exists", {1}), 0);
  EXPECT_EQ(Real("joystick_direction", {1}), 101);
  EXPECT_EQ(Real("joystick_pov", {1}), -1);
  int32_t d = Attach(false, 6, 8, 1);
  ASSERT_EQ(d, 0);
  EXPECT_EQ(Real("joystick_exists", {3}), 1);  // anything but 2 is the first
  EXPECT_EQ(Real("joystick_exists", {2}), 0);
  EXPECT_EQ(Real("joystick_axes", {1}), 6);
  EXPECT_EQ(Real("joystick_buttons", {1}), 8);
  EXPECT_EQ(Real("joystick_has_pov", {1}), 1);
  // The positions fit (x + 32768) / 32767 - 1: -32768 gives -1, -1 gives exactly 0, and 32767 ends
  // slightly above 1. Direction is 103 with both axes at their low end and 99 with both at their
  // high end.
  const struct {
    int16_t x, y;
    double dir, xpos;
  } cases[] = {{-32768, -32768, 103, -1}, {32767, 32767, 99, 65535 / 32767.0 - 1}, {-1, -1, 101, 0}};
  for (const auto& c : cases) {
    Host_VirtualJoystickSetAxis(d, 0, c.x);
    Host_VirtualJoystickSetAxis(d, 1, c.y);
    EXPECT_EQ(Real("joystick_direction", {1}), c.dir) << c.x;
    EXPECT_DOUBLE_EQ(Real("joystick_xpos", {1}), c.xpos) << c.x;
  }
  // The host counts buttons from 0 and the script from 1, so host button 2 is script button 3.
  Host_VirtualJoystickSetButton(d, 2, true);
  EXPECT_EQ(Real("joystick_check_button", {1, 3}), 1);
  EXPECT_EQ(Real("joystick_check_button", {1, 33}), 0);
  Host_VirtualJoystickSetHat(d, 0, 2);  // right
  EXPECT_EQ(Real("joystick_pov", {1}), 90);
  Host_VirtualJoystickSetHat(d, 0, 0);
  EXPECT_EQ(Real("joystick_pov", {1}), -1);
}

TEST_F(VirtualDeviceTest, GamepadComesReadsAndGoes) {
  EXPECT_EQ(Real("gamepad_is_supported"), 1);
  EXPECT_EQ(Real("gamepad_get_device_count"), 4);
  EXPECT_TRUE(EventTypes().empty());
  int32_t d = Attach(true, 6, 15, 0);
  ASSERT_GE(d, 0);
  Host_VirtualJoystickSetAxis(d, 4, -32768);  // triggers at rest
  Host_VirtualJoystickSetAxis(d, 5, -32768);
  IO_StartStep();  // the poll notices the new device and scans
  EXPECT_EQ(EventTypes(), std::vector<std::string>{"gamepad discovered"});
  EXPECT_EQ(Real("gamepad_is_connected", {0}), 1);
  EXPECT_NE(Call("gamepad_get_description", {0}).text, "");
  // The pad reports 16 buttons although the device was attached with 15.
  EXPECT_EQ(Real("gamepad_button_count", {0}), 16);

  Host_VirtualJoystickSetButton(d, 0, true);  // A
  Host_VirtualJoystickSetAxis(d, 1, -32768);   // left stick pushed up
  IO_StartStep();
  EXPECT_EQ(Real("gamepad_button_check_pressed", {0, 32769}), 1);
  EXPECT_EQ(Real("gamepad_button_check", {0, 32770}), 0);
  EXPECT_LT(Real("gamepad_axis_value", {0, 32786}), -0.99);  // up reads negative, as on the original pads
  // Nothing changed since the last step, so the press edge ends while the button stays held.
  IO_StartStep();
  EXPECT_EQ(Real("gamepad_button_check_pressed", {0, 32769}), 0);
  EXPECT_EQ(Real("gamepad_button_check", {0, 32769}), 1);

  Real("gamepad_set_vibration", {0, 2, -1});
  // An out-of-range threshold is reported and the old 0.5 stays in force.
  Real("gamepad_set_button_threshold", {0, 1.5});
  EXPECT_TRUE(Reported("Button threshold is outside the accepted range"));
  EXPECT_FLOAT_EQ(float(Real("gamepad_get_button_threshold", {0})), 0.5f);
  // Slot 7 lies beyond the four slots and reads as an unconnected pad.
  EXPECT_EQ(Real("gamepad_is_connected", {7}), 0);
  EXPECT_EQ(Call("gamepad_get_description", {7}).text, "");
  Error_ResetState();
  Real("gamepad_axis_value", {0});
  EXPECT_TRUE(Reported("Wrong number of arguments to function or script."));

  // As with attaching, the loss is noticed by the next step, not by the detach itself.
  Detach(d);
  IO_StartStep();
  EXPECT_EQ(EventTypes(), std::vector<std::string>{"gamepad lost"});
  EXPECT_EQ(Real("gamepad_is_connected", {0}), 0);
  EXPECT_EQ(Call("gamepad_get_description", {0}).text, "");
}

}  // namespace
