// The debugger link's state and the routines its files share: the life cycle
// (Debug_Link), the transport, the commands, the data replies, the watches
// and the virtual machine hooks. Only the link's own files include this.
#pragma once
#include <cstdint>

#include "Files/Debug/Debug_Link.h"
#include "Files/Run/Run_Timing.h"

class CInstance;
class CThread;
class IBuffer;
class zrServer;
class zrSocket;
struct DebugReader;

// Connections that have not given the token yet, with the time first seen:
// one that stays silent is dropped so that it cannot hold the link.
constexpr int32_t DEBUG_MAX_PENDING = 4;
constexpr int64_t DEBUG_TICK_INTERVAL_US = 500000;
// Watches are expressions: they run on a small stack and, all the watches of
// one request together, for a bounded number of instructions, so a looping
// or runaway one cannot hold the game.
constexpr int64_t WATCH_MAX_INSTRUCTIONS = 200000;
// A reply grows with what a request names, many times the request's own
// size: an entry that would start past this closes the link instead of
// taking all memory (one entry alone, a large image, may pass it).
constexpr int32_t DEBUG_MAX_REPLY = 64 * 1024 * 1024;

struct SDebugPendingClient {
  zrSocket* client;
  int64_t since;
};

struct SDebugLink {
  zrServer* server = nullptr;
  zrSocket* client = nullptr;    // the debugger whose packet is being served
  zrSocket* debugger = nullptr;  // the connection that gave the token
  uint8_t connected = 0;
  bool polling = false;
  char token[DEBUG_TOKEN_MAX + 1] = {};
  SDebugPendingClient pending[DEBUG_MAX_PENDING] = {};

  const char* stepSource = nullptr;
  int32_t stepLine = -1;
  int32_t stepDepth = 0;
  uint8_t stepReached = 0;

  float fpsSum = 0;
  int32_t fpsCount = 0;

  uint8_t captureOn = 0;
  char* capture = nullptr;
  int32_t captureLength = 0, captureRoom = 0;

  char* pendingError = nullptr;
  int32_t pickedInstance = -1;
  uint8_t lastLeftButton = 0;

  // Keep-alive: a datagram to the debugger's host that says where the game runs.
  int32_t pingSocket = -1;
  char pingAddress[64] = {};
  int32_t pingPort = 0;
  uint8_t pingActive = 0;
  int64_t lastPing = 0;

  CInstance* watchInstance = nullptr;
  bool watchRunning = false;
  bool watchRequest = false;  // serving a request's watches: they share one budget
  int64_t watchLeft = 0;

  // Pixel bytes already in the reply being built: image entries stop adding
  // pixels once they would exceed all the game's textures together.
  int64_t replyPixels = 0;
  bool replyTooLarge = false;

  CThread* thread = nullptr;
  // Set while the debugger thread serves: the graphics device belongs to the
  // main thread, so pixel reads answer as missing then.
  bool onDebuggerThread = false;
};
extern SDebugLink g_DebugLink;

inline int64_t DebugLink_Now() { return int64_t(Timing_Time()); }

// Transport.
void DebugLink_BeginReply(IBuffer* reply, uint32_t command);
bool DebugLink_SendReply(IBuffer* reply);
void DebugLink_OnPacket(zrSocket* client, IBuffer* reply, const uint8_t* bytes, int32_t count);
void DebugLink_OnClientLeft(zrSocket* client);

// True (and remembered for the log line) once the reply has grown past DEBUG_MAX_REPLY.
bool DebugLink_ReplyFull(const IBuffer* reply);

// Command replies (the reader is past the command word).
uint32_t DebugLink_MemoryInUse();
void DebugLink_WriteCapturedOutput(IBuffer* b);
bool DebugLink_Watches(DebugReader& r, IBuffer* b);
bool DebugLink_Arrays(DebugReader& r, IBuffer* b);
bool DebugLink_DsContents(DebugReader& r, IBuffer* b);
bool DebugLink_SetDsValue(DebugReader& r, IBuffer* b);
bool DebugLink_Buffers(DebugReader& r, IBuffer* b);
bool DebugLink_Images(DebugReader& r, IBuffer* b);
bool DebugLink_SetBreakpoints(DebugReader& r);

// The source line the running code is at.
int32_t DebugLink_LineOf(const VMContext* ctx);
