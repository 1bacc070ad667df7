// The remote-debugger link: one TCP connection on 127.0.0.1 over which a
// debugger pauses, resumes and steps the game, sets breakpoints, evaluates
// watches and reads the game's state. Every packet is checked against the
// bytes received; a malformed one closes the link with a log line.
#pragma once
#include <cstddef>
#include <cstdint>

// Debug_LinkOpen and Debug_StepMode: switches the virtual machine tests.
#include "Files/Code/Code_Services.h"

class IBuffer;
struct VMContext;
struct ScriptValue;

// --- State read by the frame loop and the virtual machine (this module owns it)
// While set the frame loop skips the frame's work and only keeps the
// profiler frame and the tick running (window events are still pumped).
extern uint8_t Debug_Paused;
extern uint8_t Debug_RoomSpeedSync;     // 1: the frame loop fills the frame to the room speed
// Start-up holds the game paused until a debugger resumes it, then the
// first room starts.
extern uint8_t Debug_WaitForDebugger;
extern int64_t Debug_LastPumpTime;

// Starts the listener on 127.0.0.1 at the port (0: any free port); false
// when it cannot listen, and the link stays inactive. A connection becomes
// the debugger only when its first packet (command 19) carries the token;
// without a token given, one is made from the system's random source and
// shown on the console.
bool Debug_InitRemoteInterface(uint16_t port, const char* token);
constexpr uint32_t DEBUG_COMMAND_TOKEN = 19;
// Where start-up sends the keep-alive: a debugger on this machine listens here.
constexpr int32_t DEBUG_PING_PORT = 6510;
constexpr size_t DEBUG_TOKEN_MAX = 64;
// A fresh random token of hex digits (platform half); false without a source.
bool Debug_NewToken(char* out, size_t size);
uint16_t Debug_GetPort();
// Closes the connection and the listener and frees the link's memory.
void Debug_Shutdown();
bool Debug_ServerExists();
bool Debug_IsConnected();
void Debug_SetConnected(bool flag);
void Debug_SetPaused(bool flag);
int32_t Debug_SetStep(int32_t mode);
void Debug_ClearBreakpoints();

// Polls the debugger server once: accepts, reads and serves packets.
void Debug_Poll();
// Once per frame after the profiler's frame end; also from the machine.
void Debug_Tick();
// Serves the debugger until resumed or a step target is set; 1 for a step.
int32_t Debug_PauseLoop();
// While paused: a press of the left button picks the first instance under
// the mouse (command 14 reports it).
void Debug_PickInstance();
// The keep-alive datagram "LCS:Ping" to the address and port every half
// second until a debugger connects; false when no socket can be made.
bool Debug_StartKeepAlive(const char* address, int32_t port);
void PingIP();
void DebuggerDestroyIPSocket();
// The thread that serves the debugger while a modal dialog blocks.
void Debug_StartThread();
void Debug_StopThread();

// --- Virtual machine hooks
// Before each instruction while a step is set: true when the step target is reached.
bool Debug_StepCheck(const VMContext* ctx);
// The break instruction: suspends the profiler, takes the breakpoint words
// out and pauses while a debugger server exists. The caller runs the
// instruction now at the break's place, then re-arms.
void Debug_OnBreak();
// Every instruction while a server exists: a tick every 20,000 when half a
// second has passed since the last pump.
void Debug_CountInstruction();

// --- The error report (the runtime's services table)
// True while a debugger is connected to a listening link: a run-time error is
// shown to it instead of the form.
bool Debug_TakesErrors();
// Holds the game in the pause loop with the error's text for the debugger.
void Debug_PauseForError(const char* text);

// --- Output capture (the console's capture hook while capture is on)
void Debug_SetCapture(bool on);
void Debug_CaptureOutput(const char* text);
// Hands the captured text (NUL-ended, `length` bytes before the NUL) to
// `take` under the capture's lock, then empties the capture.
void Debug_TakeCapture(void (*take)(const char* text, int32_t length, void* context), void* context);

// --- Packets
// Serves one complete packet (header included); false when it is malformed.
bool ProcessDebugPacket(IBuffer* reply, const uint8_t* bytes, uint32_t length);
// Evaluates watch bytecode with errors captured; "Unable to evaluate" on an error.
void Debug_EvaluateWatch(uint8_t* bytecode, int32_t length, ScriptValue* result);

constexpr uint32_t DEBUG_MAGIC = 0xBE11C0DEu;
constexpr uint32_t DEBUG_HEADER_WORD = 44;
constexpr uint32_t DEBUG_MAX_PACKET = 16u * 1024u * 1024u;
