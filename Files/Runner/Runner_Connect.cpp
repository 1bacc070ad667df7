#include "Files/Runner/Runner_Connect.h"

#include "Files/Code/Code_Compile.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Interpret.h"
#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Instance/Instance_With.h"
#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Shader.h"
#include "Files/Function/Function_VertexBuffer.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Particle.h"
#include "Files/Particle/Particle_Effect.h"
#include "Files/Particle/Particle_Step.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Steam.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Function/Zarn_Callbacks.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/Room/Room_Main.h"
#include "Files/Shader/Shader_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_EventName.h"
#include "Files/Object/Object_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Support/Support_File.h"
#include "Files/IO/IO_Main.h"
#include "Files/Window/Window_Main.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Room/Room_Draw.h"
#include "Host/Host_Input.h"
#include "Host/Host_Window.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Networking/Network_Http.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Object/Object_Event.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Events.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sound/Sound_System.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Linux/Audio_OpenAL.h"
#include "Files/Support/Support_Async.h"

namespace {
void PerformOnSelf(CInstance* inst, int32_t type, int32_t subtype) { PerformEvent_Instance(inst, inst, type, subtype); }

void PerformOfObject(CInstance* inst, int32_t objectIndex, int32_t type, int32_t subtype) {
  PerformEvent_Object(inst, inst, objectIndex, type, subtype);
}

void PhysicsEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  PerformEvent_Instance(self, other, type, subtype);
}

// Finished HTTP workers are collected on the main thread before their results are fired.
void AsyncStage() {
  IAP_ProcessEvents();
  ScriptCallback_ProcessQueue();
  HttpPollThreads();
  Run_HandleAsync();
}

bool PhysicsUpdate(CRoom* room, int32_t speed, bool pathFlag) {
  room->physicsWorld->Update(speed, pathFlag);
  return true;
}

void Purge(CRoom* room) { room->PurgeDeleted(); }
void Scroll(CRoom* room) { room->ScrollBackgrounds(); }
void Activation(CRoom* room) { room->UpdateActivation(); }

void CopyFromTemplate(CRoom* room, int32_t n, int32_t** createdIds, int32_t* createdCount) {
  const CRoom* t = Room_GetTemplate(n);
  if (!t) return;
  room->CopyFromTemplate(t, true);
  // The creation order passes to the room start, which frees it.
  *createdIds = room->creationOrder;
  *createdCount = room->creationOrderCount;
  room->creationOrder = nullptr;
  room->creationOrderCount = 0;
}

void RunCode(CCode* code, CInstance* self) {
  ScriptValue result = {};
  Code_ExecuteReport(self, self, code, &result);
  Value_Free(&result);
}

// The creation code running outside any event, for the error heading: it
// holds while no event has started inside it (the depth and the event state
// are those seen when it began).
struct SCreationCode {
  bool running = false;
  SCodeEvent shown{}, before{};
  int32_t depth = 0;
};
SCreationCode g_creationCode;

// Runs code outside any event with the heading `type` shown for its errors.
template <typename F>
void OutsideEvents(int32_t type, int32_t number, F run) {
  const SCreationCode outer = g_creationCode;
  g_creationCode.running = true;
  g_creationCode.shown = SCodeEvent{type, number, Run_CurrentRoomIndex, 0};
  g_creationCode.before = SCodeEvent{Run_EventType, Run_EventNumber, Run_EventObject, Run_EventAction};
  g_creationCode.depth = Event_Depth;
  run();
  g_creationCode = outer;
}

void RunCreationCode(CCode* code, CInstance* self, int32_t type, int32_t number) {
  OutsideEvents(type, number, [&] { RunCode(code, self); });
}

// An extension's start and end code run before the first event and after the last.
bool ExtensionInit() {
  bool ok = false;
  OutsideEvents(EVENT_TYPE_EXTENSION_CODE, 0, [&] { ok = Extension_RunInitFunctions(); });
  return ok;
}
bool ExtensionFinal() {
  bool ok = false;
  OutsideEvents(EVENT_TYPE_EXTENSION_CODE, 1, [&] { ok = Extension_RunFinalFunctions(); });
  return ok;
}

void RoomCreationCode(CRoom* room, CInstance* self) {
  if (room->creationCodeText && room->creationCode)
    RunCreationCode(room->creationCode, self, EVENT_TYPE_ROOM_CODE, 0);
}

void InstanceCreationCode(CInstance* inst) {
  if (inst->creationCode) RunCreationCode(inst->creationCode, inst, EVENT_TYPE_INSTANCE_CODE, inst->id);
}

