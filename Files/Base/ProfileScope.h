// The timing scope an engine step opens: the one way to time a step. Like
// the consoles it sits below every area; the profiler behind it is the debug
// module's, and the scope costs one test of a flag while nothing profiles.
#pragma once
#include <cstdint>

// Profiling runs in this frame; owned by the script runtime's services.
extern uint8_t Profiler_Active;

enum ProfileEngineScope : int32_t {
  PROF_HandleCollision, PROF_Collision_Instance, PROF_Compute_BoundingBox, PROF_PreciseCollision,
  PROF_HandleStep, PROF_HandleInstanceMovement, PROF_PhysicsWorldUpdate, PROF_UpdateActiveLists,
  PROF_HandleAlarm, PROF_HandleMouse, PROF_HandleOther, PROF_ParticleSystem_UpdateAll, PROF_DrawRoom,
  PROF_DrawTheRoom, PROF_GraphicsFlush, PROF_SpriteDraw, PROF_SpriteDrawSimple, PROF_SoundTick,
  PROF_ProcessMessages, PROF_Mainloop_Process, PROF_RoomSpeedSync, PROF_DoAStep, PROF_RoundTrip,
  PROF_ProfileCode, PROF_TickDebugger, PROF_Start_Frame, PROF_End_Frame,
  PROF_ENGINE_SCOPE_COUNT
};

// The profiler's side of a scope (while Profiler_Active): opens engine scope
// `id`, and closes the innermost scope.
void Profiler_BeginScope(int32_t id);
void Profiler_EndScope();

// The guard engine steps open: a scope when active, closed on every exit.
class ProfilerScope {
 public:
  explicit ProfilerScope(int32_t id) {
    if (Profiler_Active) Profiler_BeginScope(id);
  }
  ~ProfilerScope();
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
};
