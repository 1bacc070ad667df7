/*
 * Checks the global built-in variables by setting and reading them by name, with no instance,
 * through the same Variable_SetValue and Variable_GetValue path. The fixture registers the
 * variable table, makes a fresh current room and swaps in a console that captures messages. Its
 * helpers turn a name into an id and wrap the value in a ScriptValue, so a test can compare plain
 * numbers and text. Much of the state behind the variables is global, so the fixture rebuilds it
 * around each test, and tests that change further globals put those back themselves.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Action.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "support/CaptureConsole.h"
#include "support/LeakCheck.h"

namespace {
// A name that is not found records a failure naming it, but the test carries on with the negative
// id that is returned.
int32_t Id(const char* name) {
  int32_t id = Variable_BuiltIn_Find(name);
  EXPECT_GE(id, 0) << name;
  return id;
}

class GlobalVariableTest : public LeakCheckedTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  // The table is registered first because the helpers look names up in it. The room is created
  // before it is made current, and the old console is remembered before log_ takes its place.
  void SetUp() override {
    Runner_RegisterVariables();
    Run_Global_Init();
    Error_ResetState();
    Error_SetDisplay(false);
    IO_Clear();
    room_ = new CRoom();
    Run_SetCurrentRoom(room_);
    saved_ = OutputConsole;
    OutputConsole = &log_;
  }
  // Undoes SetUp. The console goes back first because log_ dies with the fixture, and the current
  // room is cleared before room_ is deleted so that the global does not point at freed memory. The
  // base class comes last, once the room, table and arguments have been released.
  void TearDown() override {
    OutputConsole = saved_;
    Run_SetCurrentRoom(nullptr);
    delete room_;
    Room_Free();
    Platform_FreeFolders();
    IO_Clear();
    Error_ResetState();
    Run_Global_Free();
    Variable_BuiltIn_Free();
    Arguments_FreeAll();
    LeakCheckedTest::TearDown();
  }
  bool Set(const char* name, int32_t index, double d) {
    ScriptValue v;
    Value_SetReal(&v, d);
    return Variable_SetValue(nullptr, Id(name), index, &v);
  }
  // A null text cannot go through Value_SetString here, so that value is put together by hand as a
  // string kind with a zero payload. It lets a test tell a null string from an empty one on the
  // way in.
  bool SetText(const char* name, const char* text) {
    ScriptValue v;
    if (text != nullptr) {
      Value_SetString(&v, text);
    } else {
      v.i64 = 0;
      v.flags = 0;
      v.kind = VALUE_STRING;
    }
    bool ok = Variable_SetValue(nullptr, Id(name), ARRAY_NO_INDEX, &v);
    Value_Free(&v);
    return ok;
  }
  double Get(const char* name, int32_t index = ARRAY_NO_INDEX) {
    ScriptValue out;
    // The odd starting number exposes a getter that reports success without writing: the kind
    // would still be real, but -12345 would not match the expected value.
    Value_SetReal(&out, -12345);
    EXPECT_TRUE(Variable_GetValue(nullptr, Id(name), index, &out)) << name;
    EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
    double d = out.real;
    Value_Free(&out);
    return d;
  }
  // Null and empty text both come back as "", so a caller that must tell them apart passes isNull.
  // The text is copied into a std::string before Value_Free releases the value.
  std::string GetText(const char* name, bool* isNull = nullptr) {
    ScriptValue out;
    Value_SetReal(&out, 0);
    EXPECT_TRUE(Variable_GetValue(nullptr, Id(name), ARRAY_NO_INDEX, &out)) << name;
    EXPECT_EQ(out.Kind(), VALUE_STRING) << name;
    if (isNull) *isNull = out.str == nullptr;
    std::string s = out.str ? out.str : "";
    Value_Free(&out);
    return s;
  }

  CRoom* room_ = nullptr;
  CaptureConsole log_;
  tagIConsole* saved_ = nullptr;
};

// Marks an access without an index, as in score rather than score[0].
constexpr int32_t NO = ARRAY_NO_INDEX;

// Rows run in order, so a row may depend on what an earlier one stored.
struct SetGetCase {
  // The name written and the name read may differ: the colour and color spellings have to share
  // one stored value. The same holds for indexes, where a write to 9 is read back at 0.
  const char* set;
  int32_t setIndex;
  double value;
  const char* get;
  int32_t getIndex;
  double expected;
};

// Expected values are compared exactly, so fields kept as float are written as double(0.3f) rather
// than 0.3. Clamped variables show their limit instead of the value given, as with
// transition_steps, where 0 and -5 both read back as 1.
const SetGetCase kCases[] = {
    {"score", NO, 7.5, "score", NO, 8},  // halves to even
    {"score", NO, 6.5, "score", NO, 6},
    {"lives", NO, 3.2, "lives", NO, 3},
    {"health", NO, 0.5, "health", NO, 0.5},  // unrounded
    {"show_lives", NO, 0.5, "show_lives", NO, 0},  // 0.5 rounds to 0
    {"show_lives", NO, 1, "show_lives", NO, 1},
    {"show_health", NO, -3, "show_health", NO, 0},
    {"show_score", NO, 0, "show_score", NO, 0},
    {"cursor_sprite", NO, 2.5, "cursor_sprite", NO, 2},
    {"transition_steps", NO, 0, "transition_steps", NO, 1},
    {"transition_steps", NO, -5, "transition_steps", NO, 1},
    {"transition_steps", NO, 30, "transition_steps", NO, 30},
    {"transition_kind", NO, 3, "transition_kind", NO, 0},
    {"room_speed", NO, 59.6, "room_speed", NO, 60},
    {"room_persistent", NO, 1, "room_persistent", NO, 1},
    {"background_colour", NO, 16777215, "background_color", NO, 16777215},
    {"background_colour", NO, -1, "background_color", NO, 4294967295.0},  // read unsigned
    {"background_color", NO, 255, "background_colour", NO, 255},
    {"background_showcolour", NO, 1, "background_showcolor", NO, 1},
    {"background_visible", 2, 0.5, "background_visible", 2, 0},
    {"background_visible", 2, 1, "background_visible", 2, 1},
    {"background_x", 9, 10, "background_x", 0, 10},  // outside 0..7 selects 0
    {"background_x", 7, 3, "background_x", 7, 3},
    {"background_alpha", 3, 0.3, "background_alpha", 3, double(0.3f)},
    {"background_index", 1, 4.5, "background_index", 1, 4},
    {"background_blend", 1, -2, "background_blend", 1, -2},
    {"view_enabled", NO, 1, "view_enabled", NO, 1},
    {"view_xview", 9, 10, "view_xview", NO, 10},
    {"view_angle", 1, 0.1, "view_angle", 1, double(0.1f)},
    {"view_xport", 1, 2.5, "view_xport", 1, 2},
    {"view_object", 5, 100001, "view_object", 5, 100001},
    {"view_visible", -1, 1, "view_visible", 0, 1},
    {"mouse_button", NO, 2, "mouse_button", NO, 2},
    {"mouse_button", NO, 0, "mouse_button", NO, 2},  // only 1, 2 and 3 are stored
    {"mouse_lastbutton", NO, 3, "mouse_lastbutton", NO, 3},
    {"keyboard_key", NO, 65, "keyboard_key", NO, 65},
    {"keyboard_lastkey", NO, 66, "keyboard_lastkey", NO, 66},
    {"error_occurred", NO, 0.5, "error_occurred", NO, 1},  // compared unrounded
    {"error_occurred", NO, 0.49, "error_occurred", NO, 0},
};

TEST_F(GlobalVariableTest, SetThenGet) {
  for (const SetGetCase& c : kCases) {
    SCOPED_TRACE(c.set);
    // The write must succeed even where the value is adjusted or dropped. Setting mouse_button to
    // 0 returns true, yet the 2 from the row before is still read.
    EXPECT_TRUE(Set(c.set, c.setIndex, c.value));
    EXPECT_EQ(Get(c.get, c.getIndex), c.expected);
  }
  EXPECT_TRUE(Run_ScoreShownSet);
  // The write to background_x[9] must have landed in slot 0 of the room itself. The later row for
  // index 7 leaves that slot alone, so 10 is still there.
  EXPECT_EQ(room_->backgrounds[0].x, 10.0f);
  EXPECT_EQ(room_->views[0].xview, 10.0f);
  EXPECT_NE(log_.text.find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                           "SV_TransitionKind() .\n"),
            std::string::npos);
}

TEST_F(GlobalVariableTest, ReadOnlyVariablesRefuseWrites) {
  const char* readOnly[] = {"room_width", "room_height", "room_first", "room_last", "instance_count",
                            "instance_id", "fps", "delta_time", "current_time", "event_type", "async_load",
                            "working_directory", "debug_mode", "argument_relative", "application_surface"};
  for (const char* name : readOnly) {
    EXPECT_FALSE(Set(name, NO, 1)) << name;
    // The refusal has to agree with the table's own flag.
    EXPECT_EQ(g_BuiltinVariables[Id(name)].canSet, 0) << name;
  }
}

TEST_F(GlobalVariableTest, RoomSpeedBelowOneIsReportedAndKept) {
  // The starting speed of 30 makes it visible that the refused write left the old value in place.
  room_->speed = 30;
  EXPECT_FALSE(Set("room_speed", NO, 0.4));  // rounds to 0
  EXPECT_EQ(room_->speed, 30);
  EXPECT_NE(log_.text.find("Trying to set the room speed to a value <= 0."), std::string::npos);
}

TEST_F(GlobalVariableTest, RoomGotoQueuesKnownRoomsAndStopsOnUnknownOnes) {
  Room_InsertTemplate(0, new CRoom());
  Room_InsertTemplate(1, new CRoom());
  // The play order is the reverse of the index order, so room_first giving 1 and room_last giving
  // 0 shows that they follow the order and not the numbers.
  int32_t order[] = {1, 0};
  Room_SetOrder(order, 2);
  EXPECT_EQ(Get("room_first"), 1);
  EXPECT_EQ(Get("room_last"), 0);
  Run_CurrentRoomIndex = 1;
  EXPECT_EQ(Get("room"), 1);
  // Writing room does not switch at once but leaves a request in Run_PendingRoomCode. 0.4 rounds
  // to room 0, which exists. Room 7 does not, so the code becomes -400 and a message is logged,
  // while the write itself still reports success.
  EXPECT_TRUE(Set("room", NO, 0.4));
  EXPECT_EQ(Run_PendingRoomCode, 0);
  EXPECT_TRUE(Set("room", NO, 7));
  EXPECT_EQ(Run_PendingRoomCode, -400);
  EXPECT_NE(log_.text.find("Unexisting room number: 7"), std::string::npos);
}

TEST_F(GlobalVariableTest, InstanceIdWalksTheActiveListInDepthOrder) {
  CInstance* a = new CInstance(0, 0, 100001, -1, false);
  CInstance* b = new CInstance(0, 0, 100002, -1, false);
  // Both depths are set before the insertion, since the place in the list depends on depth. The
  // checks below compare with the list's own first and next links.
  a->depth = a->listDepth = 5;
  b->depth = b->listDepth = -5;
  InstanceList_Insert(&room_->active, a);
  InstanceList_Insert(&room_->active, b);
  EXPECT_EQ(Get("instance_count"), 2);
  EXPECT_EQ(Get("instance_id", 0), double(room_->active.first->id));
  EXPECT_EQ(Get("instance_id", 1), double(room_->active.first->next->id));
  // With two instances, index 2 is past the end and gives -4. Leaving out the index gives -4 as
  // well, unlike the view variables, where it selects slot 0.
  EXPECT_EQ(Get("instance_id", 2), -4);
  EXPECT_EQ(Get("instance_id"), -4);
  // Both are unlinked before they are deleted, so the room's list holds no dangling pointers when
  // TearDown deletes the room.
  InstanceList_Remove(&room_->active, a);
  InstanceList_Remove(&room_->active, b);
  delete a;
  delete b;
}

TEST_F(GlobalVariableTest, RoomVariablesFailWithoutARoom) {
  // Only the current room is cleared. room_ still owns the object, so TearDown can delete it as
  // usual.
  Run_SetCurrentRoom(nullptr);
  ScriptValue out;
  Value_SetReal(&out, 0);
  EXPECT_FALSE(Variable_GetValue(nullptr, Id("room_width"), NO, &out));
  EXPECT_FALSE(Variable_GetValue(nullptr, Id("view_xview"), 0, &out));
  EXPECT_FALSE(Set("background_x", 0, 1));
}

TEST_F(GlobalVariableTest, TextVariables) {
  EXPECT_EQ(GetText("caption_score"), "");
  EXPECT_EQ(GetText("caption_health"), "Health: ");
  const char* names[] = {"caption_score", "caption_lives", "caption_health", "room_caption", "error_last",
                         "keyboard_string"};
  for (const char* name : names) {
    EXPECT_TRUE(SetText(name, "T\xc3\xa9xt")) << name;
    EXPECT_EQ(GetText(name), "T\xc3\xa9xt") << name;
    EXPECT_FALSE(Set(name, NO, 5)) << name;  // a number is not a text
  }
  EXPECT_TRUE(SetText("error_last", nullptr));
  EXPECT_EQ(GetText("error_last"), "");
}

TEST_F(GlobalVariableTest, KeyboardLastCharIsOneUtf8Character) {
  // The character is stored as a code point and read as UTF-8: 0xE9 becomes two bytes and 0x20AC
  // three. Writing goes the other way and keeps just the first character, while empty text stores
  // 0.
  IO_SetLastChar(0xE9);
  EXPECT_EQ(GetText("keyboard_lastchar"), "\xc3\xa9");
  IO_SetLastChar(0x20AC);
  EXPECT_EQ(GetText("keyboard_lastchar"), "\xe2\x82\xac");
  EXPECT_TRUE(SetText("keyboard_lastchar", "xyz"));
  EXPECT_EQ(IO_GetLastChar(), 'x');
  EXPECT_TRUE(SetText("keyboard_lastchar", nullptr));  // changes nothing
  EXPECT_EQ(IO_GetLastChar(), 'x');
  EXPECT_TRUE(SetText("keyboard_lastchar", ""));
  EXPECT_EQ(IO_GetLastChar(), 0);
}

TEST_F(GlobalVariableTest, EngineStateReads) {
  Run_EventType = 3;
  Run_EventNumber = 1;
  Run_EventObject = 12;
  EXPECT_EQ(Get("event_type"), 3);
  EXPECT_EQ(Get("event_number"), 1);
  EXPECT_EQ(Get("event_object"), 12);
  EXPECT_EQ(Get("event_action"), 0);
  // These are plain globals that the fixture does not reset, so they are put back here.
  Run_EventType = Run_EventNumber = Run_EventObject = 0;
  EXPECT_EQ(Get("async_load"), -1);
  g_AsyncLoad = 4;
  EXPECT_EQ(Get("async_load"), 4);
  g_AsyncLoad = -1;
  EXPECT_EQ(Get("iap_data"), -1);
  Action_RelativeFlag = 1;
  EXPECT_EQ(Get("argument_relative"), 1);
  Action_RelativeFlag = 0;
  EXPECT_EQ(Get("argument_relative"), 0);
  EXPECT_EQ(Get("debug_mode"), 0);  // no game header
  Timing_Init();
  EXPECT_LT(Get("current_time"), 1000);
  // The top bit of the id is set, so as a signed 32-bit number it reads as -17899859.
  EXPECT_EQ(Get("application_surface"), double(int32_t(0xFEEEDEADu)));
  // Starting values, which must not be affected by the lives and health that other tests set.
  EXPECT_EQ(Get("lives"), -1);
  EXPECT_EQ(Get("health"), 100);
  bool isNull = false;
  std::string program = GetText("program_directory");
  EXPECT_FALSE(program.empty());
  EXPECT_NE(program.back(), '/');
  GetText("working_directory", &isNull);
  EXPECT_TRUE(isNull);  // no game file yet
  EXPECT_EQ(GetText("game_display_name"), "Created with the Tolva engine");
}
}  // namespace

namespace {
// Kept at namespace scope because the event handler below is a lambda without captures.
std::vector<int32_t> g_fired;
}

// Falling from above 0 to 0 or below fires No More Lives (other 6) or No More
// Health (other 9) once, through the game's event service.
TEST_F(GlobalVariableTest, LivesAndHealthFireTheirEventsWhenTheyRunOut) {
  Run_ResetServices();
  Run_Services().PerformEventAll = [](int32_t type, int32_t subtype) {
    EXPECT_EQ(type, 7);
    g_fired.push_back(subtype);
  };
  struct Case {
    const char* name;
    double from, to;
    std::vector<int32_t> fired;
  } cases[] = {
      {"lives", 3, 0, {6}},    {"lives", 0, 0, {}},     {"lives", 0, -1, {}},   {"lives", 1, -2, {6}},
      {"lives", 1, 0.4, {6}},  // rounds to 0
      {"lives", 2, 1, {}},     {"health", 0, 0.5, {}},  {"health", 0.5, 0, {9}}, {"health", 0.1, -3, {9}},
      {"health", -1, -2, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Set(c.name, NO, c.from));
    // Cleared after the starting value is set, because that write may fire an event too: health
    // begins at 100, so the first health row, starting from 0, already runs it out.
    g_fired.clear();
    ASSERT_TRUE(Set(c.name, NO, c.to));
    EXPECT_EQ(g_fired, c.fired) << c.name << " " << c.from << " -> " << c.to;
  }
  // Removes the handler so that it does not stay installed for later tests.
  Run_ResetServices();
}
