// The game itself, played headless through the process shell: keys go in
// through the input module between frames and the game's state is read back
// through its instances, slots and globals.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Controller.h"
#include "Game/Game_Descriptor.h"
#include "Game/Game_Value.h"
#include "Host/Host_Dialog.h"
#include "Host/Host_Window.h"
#include "support/EndToEnd.h"
#include "support/OpenALChild.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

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

class GamePlay : public ShellRunTest {
 protected:
  GamePlay() : ShellRunTest(6000) {}
  void SetUp() override {
    ShellRunTest::SetUp();
    Run_Services().StartFrame = FrameHook;
    Runner_SetDescriptorFiller(CompiledGame_FillDescriptor);
    Debug_RoomSpeedSync = 0;
    Random_SetSeed(1234);
    g_frameNumber = 0;
    g_frame = nullptr;
    g_standIns = true;
  }
  void TearDown() override {
    g_frame = nullptr;
    Debug_RoomSpeedSync = 1;
    Runner_SetDescriptorFiller(nullptr);
    // The compiled globals, the user-variable names and the last error text
    // live for the process; the test gives them back.
    Form_Free();
    Code_Variable_FreeAll();
    Error_ResetState();
    ShellRunTest::TearDown();
  }
  int Play(std::function<bool(int32_t)> frame, bool sound = false) {
    g_frame = std::move(frame);
    return RunShell({"tolva"}, sound);
  }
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

// A left click on an instance, as the window's SDL events bring it: the
// button goes down over the middle of the instance and up a frame later.
struct Click {
  int32_t x = 0, y = 0, upAt = -1;
  void On(CInstance* inst, int32_t frame) {
    inst->Compute_BoundingBox();
    int32_t w = 0, h = 0;
    HostWindow_GetClientSize(&w, &h);
    x = (inst->bbox_left + inst->bbox_right) / 2 * w / Run_CurrentRoom->width;
    y = (inst->bbox_top + inst->bbox_bottom) / 2 * h / Run_CurrentRoom->height;
    EndToEnd::CFrame().MouseButton(x, y, 1, true);
    upAt = frame + 1;
  }
  void Tick(int32_t frame) {
    if (frame == upAt) EndToEnd::CFrame().MouseButton(x, y, 1, false);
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

TEST_F(GamePlay, TitleScreenThenAClickOnStartStartsLevelOne) {
  SLevel title{}, level1{};
  int32_t width = 0, height = 0, startedAt = -1;
  Click click;
  Play([&](int32_t f) {
    click.Tick(f);
    if (f == 5) {
      title = LevelNow();
      HostWindow_GetClientSize(&width, &height);
      click.On(First(OBJ_startButton), f);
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

int32_t ParticleSystemsInUse() {
  int32_t n = 0;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) n += ParticleSystem_Exists(i) ? 1 : 0;
  return n;
}

// F1 on the title restarts the room, which ends the enemy without its Destroy
// event: its particle system goes too, rather than streaming on as a still
// second fireball through Start and staying for good. Three F1s, then Start:
// the systems in use stay as many as at first.
TEST_F(GamePlay, F1OnTheTitleLeavesNoOldFireballBehind) {
  KeyTap tap;
  double first = -1;
  int32_t before = -1, firstStreaming = -1;
  std::vector<int32_t> afterF1;
  std::vector<bool> oldKept;
  int32_t afterStart = -1, playing = -1;
  Play([&](int32_t f) {
    tap.Tick(f);
    if (f == 8) {
      first = Global(GG_Sname);
      before = ParticleSystemsInUse();
      firstStreaming = ParticleSystem_ParticleCount(int32_t(first));
    }
    if (f == 10 || f == 30 || f == 50) tap.Press(112, f);
    if (f == 28 || f == 48 || f == 68) {
      afterF1.push_back(ParticleSystemsInUse());
      double now = Global(GG_Sname);
      // The first system's index may be taken again, by the new enemy only.
      oldKept.push_back(ParticleSystem_Exists(int32_t(first)) && now != first);
    }
    if (f == 70) tap.Press(13, f);
    if (f == 90) {
      afterStart = ParticleSystemsInUse();
      playing = Count(OBJ_player);
      return false;
    }
    return true;
  });
  ASSERT_GE(first, 0);
  EXPECT_GT(firstStreaming, 0);
  EXPECT_GT(before, 0);
  EXPECT_EQ(afterF1, std::vector<int32_t>(3, before));
  EXPECT_EQ(oldKept, std::vector<bool>(3, false));
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(afterStart, before);
}

// Holds the arrow keys that bring the player's speed toward one that carries
// it onto a point; the keys go down and up only when that changes.
struct Steering {
  bool down[4] = {};  // left, right, up, down
  void Set(int32_t k, bool on) {
    static const int32_t keys[4] = {37, 39, 38, 40};
    if (down[k] == on) return;
    down[k] = on;
    if (on)
      IO_OnKeyDown(keys[k], false);
    else
      IO_OnKeyUp(keys[k]);
  }
  void Axis(int32_t less, int32_t more, double from, double to, double speed) {
    double want = std::max(-6.0, std::min(6.0, (to - from) * 0.08));
    Set(less, speed > want + 0.15);
    Set(more, speed < want - 0.15);
  }
  void Toward(CInstance* target) {
    CInstance* player = First(OBJ_player);
    if (!player || !target) {
      Release();
      return;
    }
    Axis(0, 1, player->x, target->x, Slot(player, SLOT_speedX));
    Axis(2, 3, player->y, target->y, Slot(player, SLOT_speedY));
  }
  void Release() {
    for (int32_t k = 0; k < 4; ++k) Set(k, false);
  }
};

CInstance* FreeMarble() {
  for (CInstance* m : All(OBJ_marble))
    if (Slot(m, SLOT_isAttached) == 0) return m;
  return nullptr;
}

// Level one, won by steering onto its marble: the marble joins the player,
// the enemy is destroyed, the next-level button comes up at the centre, and
// Enter starts level two with two marbles.
TEST_F(GamePlay, WinningALevelBringsTheNextWithMoreMarbles) {
  KeyTap tap;
  Steering steer;
  int32_t phase = 0, wonAt = -1, nextAt = -1;
  SLevel won{}, level2{};
  double attached = -1, nextX = 0, nextY = 0;
  Play([&](int32_t f) {
    tap.Tick(f);
    if (phase == 0 && f == 5) {
      tap.Press(13, f);
      phase = 1;
    } else if (phase == 1 && Count(OBJ_player) == 1) {
      if (Count(OBJ_nextLevelButton) == 1) {
        steer.Release();
        won = LevelNow();
        attached = Slot(First(OBJ_player), SLOT_attachedMarbles);
        nextX = First(OBJ_nextLevelButton)->x;
        nextY = First(OBJ_nextLevelButton)->y;
        wonAt = f;
        tap.Press(13, f);
        phase = 2;
      } else {
        steer.Toward(FreeMarble());
      }
    } else if (phase == 2 && Count(OBJ_nextLevelButton) == 0 && Count(OBJ_player) == 1) {
      level2 = LevelNow();
      nextAt = f;
      return false;
    }
    return f < 3000;
  });
  ASSERT_GT(wonAt, 0) << "level one was never won";
  EXPECT_EQ(won.marbles, 1);
  EXPECT_EQ(attached, 1);
  EXPECT_EQ(won.enemies, 0);
  EXPECT_EQ(won.nexts, 1);
  EXPECT_EQ(nextX, 512);
  EXPECT_EQ(nextY, 384);
  ASSERT_GT(nextAt, 0) << "the next button did not start a level";
  EXPECT_EQ(level2.level, 2);
  EXPECT_EQ(level2.players, 1);
  EXPECT_EQ(level2.marbles, 2);
  EXPECT_EQ(level2.enemies, 1);
  EXPECT_EQ(dialogs_.ShownCount(), 0);
}

// F1 on the title raises the level; in level two one marble joins the
// player, and space lets it go again (the player's count back at 0).
TEST_F(GamePlay, SpaceReleasesTheAttachedMarbles) {
  KeyTap tap;
  Steering steer;
  int32_t phase = 0;
  double levelAfterF1 = 0, countBefore = -1, countAfter = -1, attachedAfter = -1;
  int32_t marbles = 0, nexts = -1;
  Play([&](int32_t f) {
    tap.Tick(f);
    if (phase == 0 && f == 5) {
      tap.Press(112, f);  // F1
      phase = 1;
    } else if (phase == 1 && f == 10) {
      levelAfterF1 = Slot(First(OBJ_gameController), SLOT_level);
      tap.Press(13, f);
      phase = 2;
    } else if (phase == 2 && Count(OBJ_player) == 1) {
      marbles = Count(OBJ_marble);
      CInstance* player = First(OBJ_player);
      if (Slot(player, SLOT_attachedMarbles) >= 1) {
        steer.Release();
        countBefore = Slot(player, SLOT_attachedMarbles);
        IO_OnKeyDown(32, false);
        phase = 3;
        tap.upAt = -1;
        return true;
      }
      steer.Toward(FreeMarble());
    } else if (phase == 3) {
      // One step with space down has run.
      CInstance* player = First(OBJ_player);
      countAfter = player ? Slot(player, SLOT_attachedMarbles) : -1;
      attachedAfter = 0;
      for (CInstance* m : All(OBJ_marble)) attachedAfter += Slot(m, SLOT_isAttached);
      nexts = Count(OBJ_nextLevelButton);
      IO_OnKeyUp(32);
      return false;
    }
    return f < 3000;
  });
  EXPECT_EQ(levelAfterF1, 2);
  EXPECT_EQ(marbles, 2);
  EXPECT_EQ(countBefore, 1);
  EXPECT_EQ(countAfter, 0);
  EXPECT_EQ(attachedAfter, 0);
  EXPECT_EQ(nexts, 0);
}

// Holding space keeps the marble away; the player meets the enemy, is
// destroyed and the retry button comes up; Enter retries level one.
TEST_F(GamePlay, AnEnemyReachingThePlayerEndsInTheRetryButton) {
  KeyTap tap;
  Steering steer;
  int32_t phase = 0, diedAt = -1, retriedAt = -1;
  SLevel lost{}, again{};
  double retryX = 0, retryY = 0;
  Play([&](int32_t f) {
    tap.Tick(f);
    if (phase == 0 && f == 5) {
      tap.Press(13, f);
      phase = 1;
    } else if (phase == 1 && Count(OBJ_player) == 1) {
      IO_OnKeyDown(32, false);
      phase = 2;
    } else if (phase == 2 && Count(OBJ_retryButton) == 0) {
      // Left alone the enemy circles the player; the player meets it.
      steer.Toward(First(OBJ_enemy));
    }
    if (phase == 2 && Count(OBJ_retryButton) == 1) {
      steer.Release();
      IO_OnKeyUp(32);
      lost = LevelNow();
      retryX = First(OBJ_retryButton)->x;
      retryY = First(OBJ_retryButton)->y;
      diedAt = f;
      phase = 3;
    } else if (phase == 3 && f == diedAt + 2) {
      tap.Press(13, f);
      phase = 4;
    } else if (phase == 4 && Count(OBJ_player) == 1) {
      again = LevelNow();
      retriedAt = f;
      return false;
    }
    return f < 3000;
  });
  ASSERT_GT(diedAt, 0) << "the enemy never reached the player";
  EXPECT_EQ(lost.players, 0);
  EXPECT_EQ(lost.retries, 1);
  EXPECT_EQ(lost.enemies, 1);
  EXPECT_EQ(lost.nexts, 0);
  EXPECT_EQ(retryX, 512);
  EXPECT_EQ(retryY, 384);
  ASSERT_GT(retriedAt, 0);
  EXPECT_EQ(again.level, 1);
  EXPECT_EQ(again.marbles, 1);
  EXPECT_EQ(again.enemies, 1);
  EXPECT_EQ(again.retries, 0);
}

// A spawn with no point far enough from the title (its box stretched over
// the whole room) gives up instead of holding the game for ever.
TEST_F(GamePlay, SpawnWithNoRoomLeftGivesUp) {
  int32_t before = -1, after = -1;
  double tries = 0;
  Play([&](int32_t f) {
    if (f < 3) return true;
    CInstance* title = First(OBJ_titleScreen);
    CInstance* controller = First(OBJ_gameController);
    if (!title || !controller) return false;
    Game_SetReal(title, GV_image_xscale, 20);
    Game_SetReal(title, GV_image_yscale, 20);
    Game_SetReal(title, GV_x, -2000);
    Game_SetReal(title, GV_y, -2000);
    before = Count(OBJ_enemy);
    ScriptValue args[2] = {Game_Real(OBJ_enemy), Game_Real(1)};
    Game_RunScript(lcl_Script_spawnrandom, controller, controller, 2, args);
    after = Count(OBJ_enemy);
    tries = Slot(controller, SLOT_ctr);
    return false;
  });
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_GT(tries, 1000);
}

// The sounds come from the asset file through the audio engine: all five
// load, the enemy hums on its emitter, blip plays when the marble joins the
// player and tolvaplode when the won level's enemy goes. The mix is captured
// by OpenAL's wave writer.
TEST_F(GamePlay, GameSoundsPlayThroughTheAudioEngine) {
  WaveCapture capture;
  RunInOpenALChild([&] {
    bool engine = false, noAudio = true, humOnTitle = false, blip = false, plode = false;
    std::vector<std::string> names;
    std::vector<uint32_t> buffers;
    KeyTap tap;
    Steering steer;
    int32_t phase = 0;
    Play(
        [&](int32_t f) {
          tap.Tick(f);
          if (phase == 0 && f == 3) {
            engine = Audio_EngineOn();
            noAudio = g_NoAudio != 0;
            for (int32_t i = 0; i < 5; ++i) {
              names.push_back(Audio_GetName(i) ? Audio_GetName(i) : "");
              buffers.push_back(Audio_GetSound(i) ? Audio_GetSound(i)->buffer : 0);
            }
            humOnTitle = Audio_IsPlaying(SND_enemyHumm);
            tap.Press(13, f);
            phase = 1;
          } else if (phase == 1 && Count(OBJ_player) == 1) {
            blip = blip || Audio_IsPlaying(SND_blip);
            plode = plode || Audio_IsPlaying(SND_tolvaplode);
            if (Count(OBJ_nextLevelButton) == 1) {
              steer.Release();
              return false;
            }
            steer.Toward(FreeMarble());
          }
          return f < 3000;
        },
        true);
    if (noAudio) GTEST_SKIP() << "OpenAL could not open its wave writer device";
    EXPECT_TRUE(engine);
    EXPECT_EQ(names, (std::vector<std::string>{"largeexplosion_sound", "enemyHumm", "blip", "bounce", "tolvaplode"}));
    for (uint32_t b : buffers) EXPECT_GT(b, 0u);
    EXPECT_TRUE(humOnTitle);
    EXPECT_TRUE(blip);
    EXPECT_TRUE(plode);
    EXPECT_GT(capture.Peak(), 500) << "the mix is silent";
  });
}

int32_t EmittersInUse() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_AudioEmitters.Count; ++i) n += Audio_EmitterExists(i) ? 1 : 0;
  return n;
}

// F1 restarts the room, which ends the enemy without its Destroy event: the
// emitter it made (humming a looping sound) is freed first, as Start and Retry
// do, rather than left behind at every skip. Three F1s, then Start: one
// emitter in use throughout, and the hum still plays.
TEST_F(GamePlay, F1FreesTheEnemysEmitterBeforeTheRestart) {
  WaveCapture capture;
  RunInOpenALChild([&] {
    KeyTap tap;
    bool engine = false, humming = false;
    int32_t before = -1, afterStart = -1;
    std::vector<int32_t> afterF1;
    Play(
        [&](int32_t f) {
          tap.Tick(f);
          if (f == 8) {
            engine = Audio_EngineOn();
            before = EmittersInUse();
          }
          if (f == 10 || f == 30 || f == 50) tap.Press(112, f);
          if (f == 28 || f == 48 || f == 68) afterF1.push_back(EmittersInUse());
          if (f == 70) tap.Press(13, f);
          if (f == 90) {
            afterStart = EmittersInUse();
            humming = Audio_IsPlaying(SND_enemyHumm);
            return false;
          }
          return true;
        },
        true);
    if (!engine) GTEST_SKIP() << "OpenAL could not open its wave writer device";
    EXPECT_EQ(before, 1);
    EXPECT_EQ(afterF1, std::vector<int32_t>(3, 1));
    EXPECT_EQ(afterStart, 1);
    EXPECT_TRUE(humming);
  });
}

// Q and Escape end the game, on the title and in play.
TEST_F(GamePlay, QAndEscapeEndTheGame) {
  struct Case {
    int32_t key;
    bool inPlay;
  } cases[] = {{81, false}, {27, false}, {81, true}, {27, true}};
  for (const Case& c : cases) {
    int32_t pressedAt = -1, last = -1;
    KeyTap tap;
    g_frameNumber = 0;
    int code = Play([&](int32_t f) {
      last = f;
      tap.Tick(f);
      if (c.inPlay && f == 3) tap.Press(13, f);
      if (pressedAt < 0 && f == 10) {
        pressedAt = f;
        tap.Press(c.key, f);
      }
      return f < 100;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run_Running, 0);
    // The step of the press ends the game: no frame after it.
    EXPECT_EQ(last, pressedAt) << c.key << (c.inPlay ? " in play" : " on the title");
    IO_OnKeyUp(c.key);
  }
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
