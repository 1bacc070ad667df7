// After the real start-up every service and hook that a running game uses is
// installed with the production routine. The check runs between the start of
// a pass and its frame loop, exactly as the process shell runs them.
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Services.h"
#include "Code/Code_EventName.h"
#include "Code/Code_VM.h"
#include "Debug/Debug_Link.h"
#include "Extension/Extension_Main.h"
#include "Function/Zarn_Callbacks.h"
#include "Host/Host_Dialog.h"
#include "IO/IO_Main.h"
#include "Instance/Instance_Class.h"
#include "Networking/Network_Main.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Particle/Particle_Effect.h"
#include "Particle/Particle_Step.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Events.h"
#include "Run/Run_Global.h"
#include "Run/Run_Services.h"
#include "Run/Run_Shell.h"
#include "Runner/Runner_Connect.h"
#include "Runner/Runner_Form.h"
#include "Sound/Sound_System.h"
#include "Sound/Audio_Device.h"
#include "Sound/Linux/Audio_OpenAL.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Main.h"
#include "Runner/Runner_Parameters.h"
#include "Steam/Steam_Main.h"
#include "Support/Support_DLL.h"
#include "TimeLine/TimeLine_Main.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "Variable/Variable_Access.h"
#include "Window/Window_Main.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"
#include "support/ScopedEnv.h"

using namespace AssetWriter;

namespace {

// A game of one object placed in one room.
std::vector<uint8_t> ProbeGame(uint32_t windowFlags = 0) {
  CWriter w;
  SGen8 h;
  h.gameName = "HookProbe";
  h.windowFlags = windowFlags;
  h.roomOrder = {0};
  WriteGEN8(w, h);
  SObjectEntry o;
  o.name = "obj_probe";
  WriteOBJT(w, {o}, 14);
  SRoomEntry r;
  r.name = "room_probe";
  SRoomInstanceRecord inst;
  r.instances = {inst};
  WriteROOM(w, {r});
  w.WriteSTRG();
  return w.Finish();
}

template <typename F>
const void* Address(F f) {
  return reinterpret_cast<const void*>(f);
}

// One hook: its name and whether the production routine is in place; a new
// hook adds one line here. Hooks without a getter (the step services, the
// message pumps of the VM, the input waits and program waits, the highscore
// text drawer) are proved by the end-to-end input games, which need them.
struct SHook {
  const char* name;
  bool (*installed)();
};

#define SAME(name, expr, routine) {name, [] { return Address(expr) == Address(routine); }}
#define SET(name, expr) {name, [] { return Address(expr) != nullptr; }}

const SHook kHooks[] = {
    // The frame loop and the game step.
    SAME("PerformEventAll", Run_Services().PerformEventAll, PerformEvent_All),
    SAME("HandleStep", Run_Services().HandleStep, HandleStep),
    SAME("HandleTimelines", Run_Services().HandleTimelines, Run_HandleTimelines),
    SAME("HandleAlarm", Run_Services().HandleAlarm, HandleAlarm),
    SAME("HandleKeyboard", Run_Services().HandleKeyboard, Run_HandleKeyboard),
    SAME("HandleJoystick", Run_Services().HandleJoystick, Run_HandleJoystick),
    SAME("HandleMouse", Run_Services().HandleMouse, HandleMouse),
    SAME("HandleOther", Run_Services().HandleOther, HandleOther),
    SAME("HandleCollision", Run_Services().HandleCollision, HandleCollision),
    SAME("NetworkProcess", Run_Services().NetworkProcess, Network_Process),
    SAME("SteamProcess", Run_Services().SteamProcess, Steam_Process),
    SAME("PlatformServicesTick", Run_Services().PlatformServicesTick, PlatformServices_Tick),
    SAME("ParticleUpdateAll", Run_Services().ParticleUpdateAll, ParticleSystem_UpdateAll),
    SAME("DrawRoom", Run_Services().DrawRoom, DrawRoom),
    SAME("RoomSetWindowSize", Run_Services().RoomSetWindowSize, Room_SetWindowSize),
    SAME("ObjectListsBuild", Run_Services().ObjectListsBuild, ObjectLists_Build),
    SET("ExtensionRunInitFunctions", Run_Services().ExtensionRunInitFunctions),
    SET("ExtensionRunFinalFunctions", Run_Services().ExtensionRunFinalFunctions),
    SAME("WindowSetCursor", Run_Services().WindowSetCursor, Window_SetCursor),
    SAME("EffectClear", Run_Services().EffectClear, Effect_Clear),
    SAME("DrawVirtualButtons", Run_Services().DrawVirtualButtons, IO_DrawVirtualButtons),
    // The run-time error report.
    SET("Error context (the machine's, else the interpreter's)", Code_Services().ErrorContext),
    {"Error globals", [] { return Code_Services().GlobalVariables && Code_Services().GlobalVariables() != nullptr; }},
    SAME("Error time-line names", Code_Services().TimeLineName, TimeLine_GetName),
    SET("Error display changes", Code_Services().ApplyDisplayChanges),
    SAME("Error settle before the form", Code_Services().SettleBeforeModal, ProcessMessages),
    SAME("Error clears input", Code_Services().ClearInput, IO_Clear),
    SET("Error pending room code", Code_Services().SetPendingRoomCode),
    SAME("Error posts the quit", Code_Services().PostQuit, Shell_PostQuitAfterError),
    SAME("Error to the debugger", Code_Services().DebuggerTakesErrors, Debug_TakesErrors),
    SAME("Error pauses in the debugger", Code_Services().DebuggerPause, Debug_PauseForError),
    {"Event names name objects", [] { return std::string(EventName_ObjectName(0)) == Object_GetName(0); }},
    SET("Physics events", Physics_PerformEvent),
    SAME("PhysicsFreeDefinitions", Run_Services().PhysicsFreeDefinitions, Physics_FreeDefinitions),
    SAME("Audio device", Audio_Device(), Audio_OpenALDevice()),
    {"Sound reads the game file", [] { return SoundFile_Length() > 0 && SoundFile_Length() == Form_State().length; }},
    {"Variable instance access", [] {
       const SVariableInstanceAccess& a = Variable_InstanceAccess();
       return a.listOffset >= 0 && a.slot && a.forEachTarget;
     }},
};

#undef SAME
#undef SET

// Every slot of a table of routines is filled.
template <typename T>
std::vector<int> EmptySlots(const T& table) {
  static_assert(sizeof(T) % sizeof(void*) == 0, "a table of routines only");
  const void* const* slots = reinterpret_cast<const void* const*>(&table);
  std::vector<int> empty;
  for (size_t i = 0; i < sizeof(T) / sizeof(void*); ++i)
    if (!slots[i]) empty.push_back(int(i));
  return empty;
}

class RunnerHooksTest : public LeakCheckedTest {
 protected:
  // The instance id hash lives for the process.
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  void SetUp() override {
    driver_ = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "dummy");
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    Host_SetDialogProvider(&dialogs_);
    Run_ResetServices();
    // Start-up fills it again (the test environment filled it for the process).
    saved_ = Code_Services();
    Code_ResetServices();
  }
  void TearDown() override {
    Run_ResetServices();
    Code_Services() = saved_;
    Host_SetDialogProvider(nullptr);
    unsetenv("XDG_DATA_HOME");
    driver_.reset();  // a later suite's games and GL tests read the driver
    LeakCheckedTest::TearDown();
  }
  std::unique_ptr<ScopedEnv> driver_;
  TempFolder data_;
  CScriptedDialogProvider dialogs_{true};
  SCodeServices saved_;

