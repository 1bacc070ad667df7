#include "Files/Run/Run_Step.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Run/Run_Walk.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

namespace {
CInstance** g_held = nullptr;
int32_t g_heldCapacity = 0;
int32_t g_heldCount = 0;
// An ending heard in a room change's Room End ran the Game End events there:
// the game's end that follows runs them no second time.
bool g_gameEndRan = false;

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherGameStart = 2, kOtherGameEnd = 3, kOtherRoomStart = 4, kOtherRoomEnd = 5;
constexpr int32_t kOtherAnimationEnd = 7, kOtherEndOfPath = 8;

void Perform(CInstance* inst, int32_t type, int32_t subtype) {
  if (Run_Services().PerformEvent) Run_Services().PerformEvent(inst, type, subtype);
}
void PerformAll(int32_t type, int32_t subtype) {
  if (Run_Services().PerformEventAll) Run_Services().PerformEventAll(type, subtype);
}
void Purge(CRoom* room) {
  if (room && Run_Services().RoomPurgeDeleted) Run_Services().RoomPurgeDeleted(room);
}
void Stage(void (*fn)()) {
  if (fn) fn();
}

// The same bits and not NaN (which never equals itself, so SetPosition marks
// it): storing `now` over `was` would change and mark nothing.
inline bool Unmoved(float was, float now) {
  uint32_t a, b;
  memcpy(&a, &was, sizeof a);
  memcpy(&b, &now, sizeof b);
  return a == b && now == now;
}

void HeldSetCapacity(int32_t n) {
  g_held = static_cast<CInstance**>(MEM_REALLOC(g_held, sizeof(CInstance*) * size_t(n)));
  g_heldCapacity = n;
}

// Drains the queues and tells whether the step must stop for a room change.
bool EndOfStage() {
  UpdateActiveLists();
  return Run_PendingRoomCode != -1 || Run_IsEnding();
}
}  // namespace

int32_t Run_HeldCount() { return g_heldCount; }
CInstance* Run_HeldAt(int32_t i) { return i >= 0 && i < g_heldCount ? g_held[i] : nullptr; }

void Run_ApplyObjectChanges() {
  // Entries appended while draining are drained too.
  for (int32_t i = 0; i < Run_ObjectChangeQueue.count; ++i) Run_ObjectChangeQueue.items[i]->ApplyObjectChange();
  Run_ObjectChangeQueue.Clear();
}

void Run_ApplyDepthChanges() {
  CRoom* room = Run_CurrentRoom;
  if (room) {
    // Out of the list, then back in one pass: the queue's order decides
    // between equal depths. The queue is emptied below, so it is reordered
    // in place (every entry kept, for the emptying).
    InstanceQueue& q = Run_DepthChangeQueue;
    CInstance** kept =
        std::stable_partition(q.items, q.items + q.count, [](const CInstance* inst) { return !inst->deactivated; });
    int32_t n = int32_t(kept - q.items);
    for (int32_t i = 0; i < n; ++i) InstanceList_Remove(&room->active, q.items[i]);
    InstanceList_InsertMany(&room->active, q.items, n);
  }
  Run_DepthChangeQueue.Clear();
}

void UpdateActiveLists() {
  ProfilerScope scope(PROF_UpdateActiveLists);
  if (Run_ObjectChangeQueue.count) Run_ApplyObjectChanges();
  if (Run_DepthChangeQueue.count) Run_ApplyDepthChanges();
  if (Run_ActivationChangeQueue.count) {
    if (Run_CurrentRoom && Run_Services().RoomUpdateActivation) Run_Services().RoomUpdateActivation(Run_CurrentRoom);
    Run_ActivationChangeQueue.Clear();
  }
  // Between stages no handler runs and no walk holds an object.
  Object_FreeRetired();
}

bool HandleInstanceMovement(bool pathFlag) {
  ProfilerScope scope(PROF_HandleInstanceMovement);
  CRoom* room = Run_CurrentRoom;
  if (!room) return false;
  if (room->physicsWorld && Run_Services().PhysicsWorldUpdate)
    return Run_Services().PhysicsWorldUpdate(room, room->speed, pathFlag);
  // An instance made in this stage first moves in the next step's, where
  // the end of its path gets its event.
  CWalk walk;
  walk.List(room->active.first, [&walk](CInstance* inst) {
    // Most instances have neither friction, gravity nor a path: no calls for them.
    if (inst->friction != 0 || inst->gravity != 0) inst->ApplyFrictionGravity();
    if (inst->path_index >= 0 && inst->StepPath()) Perform(inst, kEventOther, kOtherEndOfPath);
    if (walk.Eligible(inst)) {
      float nx = float(double(inst->x) + double(inst->hspeed)), ny = float(double(inst->y) + double(inst->vspeed));
      if (!Unmoved(inst->x, nx) || !Unmoved(inst->y, ny)) inst->SetPosition(nx, ny);
    }
  });
  return false;
}