void CreateBody(CInstance* inst) { inst->CreatePhysicsBody(Physics_CurrentWorld()); }
void InitCode() { Library_RunInitCode(); }
void LoadQueuedGame() { Game_LoadQueued(); }
void SetPendingRoomCode(int32_t code) { Run_PendingRoomCode = code; }
void ApplyDisplayChanges() { GR_D3D_ApplyDisplayChanges(); }
void StartFrame() { Start_Frame(); }
// A failed reset leaves the device as it was; the frame goes on.
void DeviceReset() { GR_D3D_Reset(); }
void EndFrame(bool present) { End_Frame(present); }
void DrawParticleSprite(int32_t sprite, int32_t frame, float x, float y, float xs, float ys, float angle,
                        uint32_t colour, float alpha) {
  if (CSprite* s = Sprite_Get(sprite)) s->Draw(frame, x, y, xs, ys, angle, colour, alpha);
}
void RoomMouse(int32_t* x, int32_t* y) { Window_DeviceToRoom(x, y, 0); }
bool JoystickPresent(int32_t j) {
  HostJoystickState state;
  return Host_JoystickState(j, &state);
}
bool JoystickRead(int32_t j, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  HostJoystickState state;
  if (!Host_JoystickState(j, &state)) return false;
  *x = state.axis[0];
  *y = state.axis[1];
  *buttons = state.buttons;
  return true;
}
float HighscoreTextWidth(const char* text) { return float(GR_Text_GetWidth(text, -1, -1)); }
void HighscoreText(float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); }
CVariableListDump g_globalsDump;
const IErrorVariableDump* GlobalsDump() {
  g_globalsDump.list = Variable_Globals();
  return &g_globalsDump;
}

// The header's window size and its flags word (fullscreen, vsync, software
// vertex processing, interpolation, keep aspect) and the command line's
// device options reach the device start-up.
void ProfilerPush(uint32_t category, uint32_t id) { g_Profiler.Push(category, id); }
void ProfilerPop() { g_Profiler.Pop(); }
bool ScriptFind(int32_t index, CCode** code, const char** name) {
  const CScript* script = Script_Get(index);
  if (!script) return false;
  *code = script->code;
  if (name) *name = script->name;
  return true;
}
SCodeEvent RunningEvent() {
  const SCreationCode& c = g_creationCode;
  if (c.running && Event_Depth == c.depth && Run_EventType == c.before.type && Run_EventNumber == c.before.number &&
      Run_EventObject == c.before.object)
    return c.shown;
  return SCodeEvent{Run_EventType, Run_EventNumber, Run_EventObject, Run_EventAction};
}
// The running code for the error report: the machine's, else the interpreter's.
const ErrorVMContext* RunningCode() {
  const ErrorVMContext* vm = VM_ErrorContext();
  return vm ? vm : Interpret_ErrorContext();
}
uint32_t FormLength() { return Form_State().length; }

bool StartDisplay() {
  GR_SetDeviceOptions(g_Startup.manualClear != 0, g_Startup.vanillaGraphics != 0,
                      g_Startup.softwareVertexProcessing != 0);
  // "-inawindow" keeps the game in a window whatever its header asks.
  uint32_t flags = Form_State().windowFlags & 0x1F;
  if (g_Startup.inAWindow) flags &= ~uint32_t(GR_INIT_FULLSCREEN);
  if (!GR_Display_Init(Window_GetWindowedWidth(), Window_GetWindowedHeight(), flags)) return false;
  // The option chunk's display mode goes the way of display_set_all, once the
  // device exists to be reset; its answer is not needed.
  const SStartupOptions& o = g_Startup;
  if (o.displayWidth > 0 || o.displayHeight > 0 || o.displayFrequency > 0 || o.displayDepth > 0)
    GR_ChangeDisplayMode(o.displayWidth, o.displayHeight, o.displayFrequency, o.displayDepth);
  return true;
}
}  // namespace

// A hook already filled (a test's probe, say) is kept.
template <typename T>
void Fill(T& hook, T value) {
  if (!hook) hook = value;
}

