// What the script runtime calls of the layers above it: the consoles, the
// profiler and the debugger while attached, the game world, the running event,
// the script table, resource names, extensions, the window's message pump and
// what the error report needs. Start-up fills the table (Runner_ConnectCode); the
// runtime includes nothing of those layers. A service nobody filled answers
// "not available": no console writes to standard error, no world finds no
// instance, no script table knows no script, no tool does nothing.
#pragma once
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Base/ProfileScope.h"
#include "Files/Code/Code_Constant.h"

class CCode;
class CInstance;
class IErrorVariableDump;
struct ErrorVMContext;
struct ScriptValue;
struct VMContext;

constexpr int32_t CODE_CONSOLE_OUTPUT = 0;  // text for the game's developer ("-output")
constexpr int32_t CODE_CONSOLE_DEBUG = 1;   // engine progress and traces ("-debugoutput")

// Profiler scope categories the runtime opens.
constexpr uint32_t PROFILE_BUILTIN = 0;  // id: built-in function index
constexpr uint32_t PROFILE_CODE = 1;     // id: code index

// The event being performed, for the error report's heading.
constexpr int32_t EVENT_TYPE_SHADER_FAILED = -1;
constexpr int32_t EVENT_TYPE_TIMELINE_MOMENT = 100000;
// A room's or a placed instance's creation code, which runs outside any event:
// for the heading only (scripts' event_type keeps what the last event left).
constexpr int32_t EVENT_TYPE_ROOM_CODE = -2;
constexpr int32_t EVENT_TYPE_INSTANCE_CODE = -3;
// An extension package's initialization (number 0) or finalization (1) code, also outside any event.
constexpr int32_t EVENT_TYPE_EXTENSION_CODE = -4;
struct SCodeEvent {
  int32_t type;    // event type, 100000 for a time-line moment, -1 for a failed shader, -2/-3 creation code
  int32_t number;  // subtype, the moment's time, or the instance's id
  int32_t object;  // object index, the time line's index, or the room's index
  int32_t action;  // always 0
};

// The instances a with statement visits, in the order found (a tracked block).
struct SWithTargets {
  CInstance** items;
  int32_t count;
  int32_t capacity;
  void Add(CInstance* inst);
  bool Contains(const CInstance* inst) const;
  void Free();
};

struct SCodeServices {
  // The console of a channel above; the debug module answers its current ones.
  tagIConsole* (*Console)(int32_t channel);

  // Profiler scopes; called only while Profiler_Active is set.
  void (*ProfilerPush)(uint32_t category, uint32_t id);
  void (*ProfilerPop)();

  // Debugger; called only while the flags below say a debugger is there.
  void (*DebugCountInstruction)();
  bool (*DebugStepCheck)(const VMContext* ctx);
  void (*DebugBreak)();
  int32_t (*BreakpointCount)();
  void (*ArmBreakpoints)();
  // Drops the breakpoints inside a block of bytecode about to be freed, writing nothing.
  void (*ForgetBreakpoints)(const uint8_t* begin, int32_t size);

  // The world: the instances of a with target that is all (-3), an object
  // index (with its descendants and the pending changes) or an instance id,
  // appended in the order found; every executor visits the last found first.
  void (*WithTargets)(int32_t target, SWithTargets* out);
  // Whether a target found when its with statement began is still visited
  // (the body may since have destroyed or deactivated it).
  bool (*WithVisits)(const CInstance* inst);

  // The event being performed (the frame loop's).
  SCodeEvent (*RunningEvent)();

  // The script table: true when script `index` exists, with its code (null
  // when it has none) and its name.
  bool (*ScriptFind)(int32_t index, CCode** code, const char** name);
  // Runs script `index`, taking the caller's 16 argument values.
  bool (*ScriptExecuteTaking)(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                              ScriptValue* args);

  // The platform service's constants, added in the middle of the engine's own.
  void (*AddPlatformConstants)();

  // Extension functions. Runs function `index` with argc values; false when
  // it is not a library function (the result stays as set).
  bool (*ExtensionCall)(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result);
  // The interpreter's path, which also runs functions written as code, for
  // self and other; false when the function did not run.
  bool (*ExtensionCallFor)(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args,
                           ScriptValue* result);
  int32_t (*ExtensionFind)(const char* name);   // index or -1
  int32_t (*ExtensionArgCount)(int32_t index);  // count or -100

  // The resources constants and calls name, by kind (ConstantResource; the
  // script kind also serves calls): index or -1.
  int32_t (*ResourceFind[CONSTANT_RES_COUNT])(const char* name);

  // Pumps window messages during a long loop; false: the game is closing.
  bool (*MessagePump)();

  // The name of object `index` for error headings, null when there is none.
  const char* (*ObjectName)(int32_t index);

  // The error report (Code_Error.h). The running machine's view, null when
  // none runs; the global variable list; a time line's name, null when none.
  const ErrorVMContext* (*ErrorContext)();
  const IErrorVariableDump* (*GlobalVariables)();
  const char* (*TimeLineName)(int32_t index);
  const char* (*RoomName)(int32_t index);
  void (*ApplyDisplayChanges)();  // the display's pending changes, before any modal box
  void (*SettleBeforeModal)();    // the window takes its pending messages before the form opens
  void (*ClearInput)();
  // An aborting error stops the game: the pending room code, then the quit message.
  void (*SetPendingRoomCode)(int32_t code);
  void (*PostQuit)();
  // True while a debugger is connected: it is shown the error and the game
  // waits in its pause loop instead of the form.
  bool (*DebuggerTakesErrors)();
  void (*DebuggerPause)(const char* pendingErrorText);
};

// The table itself: the loops read their services in place.
extern SCodeServices g_CodeServices;
SCodeServices& Code_Services();
// Forgets every service (tests).
void Code_ResetServices();

// The switches of the attached tools, set by the profiler and the debugger
// link; the runtime tests them before calling into the tools, so a run
// without them pays a flag test.
extern bool Debug_LinkOpen;      // a debugger link is open: every instruction counts
extern int32_t Debug_StepMode;   // -1 none, 0 next line, 1 over, 2 out

// Changes whenever scripts or their code objects may have been replaced (the
// script table moves it): callers that keep what a lookup found keep it only
// for one generation.
extern uint32_t g_ScriptGeneration;

// The services called the one way each.
tagIConsole* Code_Console(int32_t channel);
void Code_ProfilerPush(uint32_t category, uint32_t id);
void Code_ProfilerPop();
void Code_DebugCountInstruction();
bool Code_DebugStepCheck(const VMContext* ctx);
void Code_DebugBreak();
int32_t Code_BreakpointCount();
void Code_ArmBreakpoints();
void Code_ForgetBreakpoints(const uint8_t* begin, int32_t size);
void Code_WithTargets(int32_t target, SWithTargets* out);
// True without the service.
bool Code_WithVisits(const CInstance* inst);
// False for a script that does not exist (or no script table).
bool Code_ScriptFind(int32_t index, CCode** code, const char** name);
// The code of script `index`, null when it has none or does not exist.
CCode* Code_ScriptCode(int32_t index);
bool Code_ScriptExecuteTaking(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                              ScriptValue* args);
// All zero outside any event, as before the first one.
SCodeEvent Code_RunningEvent();