void Run_GameStep() {
  SRunServices& s = Run_Services();
  int64_t now = int64_t(Timing_Time());
  Run_StepDelta = now - Run_StepTime;
  Run_StepTime = now;
  // An ending game loads no saved game and runs no step.
  if (Run_IsEnding()) return;
  Stage(s.GameLoadQueued);
  DebugOverlay_BeginSection(0xFF00FF00u, "IO&Zarn");
  IO_StartStep();
  Stage(s.PlatformServicesTick);
  DebugOverlay_EndSection();
  if (g_Option_FreezeWhenInactive && !Window_IsActive()) return;

  CRoom* room = Run_CurrentRoom;
  bool anyTimeline = false, anyPath = false;
  // An instance without a sprite wraps every step: the lookup is skipped where no object has the event.
  int32_t handlers = 0;
  ObjectLists_Get(kEventOther, kOtherAnimationEnd, &handlers);
  if (room) {
    // Neither one made nor one deactivated or destroyed earlier in this walk
    // is animated or hears Animation End.
    CWalk walk;
    walk.List(room->active.first, [&](CInstance* inst) {
      {
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        inst->path_positionprevious = inst->path_position;
        inst->image_index = float(double(inst->image_index) + double(inst->image_speed));
        // No sprite, no frames: no call for the instances that draw nothing.
        int32_t n = inst->sprite_index >= 0 ? inst->GetImageNumber() : 0;
        if (int64_t(inst->image_index) >= n) {
          inst->image_index = float(double(inst->image_index) - n);
          if (handlers > 0) Perform(inst, kEventOther, kOtherAnimationEnd);
        } else if (inst->image_index < 0) {
          inst->image_index = float(double(inst->image_index) + n);
          if (handlers > 0) Perform(inst, kEventOther, kOtherAnimationEnd);
        }
        anyTimeline = anyTimeline || inst->timeline_running;
        anyPath = anyPath || inst->path_index >= 0;
      }
    });
  }

  // An early return leaves "Update" open: the frame's end closes it.
  DebugOverlay_BeginSection(0xFF0000FFu, "Update");
  if (s.HandleStep) s.HandleStep(1);
  if (EndOfStage()) return;
  Stage(s.NetworkProcess);
  Stage(s.SteamProcess);
  if (EndOfStage()) return;
  if (anyTimeline) Stage(s.HandleTimelines);
  if (EndOfStage()) return;
  Stage(s.HandleAlarm);
  if (EndOfStage()) return;
  Stage(s.HandleKeyboard);
  if (EndOfStage()) return;
  Stage(s.HandleJoystick);
  if (EndOfStage()) return;
  Stage(s.HandleMouse);
  if (EndOfStage()) return;
  if (s.HandleStep) s.HandleStep(0);
  if (EndOfStage()) return;
  bool physics = HandleInstanceMovement(anyPath);
  if (EndOfStage()) return;
  Stage(s.HandleOther);
  if (EndOfStage()) return;
  Stage(s.HandleAsync);
  if (EndOfStage()) return;
  if (!physics) Stage(s.HandleCollision);
  if (EndOfStage()) return;
  if (s.HandleStep) s.HandleStep(2);
  if (EndOfStage()) return;
  Stage(s.ParticleUpdateAll);
  DebugOverlay_EndSection();

  Purge(Run_CurrentRoom);
  if (Run_DrawEventEnabled) {
    DebugOverlay_BeginSection(0xFF00FFFFu, "Draw");
    Stage(s.DrawRoom);
    DebugOverlay_EndSection();
    UpdateActiveLists();
  }
  if (Run_CurrentRoom && s.RoomScrollBackgrounds) {
    DebugOverlay_BeginSection(0xFF008080u, "Scroll");
    s.RoomScrollBackgrounds(Run_CurrentRoom);
    DebugOverlay_EndSection();
  }
  UpdateActiveLists();
  ++Run_StepCounter;
}