STARTUP_CODE void Runner_ConnectCode() {
  SCodeServices& c = Code_Services();
  Fill(c.Console, Console_OfChannel);
  Fill(c.ProfilerPush, ProfilerPush);
  Fill(c.ProfilerPop, ProfilerPop);
  Fill(c.DebugCountInstruction, Debug_CountInstruction);
  Fill(c.DebugStepCheck, Debug_StepCheck);
  Fill(c.DebugBreak, Debug_OnBreak);
  Fill(c.BreakpointCount, VM_BreakpointCount);
  Fill(c.ArmBreakpoints, VM_ArmBreakpoints);
  Fill(c.ForgetBreakpoints, VM_ForgetBreakpoints);
  Fill(c.WithTargets, Instance_WithTargets);
  Fill(c.WithVisits, Instance_WithVisits);
  Fill(c.RunningEvent, RunningEvent);
  Fill(c.ScriptFind, ScriptFind);
  Fill(c.ScriptExecuteTaking, Script_ExecuteTaking);
  Fill(c.AddPlatformConstants, InitZarnConstants);
  Fill(c.ExtensionCall, Extension_CallDLL);
  Fill(c.ExtensionCallFor, Extension_Call);
  Fill(c.ExtensionFind, Extension_FindFunction);
  Fill(c.ExtensionArgCount, Extension_GetArgCount);
  // Resource names read as constants (asset_get_index, compiled names) and script names in calls.
  Fill(c.ResourceFind[CONSTANT_RES_OBJECT], Object_FindByName);
  Fill(c.ResourceFind[CONSTANT_RES_SPRITE], Sprite_Find);
  Fill(c.ResourceFind[CONSTANT_RES_SOUND], Sound_Find);
  Fill(c.ResourceFind[CONSTANT_RES_AUDIO], Audio_Find);
  Fill(c.ResourceFind[CONSTANT_RES_BACKGROUND], Background_Find);
  Fill(c.ResourceFind[CONSTANT_RES_PATH], Path_Find);
  Fill(c.ResourceFind[CONSTANT_RES_FONT], Font_Find);
  Fill(c.ResourceFind[CONSTANT_RES_TIMELINE], TimeLine_Find);
  Fill(c.ResourceFind[CONSTANT_RES_SCRIPT], Script_FindIndex);
  Fill(c.ResourceFind[CONSTANT_RES_ROOM], Room_Find);
  Fill(c.ResourceFind[CONSTANT_RES_SHADER], Shader_Find);
  // Long script loops keep the window answering.
  Fill(c.MessagePump, Shell_PumpWhileHeld);
  Fill(c.ObjectName, Object_GetName);
  // The error report: the machine's view, the globals, the window and the
  // input; an aborting error stops the game through the run globals and the
  // shell; a connected debugger is shown the error and holds the game.
  Fill(c.ErrorContext, RunningCode);
  Fill(c.GlobalVariables, GlobalsDump);
  Fill(c.TimeLineName, TimeLine_GetName);
  Fill(c.RoomName, Room_GetName);
  Fill(c.ApplyDisplayChanges, ApplyDisplayChanges);
  // The window takes its pending messages before the modal form opens.
  Fill(c.SettleBeforeModal, ProcessMessages);
  Fill(c.ClearInput, IO_Clear);
  Fill(c.SetPendingRoomCode, SetPendingRoomCode);
  Fill(c.PostQuit, Shell_PostQuitAfterError);
  Fill(c.DebuggerTakesErrors, Debug_TakesErrors);
  Fill(c.DebuggerPause, Debug_PauseForError);
}

STARTUP_CODE void Runner_ConnectCodeWithoutGame() {
  Runner_ConnectCode();
  SCodeServices& c = Code_Services();
  c.GlobalVariables = nullptr;
  c.TimeLineName = nullptr;
  c.RoomName = nullptr;
  c.ApplyDisplayChanges = nullptr;
  c.SettleBeforeModal = nullptr;
  c.ClearInput = nullptr;
  c.SetPendingRoomCode = nullptr;
  c.PostQuit = nullptr;
}

