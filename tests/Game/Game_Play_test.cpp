// The game itself, played headless through the process shell: keys go in
// through the input module between frames and the game's state is read back
// through its instances, slots and globals.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_Load.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Descriptor.h"
#include "Host/Host_Dialog.h"
#include "Host/Host_Window.h"
#include "support/LeakCheck.h"

namespace {

// The test's side of every frame: called before the frame's step with the
// frame number; returns false to end the run (the game then ends as with Q).
std::function<bool(int32_t)> g_frame;
int32_t g_frameNumber = 0;

// Built-ins whose areas this build still lacks (see the test below that
// lists them) stand in as routines that do nothing, so a missing drawing
// call does not end the run through the error form.
void DoNothing(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

void StandInForMissingBuiltIns() {
  for (int32_t f = 0; f < GF_Count; ++f) {
    int32_t id = g_GameFunctionRefs[f].id;
    if (id >= 0 && Function_GetRoutine(id) == nullptr) Function_Replace(g_GameFunctionRefs[f].name, DoNothing);
  }
}

bool g_standIns = true;

void FrameHook() {
  Start_Frame();
  if (g_frameNumber == 0 && g_standIns) StandInForMissingBuiltIns();
  if (g_frame && !g_frame(g_frameNumber)) Run_Running = 0;
  ++g_frameNumber;
}

struct IdHashBeforeLeakCheck {
  IdHashBeforeLeakCheck() { CInstance_Hash_Init(); }
};

class GamePlay : private IdHashBeforeLeakCheck, public LeakCheckedTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TOLVA_MAX_FRAMES", "6000", 1);
    Host_SetDialogProvider(&dialogs_);
    Run_ResetServices();
    Run_Services().StartFrame = FrameHook;
    Runner_SetDescriptorFiller(CompiledGame_FillDescriptor);
    Run_FrameWaitEnabled = false;
    Random_SetSeed(1234);
    g_frameNumber = 0;
    g_frame = nullptr;
    g_standIns = true;
  }
  void TearDown() override {
    g_frame = nullptr;
    unsetenv("TOLVA_MAX_FRAMES");
    Run_FrameWaitEnabled = true;
    Runner_SetDescriptorFiller(nullptr);
    Run_ResetServices();
    Host_SetDialogProvider(nullptr);
    dialogs_.Reset();
    // The compiled globals, the user-variable names and the last error text
    // live for the process; the test gives them back.
    Form_Free();
    Code_Variable_FreeAll();
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }
  int Play(std::function<bool(int32_t)> frame, std::vector<std::string> extra = {"-noaudio"}) {
    g_frame = std::move(frame);
    std::vector<std::string> args = {"tolva"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(&s[0]);
    return Shell_Main(int(argv.size()), argv.data());
  }
  CScriptedDialogProvider dialogs_{true};
};

// Queries on the running game.
int32_t Count(int32_t object) { return Command_InstanceNumber(object); }

CInstance* First(int32_t object) {
  if (!Run_CurrentRoom) return nullptr;
  for (CInstance* i = Run_CurrentRoom->active.first; i; i = i->next)
    if (i->objectIndex == object && !i->deleted) return i;
  return nullptr;
}

std::vector<CInstance*> All(int32_t object) {
  std::vector<CInstance*> out;
  if (!Run_CurrentRoom) return out;
  for (CInstance* i = Run_CurrentRoom->active.first; i; i = i->next)
    if (i->objectIndex == object && !i->deleted) out.push_back(i);
  return out;
}

double Slot(CInstance* inst, int32_t slot) { return inst->variableSlots[slot].real; }
double Global(int32_t g) { return Game_Global(g)->real; }

// A key that goes down before one frame's step and up before the next.
struct KeyTap {
  int32_t key = 0, upAt = -1;
  void Press(int32_t k, int32_t frame) {
    key = k;
    upAt = frame + 1;
    IO_OnKeyDown(k, false);
  }
  void Tick(int32_t frame) {
    if (frame == upAt) IO_OnKeyUp(key);
  }
};

struct SLevel {
  int32_t players, marbles, enemies, titles, starts, retries, nexts;
  double showTitle, level;
};

SLevel LevelNow() {
  CInstance* controller = First(OBJ_gameController);
  return {Count(OBJ_player), Count(OBJ_marble), Count(OBJ_enemy), Count(OBJ_titleScreen), Count(OBJ_startButton),
          Count(OBJ_retryButton), Count(OBJ_nextLevelButton), Global(GG_showTitle),
          controller ? Slot(controller, SLOT_level) : -1};
}

TEST_F(GamePlay, TitleScreenThenEnterStartsLevelOne) {
  SLevel title{}, level1{};
  int32_t width = 0, height = 0, startedAt = -1;
  KeyTap tap;
  Play([&](int32_t f) {
    tap.Tick(f);
    if (f == 5) {
      title = LevelNow();
      HostWindow_GetClientSize(&width, &height);
      tap.Press(13, f);  // Enter presses the start button
      startedAt = f;
    }
    if (startedAt >= 0 && f == startedAt + 5) {
      level1 = LevelNow();
      return false;
    }
    return true;
  });
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  // The title: the version screen, the start button, 101 marbles, one enemy, no player.
  EXPECT_EQ(title.showTitle, 1);
  EXPECT_EQ(title.titles, 1);
  EXPECT_EQ(title.starts, 1);
  EXPECT_EQ(title.marbles, 101);
  EXPECT_EQ(title.enemies, 1);
  EXPECT_EQ(title.players, 0);
  // Level 1: one player, one marble, one enemy.
  EXPECT_EQ(level1.showTitle, 0);
  EXPECT_EQ(level1.level, 1);
  EXPECT_EQ(level1.players, 1);
  EXPECT_EQ(level1.marbles, 1);
  EXPECT_EQ(level1.enemies, 1);
  EXPECT_EQ(level1.titles + level1.starts + level1.retries + level1.nexts, 0);
  EXPECT_EQ(dialogs_.ShownCount(), 0);
}

TEST_F(GamePlay, EveryBuiltInTheGameCallsHasARoutine) {
  std::vector<std::string> missing;
  bool checked = false;
  g_standIns = false;
  Play([&](int32_t) {
    for (int32_t f = 0; f < GF_Count; ++f) {
      int32_t id = g_GameFunctionRefs[f].id;
      if (id < 0 || Function_GetRoutine(id) == nullptr) missing.push_back(g_GameFunctionRefs[f].name);
    }
    checked = true;
    return false;
  });
  EXPECT_TRUE(checked);
  // Areas not in this build yet: the drawing of text, and the Zarn area's url_open.
  const std::vector<std::string> pending = {"draw_text", "url_open"};
  for (const std::string& name : missing) {
    EXPECT_NE(std::find(pending.begin(), pending.end(), name), pending.end()) << name << " has no routine";
    printf("built-in without a routine: %s\n", name.c_str());
  }
}

}  // namespace