STARTUP_CODE void StartGame() {
  SRunServices& s = Run_Services();
  // Heard during the start-up (a signal while the game loaded): no game starts.
  if (Run_IsEnding()) return;
  g_gameEndRan = false;
  DebugConsole->Output("StartGame()\n");
  Stage(s.ObjectListsBuild);
  Run_Score = 0;
  Run_Lives = -1;
  Run_CursorSprite = -1;
  Run_StepCounter = 0;
  Run_TransitionKind = 0;
  Stage(s.LibraryRunInitCode);
  if (s.ExtensionRunInitFunctions && !s.ExtensionRunInitFunctions()) return;
  if (s.WindowSetCursor) s.WindowSetCursor(g_Option_ShowCursor ? 0 : -1);
  RoomArray_SetLength(Room_Count());
  for (int32_t i = 0; i < RoomArray_Length(); ++i) RoomArray_At(i) = nullptr;
  // A restarted game starts without the persistent instances the last one held.
  Run_FreeHeldInstances();
  if (!Debug_WaitForDebugger) {
    int32_t first = Room_First();
    // A game without rooms runs with no current room rather than entering a room that is not there.
    if (first >= 0 && Room_Exists(first))
      Run_StartRoom(first, true);
    else
      DebugConsole->Output("StartGame(): the game has no room to start in\n");
  }
  DebugConsole->Output("StartGame() - DONE\n");
  MemoryManager::PrintTotal();
}

void Run_StartRoom(int32_t n, bool newGame) {
  SRunServices& s = Run_Services();
  Run_PendingRoomCode = -1;
  if (n < 0) return;
  if (newGame) IO_Clear();
  Stage(s.EffectClear);
  if (n >= RoomArray_Length()) RoomArray_SetLength(n + 1);
  Run_CurrentRoomIndex = n;
  CRoom* room = RoomArray_At(n);
  bool made = room == nullptr;
  int32_t* createdIds = nullptr;
  int32_t createdCount = 0;
  if (!made) {
    for (CInstance* inst = room->active.first; inst; inst = inst->next) {
      if (inst->object) inst->object->AddInstance(inst);
      CInstance_Hash_Add(inst->id, inst);
    }
  } else {
    room = new CRoom();
    RoomArray_At(n) = room;
    if (s.RoomCopyFromTemplate) {
      s.RoomCopyFromTemplate(room, n, &createdIds, &createdCount);
    } else if (CRoom* t = Room_GetTemplate(n)) {
      // Until rooms copy their instances, the room at least keeps its template's pace and size.
      room->speed = t->speed;
      room->width = t->width;
      room->height = t->height;
      room->persistent = t->persistent;
      room->SetCaption(t->caption);
    }
  }
  Run_SetCurrentRoom(room);
  Stage(s.RoomSetWindowSize);

  for (int32_t i = 0; i < g_heldCount; ++i) {
    CInstance* h = g_held[i];
    CInstance* inst = CInstance_Hash_Find(h->id);
    if (inst) {
      inst->CopyFrom(h, true);
    } else {
      inst = new CInstance(h->x, h->y, h->id, h->objectIndex, false);
      inst->CopyFrom(h, true);
      InstanceList_Insert(&room->active, inst);
      CInstance_Hash_Add(inst->id, inst);
    }
    if (s.InstanceCreatePhysicsBody) s.InstanceCreatePhysicsBody(inst);
    inst->carried = true;
    delete h;
  }
  MEM_FREE(g_held);
  g_held = nullptr;
  g_heldCapacity = g_heldCount = 0;

  if (made) {
    for (int32_t i = 0; i < createdCount; ++i) {
      CInstance* inst = CInstance_Hash_Find(createdIds[i]);
      if (!inst) continue;
      if (inst->carried) {
        inst->carried = false;
        continue;
      }
      if (inst->deleted) continue;
      if (s.PerformEventObject) s.PerformEventObject(inst, inst->objectIndex, 0, 0);
      // Once the game is ending no other code starts, creation code included.
      if (s.InstanceRunCreationCode && Run_EventsMayStart()) s.InstanceRunCreationCode(inst);
      inst->created = true;
    }
    MEM_FREE(createdIds);
  }
  Purge(room);
  if (newGame) {
    PerformAll(kEventOther, kOtherGameStart);
    Purge(Run_CurrentRoom);
  }
  if (made && s.RoomRunCreationCode && Run_EventsMayStart()) {
    CInstance* self = new CInstance(0, 0, 0, 0, false);
    s.RoomRunCreationCode(room, self);
    delete self;
  }
  PerformAll(kEventOther, kOtherRoomStart);
  Purge(Run_CurrentRoom);
}

