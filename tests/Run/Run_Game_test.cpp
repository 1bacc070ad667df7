// A whole game run through the process shell: an asset file with two objects
// whose events are native routines, two rooms, key input, a room change and
// game_end, and the built-in table that the start-up registered.
#include <stdlib.h>

#include <string>
#include <vector>

#include "Code/Code_Compiled.h"
#include "Code/Code_Function.h"
#include "Code/Code_VM.h"
#include "Code/Code_Value.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_DS.h"
#include "Function/Function_File.h"
#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "Function/Function_Misc.h"
#include "Function/Function_Particle.h"
#include "Function/Function_Sound.h"
#include "Host/Host_Dialog.h"
#include "IO/IO_KeyCodes.h"
#include "IO/IO_Main.h"
#include "Instance/Instance_Class.h"
#include "Networking/Network_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_CurrentEvent.h"
#include "Run/Run_Global.h"
#include "Run/Run_Services.h"
#include "Run/Run_Shell.h"
#include "Runner/Runner_Load.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

using namespace AssetWriter;

namespace {

// Each value serves as the position in kNames, the position in the compiled function table and the
// codeIndex of an action, so all three have to keep the same order. Names ending in 0 belong to
// the player object and those ending in 1 to the crate.
enum ERoutine {
  kCreate0, kStep0, kAlarm0, kKey0, kRoomEnd0, kGameStart0, kCreate1, kStep1, kDestroy1, kRoomStart1, kGameEnd1,
  kRoutineCount
};
// The names are picked by routine number. A routine added without a name would leave a null
// pointer here, which Record would then turn into a std::string.
const char* const kNames[kRoutineCount] = {"Create", "Step", "Alarm", "Key", "RoomEnd", "GameStart",
                                           "Create", "Step", "Destroy", "RoomStart", "GameEnd"};

// The routines are plain function pointers and cannot carry a reference to the test, so their
// results go into globals that SetUp resets.
std::vector<std::string> g_log;
std::vector<std::string> g_table;  // the built-in names while the game ran
int g_room1Steps = 0;

// Writes one entry as name, instance id and step counter, for example "Alarm:100001@4". A null
// self is logged as id -1.
void Record(int routine, CInstance* self) {
  g_log.push_back(std::string(kNames[routine]) + ":" + std::to_string(self ? self->id : -1) + "@" +
                  std::to_string(Run_StepCounter));
}

// Calls a built-in by name, as compiled game code does.
void CallBuiltin(const char* name, CInstance* self, double arg, int32_t argc) {
  int32_t id = -1;
  ASSERT_TRUE(Function_Find(name, &id)) << name;
  ScriptValue result = {};
  ScriptValue a = {};
  Value_SetReal(&a, arg);
  // There is room for one argument only, so argc must be 0 or 1. With 0 the value is prepared but
  // not passed on as an argument.
  ScriptValue* args[1] = {&a};
  Builtin_CallByIndex(id, self, self, &result, argc, args);
  Value_Free(&result);
  Value_Free(&a);
}

// The routine number is a template parameter, so every routine is a function of its own and knows
// its number without being handed any extra data.
template <int N>
void Routine(CInstance* self, CInstance*) {
  Record(N, self);
  switch (N) {
    case kCreate0:
      // The alarm is counted down once per step, beginning with step 0, so 5 fires in step 4.
      self->alarm[0] = 5;
      break;
    case kStep0:
      // The key goes down during step 0 and up during step 1: one Keyboard event, in step 1.
      if (Run_StepCounter == 0) IO_OnKeyDown('A', false);
      if (Run_StepCounter == 1) IO_OnKeyUp('A');
      break;
    case kAlarm0:
      // The crate is destroyed before the room change is asked for, so its Destroy event is logged
      // ahead of RoomEnd. The pending change then ends the step early, which is why neither object
      // logs a Step in room 0 at counter 4.
      Command_InstanceDestroy(CInstance_Hash_Find(100002));
      CallBuiltin("room_goto", self, 1, 1);
      break;
    case kStep1:
      // The crate in room 0 runs this routine as well. The room test comes first, so g_room1Steps
      // grows only in room 1, and the second step there ends the game.
      if (Run_CurrentRoomIndex == 1 && ++g_room1Steps == 2) {
        for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) g_table.push_back(Function_GetName(i));
        CallBuiltin("game_end", self, 0, 0);
      }
      break;
    default:
      break;
  }
}

// Expands the number sequence into one table row per routine, so that row i holds Routine<i>. The
// table is static because the descriptor keeps using the pointer after this function returns.
template <int... N>
const SCompiledFunction* Table(std::integer_sequence<int, N...>) {
  static const SCompiledFunction table[] = {{"routine", nullptr, &Routine<N>}...};
  return table;
}

void Fill(GameDescriptor* d) {
  d->compiledFunctionCount = kRoutineCount;
  d->compiledFunctions = Table(std::make_integer_sequence<int, kRoutineCount>());
}

// Builds an event with a single action, whose codeIndex selects the row of the compiled function
// table to run.
SObjectEvent Ev(uint32_t type, uint32_t subtype, int32_t routine) {
  SObjectEvent e;
  e.type = type;
  e.subtype = subtype;
  SAction a;
  a.codeIndex = routine;
  e.actions.push_back(a);
  return e;
}

