// What the frame loop and the game step call of modules that fill them in at
// start-up: event dispatch, the step phases, rooms, drawing, sound and the
// platform services. A service that no module has filled is skipped, so the
// loop runs (and tests run it) with whatever modules the build holds.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;

struct SRunServices {
  // Event dispatch.
  void (*PerformEvent)(CInstance* inst, int32_t type, int32_t subtype);
  void (*PerformEventAll)(int32_t type, int32_t subtype);
  void (*PerformEventObject)(CInstance* inst, int32_t objectIndex, int32_t type, int32_t subtype);

  // Stages of the game step (kind: 0 step, 1 begin step, 2 end step).
  void (*HandleStep)(int32_t kind);
  void (*HandleTimelines)();
  void (*HandleAlarm)();
  void (*HandleKeyboard)();
  void (*HandleJoystick)();
  void (*HandleMouse)();
  void (*HandleOther)();
  void (*HandleAsync)();
  void (*HandleCollision)();
  void (*NetworkProcess)();
  void (*SteamProcess)();
  void (*PlatformServicesTick)();
  void (*GameLoadQueued)();
  void (*ParticleUpdateAll)();
  void (*DrawRoom)();
  // True when a physics world took the motion stage.
  bool (*PhysicsWorldUpdate)(CRoom* room, int32_t speed, bool pathFlag);

  // Rooms.
  void (*RoomPurgeDeleted)(CRoom* room);
  void (*RoomScrollBackgrounds)(CRoom* room);
  void (*RoomUpdateActivation)(CRoom* room);
  // Fills a new live room from template n, creating its instances; the ids
  // of the instances that need Create events are returned in creation order
  // (a tracked block the caller frees, or null).
  void (*RoomCopyFromTemplate)(CRoom* room, int32_t n, int32_t** createdIds, int32_t* createdCount);
  // Runs the room's creation code with the given instance as self and other.
  void (*RoomRunCreationCode)(CRoom* room, CInstance* self);
  // Runs an instance's own creation code.
  void (*InstanceRunCreationCode)(CInstance* inst);
  void (*InstanceCreatePhysicsBody)(CInstance* inst);
  void (*RoomSetWindowSize)();

  // Game start and end.
  void (*ObjectListsBuild)();
  void (*LibraryRunInitCode)();
  bool (*ExtensionRunInitFunctions)();
  bool (*ExtensionRunFinalFunctions)();
  void (*WindowSetCursor)(int32_t code);
  void (*EffectClear)();
  // Frees what scripts defined that outlives rooms (physics fixtures and joints).
  void (*PhysicsFreeDefinitions)();

  // The frame around the step.
  void (*DeviceReset)();
  void (*StartFrame)();
  void (*EndFrame)(bool present);
  void (*DrawVirtualButtons)();
};

SRunServices& Run_Services();
// Forgets every service (tests).
void Run_ResetServices();