void Run_EndRoom(bool gameEnding) {
  CRoom* room = Run_CurrentRoom;
  if (!room) return;
  Purge(room);
  int32_t pending = Run_PendingRoomCode;
  Run_PendingRoomCode = -1;
  // What Room End and Game End queue (depth, object, activation) is made to
  // the room they ran in, while it is current: a persistent room keeps it.
  // Every instance's Room End starts, whatever an earlier one met (an error
  // answered Abort, game_end, a quit), until a second quit.
  if (!(gameEnding && g_gameEndRan)) {
    Run_SetEndEventsRunning(true);
    PerformAll(kEventOther, kOtherRoomEnd);
    UpdateActiveLists();
    Purge(room);
    // An ending heard in a room change's Room End ends the game here, where the
    // instances are: their Game End follows, and no next room is built.
    if (gameEnding || Run_IsEnding()) {
      g_gameEndRan = !gameEnding;
      PerformAll(kEventOther, kOtherGameEnd);
      UpdateActiveLists();
      Purge(room);
    }
    Run_SetEndEventsRunning(false);
  }
  Run_PendingRoomCode = Run_IsEnding() ? -400 : pending;
  IO_ClearVirtualButtons();
  // Held already when a room change's Room End ended the game in a persistent room.
  Run_FreeHeldInstances();
  HeldSetCapacity(10);
  for (CInstance* inst = room->active.first; inst; inst = inst->next) {
    if (inst->deleted || inst->deactivated || !inst->persistent) continue;
    if (g_heldCount == g_heldCapacity) HeldSetCapacity(g_heldCount + 6);
    CInstance* copy = new CInstance(inst->x, inst->y, inst->id, inst->objectIndex, false);
    copy->CopyFrom(inst, false);
    g_held[g_heldCount++] = copy;
    inst->MarkDeleted();
  }
  Purge(room);
  if (room->persistent) {
    for (CInstance* inst = room->active.first; inst; inst = inst->next) {
      if (inst->deleted || inst->deactivated || inst->persistent) continue;
      if (inst->object) inst->object->RemoveInstance(inst);
      CInstance_Hash_Remove(inst->id, 0);
    }
  } else {
    int32_t i = Run_CurrentRoomIndex;
    if (i >= 0 && i < RoomArray_Length() && RoomArray_At(i) == room) RoomArray_At(i) = nullptr;
    delete room;
    Run_SetCurrentRoom(nullptr);
  }
}

void Run_GotoRoom(int32_t n) {
  if (n < 0) {
    // Only the listed codes are negative; anything else is dropped, not used as an index.
    Run_PendingRoomCode = -1;
    return;
  }
  Run_EndRoom(false);
  if (Run_IsEnding()) return;
  Run_StartRoom(n, false);
}

STARTUP_CODE void Run_EndGame() {
  Run_EndRoom(true);
  g_gameEndRan = false;
  for (int32_t i = 0; i < RoomArray_Length(); ++i) {
    delete RoomArray_At(i);
    RoomArray_At(i) = nullptr;
  }
  RoomArray_SetLength(0);
  Run_SetCurrentRoom(nullptr);
  SRunServices& s = Run_Services();
  Stage(s.PhysicsFreeDefinitions);
  if (s.ExtensionRunFinalFunctions && s.ExtensionRunFinalFunctions() && s.WindowSetCursor) s.WindowSetCursor(0);
}

STARTUP_CODE void Run_Start() {
  if (Run_Running == 0) {
    Run_Running = 1;
    StartGame();
  }
  Run_Running = 1;
  Run_EnterMainLoop();
  if (Debug_WaitForDebugger) {
    Debug_Paused = 1;
    g_Profiler.Init(nullptr, 0);
    OutputConsole->Output("...Waiting for debugger to connect...\n");
  } else if (g_Startup.profileDumpFile) {
    g_Profiler.Init(g_Startup.profileDumpFile, g_Startup.profileDumpFrames);
  } else if (Debug_ServerExists()) {
    // The debugger's status command turns sampling on: it needs a profiler set up.
    g_Profiler.Init(nullptr, 0);
  }
}

void Run_FreeHeldInstances() {
  for (int32_t i = 0; i < g_heldCount; ++i) delete g_held[i];
  MEM_FREE(g_held);
  g_held = nullptr;
  g_heldCount = g_heldCapacity = 0;
}