std::vector<uint8_t> TwoRoomGame() {
  CWriter w;
  SGen8 h;
  h.gameName = "TwoRooms";
  h.version = 14;
  h.roomOrder = {0, 1};
  WriteGEN8(w, h);
  std::vector<SObjectEntry> o(2);
  o[0].name = "player";
  // The subtype of the Keyboard event is the key code, the same 'A' that the Step routine passes
  // to IO_OnKeyDown.
  o[0].events = {Ev(0, 0, kCreate0), Ev(3, 0, kStep0), Ev(2, 0, kAlarm0), Ev(5, 'A', kKey0),
                 Ev(7, 5, kRoomEnd0), Ev(7, 2, kGameStart0)};
  o[1].name = "crate";
  o[1].events = {Ev(0, 0, kCreate1), Ev(3, 0, kStep1), Ev(1, 0, kDestroy1), Ev(7, 4, kRoomStart1),
                 Ev(7, 3, kGameEnd1)};
  WriteOBJT(w, o, 14);
  std::vector<SRoomEntry> r(2);
  r[0].name = "first";
  // At 1000 steps a second a frame lasts 1 ms, which keeps the run short.
  r[0].speed = 1000;
  SRoomInstanceRecord a, b, c;
  a.id = 100001;
  b.id = 100002;
  b.object = 1;
  r[0].instances = {a, b};
  r[1].name = "second";
  r[1].speed = 1000;
  c.id = 100003;
  c.object = 1;
  r[1].instances = {c};
  WriteROOM(w, r);
  // The string chunk is written last, after the chunks that name things.
  w.WriteSTRG();
  return w.Finish();
}

class GameRunTest : public ShellRunTest {
 protected:
  GameRunTest() : ShellRunTest(50) {}
  void SetUp() override {
    ShellRunTest::SetUp();
    // The filler has to be in place before Run, because loading the game asks it for the routines.
    // TearDown takes it away again so that later tests do not inherit it.
    Runner_SetDescriptorFiller(Fill);
    g_log.clear();
    g_table.clear();
    g_room1Steps = 0;
  }
  void TearDown() override {
    Runner_SetDescriptorFiller(nullptr);
    ShellRunTest::TearDown();
  }
};

TEST_F(GameRunTest, EventsRunInOrderThroughARoomChangeToGameEnd) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "game.dat", TwoRoomGame()));
  ASSERT_EQ(Run({"tolva", "-game", dir / "game.dat"}), 0);
  std::vector<std::string> expected = {
      "Create:100001@0", "Create:100002@0", "GameStart:100001@0", "RoomStart:100002@0",
      "Step:100001@0",   "Step:100002@0",                                              // key goes down
      "Key:100001@1",    "Step:100001@1",   "Step:100002@1",                           // key goes up
      "Step:100001@2",   "Step:100002@2",   "Step:100001@3", "Step:100002@3",
      "Alarm:100001@4",  "Destroy:100002@4",                                           // room_goto(1)
      "RoomEnd:100001@4",                                                              // the crate is gone
      "Create:100003@4", "RoomStart:100003@4",
      "Step:100003@4",   "Step:100003@5",                                              // game_end
      "GameEnd:100003@5"};
  // Comparing the whole list catches an extra, missing or reordered event. The counter stays at 4
  // across the room change because the broken-off step is not counted.
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(Run_Running, 0);
  EXPECT_EQ(dialogs_.ShownCount(), 0);
}

// Each area's built-ins sit together in the table, in the area's own order,
// and the areas follow one another in the start-up's order.
TEST_F(GameRunTest, BuiltInIdsFollowEachAreasOwnOrder) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "game.dat", TwoRoomGame()));
  ASSERT_EQ(Run({"tolva", "-game", dir / "game.dat"}), 0);
  ASSERT_FALSE(g_table.empty());
  struct {
    const char* area;
    void (*init)();
  } areas[] = {{"Game", InitGameFunctions},   {"Math", InitMathFunctions},         {"File", InitFileFunctions},
               {"Particle", InitParticleFunctions},
               {"Misc", InitMiscFunctions},   {"DS", InitDSFunctions},             {"Sound", InitSoundFunctions},
               {"Buffers", InitBufferFunctions}, {"Networking", InitNetworkingFunctions}};
  size_t at = 0;
  for (const auto& a : areas) {
    // Registers this area alone, so the table holds just its names, in its own order. They are
    // copied before Function_FreeTable empties the table for the next area.
    a.init();
    std::vector<std::string> own;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) own.push_back(Function_GetName(i));
    Function_FreeTable();
    ASSERT_FALSE(own.empty()) << a.area;
    // The search starts where the previous area ended, which is what checks the order of the
    // areas. Other names may stand in between.
    size_t start = at;
    while (start + own.size() <= g_table.size() && g_table[start] != own[0]) ++start;
    // If the first name is not found, start stops at the first place where the block no longer
    // fits. With 10 names in the table and 4 in the area that is 7, and 7 + 4 exceeds 10.
    ASSERT_LE(start + own.size(), g_table.size()) << a.area << " is not in the table after the areas before it";
    EXPECT_EQ(std::vector<std::string>(g_table.begin() + long(start), g_table.begin() + long(start + own.size())), own)
        << a.area;
    at = start + own.size();
  }
}

}  // namespace