  // Starts a pass over the game with the given command-line options.
  // (-noaudio: the test process never opens OpenAL, see ShellRun.h)
  bool Start(const std::vector<uint8_t>& game, const std::string& options, bool* noGame) {
    if (!SaveFile(dir_ / "probe.dat", game)) return false;
    Runner_SetCommandLine(("runner -noaudio -game \"" + (dir_ / "probe.dat") + "\" " + options).c_str());
    Runner_ConnectModules();
    return Shell_StartPass(noGame);
  }
  void End(bool noGame) {
    Shell_FrameLoop(1);
    Shell_EndPass(noGame);
    Runner_FreeOptions();
    Parameters_Clear();
    // The switches that outlive a pass.
    g_Startup.steam = 0;
    Run_ExternalCallsDisabled = 0;
    DLL_SetCallsDisabled(false);
  }
  TempFolder dir_;
};

TEST_F(RunnerHooksTest, TheRealStartUpInstallsEveryProductionHook) {
  bool noGame = false;
  ASSERT_TRUE(Start(ProbeGame(), "", &noGame));
  ASSERT_STREQ(Object_GetName(0), "obj_probe");

  for (const SHook& h : kHooks) EXPECT_TRUE(h.installed()) << h.name;
  EXPECT_EQ(EmptySlots(Run_Services()), std::vector<int>{}) << "slots of SRunServices left empty";
  EXPECT_EQ(EmptySlots(Code_Services()), std::vector<int>{}) << "slots of SCodeServices left empty";
  End(noGame);
}

// The platform-service switch (header flag 0x1000 or -steam) leaves the
// external-call built-ins and the dll_ constants out; the ids after them move down.
TEST_F(RunnerHooksTest, PlatformServiceSwitchLeavesExternalCallsOut) {
  struct Case {
    uint32_t flags;
    const char* options;
    bool external;
  } cases[] = {{0, "", true}, {0x1000, "", false}, {0, "-steam", false}, {0x1000, "-ext", false}};
  int32_t withCalls = -1;
  for (const Case& c : cases) {
    bool noGame = false;
    ASSERT_TRUE(Start(ProbeGame(c.flags), c.options, &noGame)) << c.flags << c.options;
    int32_t id = -1, showId = -1;
    ScriptValue v = {};
    EXPECT_EQ(Function_Find("external_call", &id), c.external) << c.flags << c.options;
    EXPECT_EQ(Function_Find("external_define8", &id), c.external);
    EXPECT_EQ(ConstantFind("dll_cdecl", &v), c.external);
    EXPECT_TRUE(ConstantFind("ty_string", &v));
    ASSERT_TRUE(Function_Find("show_debug_message", &showId));
    if (withCalls < 0) withCalls = showId;
    EXPECT_EQ(showId, c.external ? withCalls : withCalls - 21) << c.flags << c.options;
    EXPECT_EQ(DLL_CallsDisabled(), std::string(c.options) == "-ext");  // -ext: calls return at once
    End(noGame);
  }
}

}  // namespace