STARTUP_CODE void Runner_ConnectModules() {
  SRunServices& s = Run_Services();
  Runner_ConnectCode();
  Fill(s.PerformEvent, PerformOnSelf);
  Fill(s.PerformEventAll, PerformEvent_All);
  Fill(s.PerformEventObject, PerformOfObject);
  Fill(s.HandleStep, HandleStep);
  Fill(s.HandleTimelines, Run_HandleTimelines);
  Fill(s.HandleAlarm, HandleAlarm);
  Fill(s.HandleKeyboard, Run_HandleKeyboard);
  Fill(s.HandleJoystick, Run_HandleJoystick);
  Fill(s.HandleMouse, HandleMouse);
  Fill(s.HandleOther, HandleOther);
  Fill(s.HandleAsync, AsyncStage);
  Fill(s.HandleCollision, HandleCollision);
  Fill(s.NetworkProcess, Network_Process);
  Fill(s.SteamProcess, Steam_Process);
  Fill(s.PhysicsWorldUpdate, PhysicsUpdate);
  Fill(s.RoomPurgeDeleted, Purge);
  Fill(s.RoomScrollBackgrounds, Scroll);
  Fill(s.RoomUpdateActivation, Activation);
  Fill(s.RoomCopyFromTemplate, CopyFromTemplate);
  Fill(s.RoomRunCreationCode, RoomCreationCode);
  Fill(s.InstanceRunCreationCode, InstanceCreationCode);
  Fill(s.InstanceCreatePhysicsBody, CreateBody);
  Fill(s.ObjectListsBuild, ObjectLists_Build);
  Fill(s.LibraryRunInitCode, InitCode);
  Fill(s.ExtensionRunInitFunctions, ExtensionInit);
  Fill(s.ExtensionRunFinalFunctions, ExtensionFinal);
  Fill(s.PlatformServicesTick, PlatformServices_Tick);
  Fill(s.GameLoadQueued, LoadQueuedGame);
  Fill(s.DrawRoom, DrawRoom);
  Fill(s.StartFrame, StartFrame);
  Fill(s.EndFrame, EndFrame);
  Fill(s.ParticleUpdateAll, ParticleSystem_UpdateAll);
  Fill(s.EffectClear, Effect_Clear);
  Fill(s.DeviceReset, DeviceReset);
  Fill(s.DrawVirtualButtons, IO_DrawVirtualButtons);
  Fill(s.WindowSetCursor, Window_SetCursor);
  Fill(s.RoomSetWindowSize, Room_SetWindowSize);
  Fill(s.PhysicsFreeDefinitions, Physics_FreeDefinitions);
  Run_SetStepServices(SStepServices{Window_GetVisible, RoomMouse, JoystickPresent, JoystickRead});
  // Input waits and program waits keep the window answering.
  Interaction_SetMessagePump(Shell_PumpWhileWaiting);
  File_SetWaitPump(Shell_PumpWhileWaiting);
  Interaction_SetTextDrawer(HighscoreText, HighscoreTextWidth);
  GUI_SetBoundsUpdater(GUI_ApplyTransform);
  // A surface target reset while the GUI layer draws puts back the GUI projection, not the last view.
  GR_Surface_SetGUIHooks(SSurfaceGUIHooks{[] { return g_GUIDrawing; }, GUI_SetProjection});
  IO_SetGuiTransform(GUI_WindowToGui);
  IO_SetGuiToWindow(GUI_GuiToWindow);
  ParticleSystem_SetSpriteDrawer(DrawParticleSprite);
  Runner_SetDisplayInit(StartDisplay);
  Physics_PerformEvent = PhysicsEvent;
  Network_SetEventPerformer(Run_PerformNetworkEvent);
  Extension_Install();
  Runner_SetPrepareStep(ePrepare_Extension, Extension_Prepare);
  Runner_SetPrepareStep(ePrepare_Sounds, Sound_Prepare);
  // Sound reads the game file through the reader, plays through OpenAL, and
  // its results reach the asynchronous list.
  SoundSystem_SetFileReads(SSoundFileReads{Form_String, Form_Record, FormLength});
  Audio_SetDevice(Audio_OpenALDevice());
  Audio_SetResultPoster(Async_PostEvent);
  Audio_SetBufferResultPoster(Async_PostEventWithBuffer);
  Runner_SetAreaRegistration(eArea_Graphic, InitGraphicFunctions);
  Runner_SetAreaRegistration(eArea_Action, InitActionFunctions);
  Runner_SetAreaRegistration(eArea_Resource, InitResourceFunctions);
  Runner_SetAreaRegistration(eArea_Interaction, InitInteractionFunctions);
  Runner_SetAreaRegistration(eArea_3D, Init3DFunctions);
  Runner_SetAreaRegistration(eArea_Particle, InitParticleFunctions);
  Runner_SetAreaRegistration(eArea_Physics, InitPhysicsFunctions);
  Runner_SetAreaRegistration(eArea_Gamepad, InitGamepadFunctions);
  Runner_SetAreaRegistration(eArea_VertexBuffer, InitVertexBufferFunctions);
  Runner_SetAreaRegistration(eArea_Shader, InitShaderFunctions);
  Runner_SetAreaRegistration(eArea_VertexFormat, InitVertexFormatFunctions);
  Runner_SetAreaRegistration(eArea_Steam, InitSteamFunctions);
  Runner_SetAreaRegistration(eArea_Push, InitPushFunctions);
  Runner_SetAreaRegistration(eArea_Zarn, InitZarnFunctions);
  Runner_SetAreaRegistration(eArea_Win8, InitWin8Functions);
  Compile_Init();
  Interpret_Init();
}

STARTUP_CODE void Runner_ApplyDebugOptions() { DebugOverlay_Flags = g_Startup.debugFlags & DEBUG_OVERLAY_BARS; }

STARTUP_CODE void Runner_ApplyModuleOptions() {
  Runner_ApplyDebugOptions();
  g_NoAudio = g_Startup.noAudio;
  g_NetworkDebug = g_Startup.networkDebug != 0;
  // Physics input the library would assert on is refused in every run, so
  // the refusal is always reported rather than only under "-debug".
  Physics_InstallAssertHandler();
}
