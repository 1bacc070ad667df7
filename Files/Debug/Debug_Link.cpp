#include "Files/Debug/Debug_Link.h"

#include <cstring>

#include "Files/Base/Thread.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Instruction.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Dump.h"
#include "Files/Debug/Debug_GameStructure.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Variable/Variable_List.h"
#include <initializer_list>
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Step.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Window/Window_Main.h"
#include "Host/Host_Window.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Platform/MemoryManager.h"

uint8_t Debug_Paused = 0;
uint8_t Debug_RoomSpeedSync = 1;
uint8_t Debug_WaitForDebugger = 0;
int32_t Debug_StepMode = -1;
int64_t Debug_LastPumpTime = 0;
uint8_t Debug_ErrorsCaptured = 0;

namespace {

constexpr int32_t CAPTURE_SIZE = 32768;
constexpr int32_t TICK_INSTRUCTIONS = 20000;
constexpr int64_t TICK_INTERVAL_US = 500000;

// Watches are expressions: they run on a small stack and, all the watches of
// one request together, for a bounded number of instructions, so a looping
// or runaway one cannot hold the game.
constexpr int32_t WATCH_STACK_LIMIT = 64 * 1024;
constexpr int64_t WATCH_MAX_INSTRUCTIONS = 200000;
bool s_watchRunning = false;
bool s_watchRequest = false;  // serving a request's watches: they share one budget
int64_t s_watchLeft = 0;

zrServer* s_server = nullptr;
zrSocket* s_client = nullptr;  // the debugger whose packet is being served
zrSocket* s_debugger = nullptr;  // the connection that gave the token
uint8_t s_connected = 0;
bool s_polling = false;
char s_token[DEBUG_TOKEN_MAX + 1] = {};

// Connections that have not given the token yet, with the time first seen:
// one that stays silent is dropped so that it cannot hold the link.
constexpr int32_t MAX_PENDING = 4;
constexpr int64_t TOKEN_TIMEOUT_US = 5000000;
struct PendingClient {
  zrSocket* client;
  int64_t since;
};
PendingClient s_pending[MAX_PENDING] = {};

const char* s_stepSource = nullptr;
int32_t s_stepLine = -1;
int32_t s_stepDepth = 0;
uint8_t s_stepReached = 0;

float s_fpsSum = 0;
int32_t s_fpsCount = 0;

uint8_t s_captureOn = 0;
char* s_capture = nullptr;
int32_t s_captureLength = 0, s_captureRoom = 0;

char* s_pendingError = nullptr;
int32_t s_pickedInstance = -1;
uint8_t s_lastLeftButton = 0;

// Keep-alive: a datagram to the debugger's host that says where the game runs.
int32_t s_pingSocket = -1;
char s_pingAddress[64] = {};
int32_t s_pingPort = 0;
uint8_t s_pingActive = 0;
int64_t s_lastPing = 0;
CInstance* s_watchInstance = nullptr;
CThread* s_thread = nullptr;
// Set while the debugger thread serves: the graphics device belongs to the
// main thread, so pixel reads answer as missing then.
bool s_onDebuggerThread = false;

inline int64_t Now() { return int64_t(Timing_Time()); }
void BeginReply(IBuffer* reply, uint32_t command);

int32_t LineOf(const VMContext* ctx) {
  const VM_LINE_ENTRY* e = VM_FindDebugLine(ctx->code.lines, ctx->code.lineCount, ctx->pc);
  return VM_ResolveLineDirective(e, ctx->code.source, nullptr);
}

// Every byte of a reply, raw (the packet carries its own header); waits a
// little while the peer's window is full.
bool SendAll(zrSocket* client, const uint8_t* bytes, int32_t length) {
  int32_t sent = 0, waited = 0;
  while (sent < length) {
    int32_t n = client->Write(bytes + sent, length - sent);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && HostSocket_LastError() != eSockErr_WouldBlock) return false;
    if (++waited > 5000) return false;
    Thread_Sleep(1);
  }
  return true;
}

bool SendReply(IBuffer* reply) {
  int32_t length = reply->position;
  Debug_PatchU32(reply, 4, uint32_t(length));
  if (!s_client) return true;  // no peer: the reply is only built (tests)
  return SendAll(s_client, reply->data, length);
}

// The server layer hands over every complete debugger packet of a client
// that passed the handshake.
void ForgetPending(zrSocket* client) {
  for (PendingClient& p : s_pending)
    if (p.client == client) p = PendingClient{nullptr, 0};
}

// Equal length and bytes, in a time that does not depend on where they differ.
bool TokenMatches(const char* given) {
  size_t n = std::strlen(s_token), m = given ? std::strlen(given) : 0;
  uint8_t diff = n == m ? 0 : 1;
  for (size_t k = 0; k < n; ++k) diff |= uint8_t(s_token[k] ^ (k < m ? given[k] : 0));
  return diff == 0 && n > 0;
}

void Refuse(zrSocket* client, const char* why) {
  OutputConsole->Output("Debugger link refused: %s\n", why);
  ForgetPending(client);
  if (s_server) s_server->Disconnect(client);
}

// The first packet of a connection must be the token; only then does it
// become the debugger, and only one debugger is served at a time.
void Authenticate(zrSocket* client, IBuffer* reply, const uint8_t* bytes, int32_t count) {
  DebugReader r(bytes, uint32_t(count < 0 ? 0 : count));
  uint32_t magic = r.U32(), header = r.U32(), total = r.U32(), command = r.U32();
  if (r.failed || magic != DEBUG_MAGIC || header != DEBUG_HEADER_WORD || total != uint32_t(count) ||
      command != DEBUG_COMMAND_TOKEN) {
    Refuse(client, "no token");
    return;
  }
  char* given = r.String();
  bool ok = !r.failed && TokenMatches(given);
  MEM_FREE(given);
  if (!ok) {
    Refuse(client, "wrong token");
    return;
  }
  if (s_debugger) {
    Refuse(client, "a debugger is already connected");
    return;
  }
  ForgetPending(client);
  s_debugger = client;
  DebuggerDestroyIPSocket();
  Debug_SetConnected(true);
  if (reply) {
    s_client = client;
    BeginReply(reply, DEBUG_COMMAND_TOKEN);
    Debug_WriteU32(reply, 1);
    SendReply(reply);
    s_client = nullptr;
  }
}

// A debugger connection went away (or failed its handshake).
void OnClientLeft(zrSocket* client) {
  ForgetPending(client);
  if (client != s_debugger) return;
  s_debugger = nullptr;
  Debug_ClearBreakpoints();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}

// Connections still without a token after the time allowed are dropped.
void DropSilentClients() {
  if (!s_server || !s_server->clients) return;
  int64_t now = Now();
  for (int32_t i = 0; i < NETWORK_CLIENT_SET_SIZE; ++i) {
    zrSocket* c = s_server->clients->owners[i];
    if (!c || c == s_server->listener || c == s_debugger) continue;
    PendingClient* seen = nullptr;
    PendingClient* free = nullptr;
    PendingClient* oldest = &s_pending[0];
    for (PendingClient& p : s_pending) {
      if (p.client == c) seen = &p;
      if (!p.client && !free) free = &p;
      if (p.since < oldest->since) oldest = &p;
    }
    if (!seen && !free) {
      // The newcomer may be the debugger: the longest-waiting connection
      // makes room, so that a flood of silent peers cannot keep it out.
      Refuse(oldest->client, "too many connections");
      free = oldest;
    }
    if (!seen) {
      *free = PendingClient{c, now};
    } else if (now - seen->since > TOKEN_TIMEOUT_US) {
      Refuse(c, "no token in time");
    }
  }
}

void OnDebuggerPacket(zrSocket* client, IBuffer* reply, const uint8_t* bytes, int32_t count) {
  if (client != s_debugger) {
    Authenticate(client, reply, bytes, count);
    return;
  }
  zrSocket* saved = s_client;
  s_client = client;
  bool ok = count >= 0 && ProcessDebugPacket(reply, bytes, uint32_t(count));
  s_client = saved;
  if (!ok && s_server) {
    OutputConsole->Output("Debugger link closed: malformed packet\n");
    s_server->Disconnect(client);
  }
}

void BeginReply(IBuffer* reply, uint32_t command) {
  reply->Seek(0, 0);
  Debug_WriteU32(reply, DEBUG_MAGIC);
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, command);
}

uint32_t MemoryInUse() {
  int64_t used = MemoryManager::BytesInUse();
  if (s_server) used -= s_server->datagramCapacity;
  used -= s_client && s_client->debuggerBuffer ? s_client->debuggerBuffer->size : 0;
  used -= s_capture ? s_captureRoom : 0;
  return uint32_t(used < 0 ? 0 : used);
}

void WriteCapturedOutput(IBuffer* b) {
  if (!s_capture) {
    Debug_WriteU32(b, 1);
    Debug_WriteU8(b, 0);
    return;
  }
  Debug_WriteU32(b, uint32_t(s_captureLength) + 1);
  b->WriteBlock(s_capture, 1, s_captureLength + 1);
  s_captureLength = 0;
  s_capture[0] = 0;
}

// Command 1.
bool Status(DebugReader& r, IBuffer* b) {
  uint32_t requestWord = r.U32();
  int32_t flags = r.I32();
  if (r.failed) return false;
  Debug_WriteU32(b, Debug_Paused);
  Debug_WriteU32(b, requestWord);
  Debug_WriteI32(b, s_fpsCount > 0 ? int32_t(s_fpsSum / float(s_fpsCount)) : 0);
  s_fpsSum = 0;
  s_fpsCount = 0;
  Debug_WriteU32(b, MemoryInUse());
  Debug_WriteU64(b, 0);
  WriteCapturedOutput(b);
  g_Profiler.SetEnabled((flags & 1) != 0);
  Debug_RoomSpeedSync = (flags & 2) ? 0 : 1;
  g_Profiler.WriteSamples(b);
  return true;
}

// Command 9: each watch's bytecode is patched with variable and function
// ids, run with errors captured, and its value written.
bool Watches(DebugReader& r, IBuffer* b) {
  struct SBudget {
    SBudget() {
      s_watchRequest = true;
      s_watchLeft = WATCH_MAX_INSTRUCTIONS;
    }
    ~SBudget() { s_watchRequest = false; }
  } budget;
  uint32_t n = r.U32();
  if (r.failed) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t id = r.U32();
    char* name = r.String();
    uint32_t size = r.U32();
    const uint8_t* bytes = r.Bytes(size);
    if (r.failed) {
      MEM_FREE(name);
      return false;
    }
    uint8_t* code = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1));
    if (size) std::memcpy(code, bytes, size);
    char** strings = nullptr;
    uint32_t stringCount = 0;
    bool ok = true;
    auto patch = [&](uint32_t offset, uint32_t word, uint32_t keepMask) {
      if (uint64_t(offset) + 8 > size) return;  // the word at offset + 4 must lie inside
      uint32_t old;
      std::memcpy(&old, code + offset + 4, 4);
      word = (old & keepMask) | (word & ~keepMask);
      std::memcpy(code + offset + 4, &word, 4);
    };
    for (int pass = 0; pass < 2 && ok; ++pass) {  // variables, then functions
      uint32_t count = r.U32();
      for (uint32_t v = 0; v < count && !r.failed; ++v) {
        char* text = r.String();
        uint32_t refs = r.U32();
        uint32_t idValue = 0xFFFFFFFFu;
        if (text) {
          if (pass == 0) {
            idValue = uint32_t(Variable_Lookup(text)) & 0x1FFFFFFFu;
          } else {
            int32_t fn = -1;
            if (!Function_Find(text, &fn)) fn = -1;
            idValue = uint32_t(fn);
          }
        }
        for (uint32_t o = 0; o < refs && !r.failed; ++o) {
          uint32_t offset = r.U32();
          if (!r.failed) patch(offset, idValue, pass == 0 ? 0xE0000000u : 0);
        }
        MEM_FREE(text);
      }
      if (r.failed) ok = false;
    }
    if (ok) {
      stringCount = r.U32();
      if (!r.failed && stringCount <= r.Remaining() / 4) {
        strings = static_cast<char**>(MEM_ALLOC(sizeof(char*) * (stringCount ? stringCount : 1)));
        for (uint32_t t = 0; t < stringCount && !r.failed; ++t) strings[t] = r.String();
      } else {
        r.failed = true;
      }
      uint32_t breaks = r.U32();
      for (uint32_t o = 0; o < breaks && !r.failed; ++o) {
        uint32_t offset = r.U32();
        if (!r.failed && offset >= 4 && uint64_t(offset) <= size) {
          uint32_t word = 0xC0070000u;
          std::memcpy(code + offset - 4, &word, 4);
        }
      }
      ok = !r.failed;
    }
    if (ok) {
      ScriptValue value;
      Value_SetReal(&value, 0.0);
      VM_SetWatchStrings(strings, int32_t(stringCount));
      Debug_EvaluateWatch(code, int32_t(size), &value);
      VM_SetWatchStrings(nullptr, 0);
      Debug_WriteU32(b, id);
      Debug_WriteValue(b, &value);
      Value_Free(&value);
    }
    for (uint32_t t = 0; strings && t < stringCount; ++t) MEM_FREE(strings[t]);
    MEM_FREE(strings);
    MEM_FREE(code);
    MEM_FREE(name);
    if (!ok) return false;
  }
  return true;
}

// Command 10.
bool Stack(DebugReader& r, IBuffer* b) {
  int32_t flags = r.I32();
  if (r.failed) return false;
  Debug_WriteU32(b, Debug_Paused);
  if (!Debug_Paused) {
    Debug_WriteVariables(b, Variable_Globals(), (flags & 8) != 0);
    Debug_WriteDSCounts(b);
    Debug_WriteInstanceList(b, (flags & 1) != 0);
    return true;
  }
  Debug_WriteU32(b, MemoryInUse());
  Debug_WriteU64(b, 0);
  const VMContext* ctx = VM_CurrentContext;
  if (ctx && ctx->code.bytecode) {
    Debug_WriteU64(b, uint64_t(reinterpret_cast<uintptr_t>(ctx->code.bytecode)));
    Debug_WriteU32(b, uint32_t(ctx->pc));
    Debug_WriteU32(b, ctx->self ? uint32_t(ctx->self->id) : 0);
    Debug_WriteU32(b, ctx->other ? uint32_t(ctx->other->id) : 0);
    Debug_WriteVariables(b, ctx->locals, (flags & 16) != 0);
    if ((flags & 32) && ctx->self) {
      Debug_WriteU32(b, 1);
      Debug_WriteInstance(b, ctx->self);
    } else {
      Debug_WriteU32(b, 0);
    }
    Debug_WriteCallStack(b, ctx, (flags & 64) != 0);
  } else {
    Debug_WriteU64(b, ~uint64_t(0));
  }
  Debug_WriteVariables(b, Variable_Globals(), (flags & 8) != 0);
  WriteCapturedOutput(b);
  Debug_WriteDSCounts(b);
  Debug_WriteInstanceList(b, (flags & 1) != 0);
  Debug_WriteGraphicsState(b, (flags & 2) != 0);
  Debug_WriteSurfaceList(b, (flags & 4) != 0);
  Debug_WriteString(b, s_pendingError ? s_pendingError : "");
  MEM_FREE(s_pendingError);
  s_pendingError = nullptr;
  return true;
}

// Command 7.
bool Instances(DebugReader& r, IBuffer* b) {
  uint32_t n = r.U32();
  if (r.failed || n > r.Remaining() / 4) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t id = r.U32();
    Debug_WriteU32(b, id);
    CInstance* inst = id <= 0x7FFFFFFFu ? CInstance_Hash_Find(int32_t(id)) : nullptr;
    if (inst && !inst->deleted) {
      Debug_WriteU32(b, 1);
      Debug_WriteInstance(b, inst);
    } else {
      Debug_WriteU32(b, 0);
    }
  }
  return true;
}

// An array reference from the debugger is only followed when a live value
// reachable from the game holds it: the globals, the instances' own
// variables, the running script's locals, or arrays inside those.
const ScriptArray* FindInValue(const ScriptValue* v, uint64_t reference, int32_t depth);
const ScriptArray* FindInList(const CVariableList* list, uint64_t reference) {
  if (!list) return nullptr;
  for (int32_t k = 0; k < VARIABLE_LIST_BUCKETS; ++k)
    for (const SVariableNode* node = list->buckets[k]; node; node = node->bucketNext)
      if (const ScriptArray* a = FindInValue(&node->value, reference, 0)) return a;
  return nullptr;
}
const ScriptArray* FindInValue(const ScriptValue* v, uint64_t reference, int32_t depth) {
  if (v->Kind() != VALUE_ARRAY || !v->arr || depth > 8) return nullptr;
  if (uint64_t(reinterpret_cast<uintptr_t>(v->arr)) == reference) return v->arr;
  for (int32_t r = 0; v->arr->rows && r < v->arr->rowCount; ++r) {
    const ScriptArrayRow& row = v->arr->rows[r];
    for (int32_t e = 0; row.elements && e < row.length; ++e)
      if (const ScriptArray* a = FindInValue(&row.elements[e], reference, depth + 1)) return a;
  }
  return nullptr;
}
const ScriptArray* FindArray(uint64_t reference) {
  if (reference == 0) return nullptr;
  if (const ScriptArray* a = FindInList(Variable_Globals(), reference)) return a;
  if (VM_CurrentContext)
    if (const ScriptArray* a = FindInList(VM_CurrentContext->locals, reference)) return a;
  if (Run_CurrentRoom) {
    for (SInstanceList* list : {&Run_CurrentRoom->active, &Run_CurrentRoom->deactivated})
      for (CInstance* inst = list->first; inst; inst = inst->next)
        if (const ScriptArray* a = FindInList(inst->variables, reference)) return a;
  }
  return nullptr;
}

// Command 11.
bool Arrays(DebugReader& r, IBuffer* b) {
  uint32_t n = r.U32();
  if (r.failed || n > r.Remaining() / 12) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    uint64_t reference = r.U64();
    int32_t start = r.I32();
    Debug_WriteArrayRows(b, reference, FindArray(reference), start);
  }
  return true;
}

// Command 12.
bool DsContents(DebugReader& r, IBuffer* b) {
  uint32_t n = r.U32();
  if (r.failed || n > r.Remaining() / 12) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t kind = r.U32(), index = r.U32(), start = r.U32();
    Debug_WriteU32(b, kind);
    Debug_WriteU32(b, index);
    Debug_WriteU32(b, int32_t(start) < 0 ? 0 : start);
    if (kind <= 5) Debug_WriteDSRange(b, kind, index, int32_t(start));
  }
  return true;
}

// Command 16.
bool SetDsValue(DebugReader& r, IBuffer* b) {
  uint32_t kind = r.U32(), index = r.U32(), position = r.U32(), row = r.U32(), valueKind = r.U32();
  if (r.failed) return false;
  ScriptValue value;
  if (valueKind == 1) {
    char* text = r.String();
    if (r.failed) return false;
    Value_SetString(&value, text ? text : "");
    MEM_FREE(text);
  } else {
    double d = r.F64();
    if (r.failed) return false;
    Value_SetReal(&value, d);
  }
  Debug_WriteU32(b, Debug_SetDSValue(kind, index, position, row, &value) ? 1 : 0);
  Value_Free(&value);
  return true;
}

// Command 15.
bool Buffers(DebugReader& r, IBuffer* b) {
  int32_t n = r.I32();
  if (r.failed || n < 0 || uint32_t(n) > r.Remaining() / 8) return false;
  Debug_WriteU32(b, uint32_t(n));
  for (int32_t k = 0; k < n; ++k) {
    int32_t index = r.I32();
    uint32_t block = r.U32();
    Debug_WriteU32(b, uint32_t(index));
    IBuffer* buf = Buffer_Get(index);
    if (!buf || buf == b) {
      Debug_WriteU32(b, 0xFFFFFFFFu);
      continue;
    }
    int32_t size = buf->size;
    Debug_WriteU32(b, uint32_t(size));
    Debug_WriteU32(b, uint32_t(buf->kind));
    Debug_WriteU32(b, uint32_t(buf->alignment));
    Debug_WriteU32(b, uint32_t(buf->position));
    int64_t m = int64_t(block) * 1024;
    if (m >= size) m = size > 0 ? int64_t((size - 1) / 1024) * 1024 : 0;
    int64_t length = size - m;
    if (length < 0) length = 0;
    if (length > 1024) length = 1024;
    Debug_WriteU32(b, uint32_t(m));
    Debug_WriteU32(b, uint32_t(length));
    if (length > 0) b->WriteBlock(buf->data + m, 1, int32_t(length));
  }
  return true;
}

// Command 17: a surface (texture flag 0) or a texture slot, read back as
// 32-bit pixels; -1 for anything missing, and without a graphics device.
bool Images(DebugReader& r, IBuffer* b) {
  int32_t n = r.I32();
  if (r.failed || n < 0 || uint32_t(n) > r.Remaining() / 8) return false;
  Debug_WriteU32(b, uint32_t(n));
  for (int32_t k = 0; k < n; ++k) {
    int32_t id = r.I32();
    uint32_t textureFlag = r.U32();
    int32_t slot = id, surface = -1;
    if (textureFlag == 0) {
      SSurface* s = GR_D3D_Device() ? GR_Surface_Find(id) : nullptr;
      slot = s ? s->textureSlot : -1;
      surface = id;
    }
    STexture* t = GR_D3D_Device() && slot >= 0 && !s_onDebuggerThread ? GR_Texture_Get(slot) : nullptr;
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    if (t) {
      GraphicsFlush();
      w = t->Width();
      h = t->Height();
      pixels = GR_D3D_ReadTexturePixels(t, 0, 0, w, h);
    }
    if (!pixels) {
      Debug_WriteI32(b, -1);
      continue;
    }
    Debug_WriteI32(b, slot);
    Debug_WriteI32(b, surface);
    Debug_WriteU32(b, uint32_t(w));
    Debug_WriteU32(b, uint32_t(h));
    Debug_WriteU32(b, uint32_t(w) * uint32_t(h) * 4);
    b->WriteBlock(pixels, 1, w * h * 4);
    MEM_FREE(pixels);
  }
  return true;
}

bool ReadCommand(uint32_t command, DebugReader& r, IBuffer* b) {
  switch (command) {
    case 1: return Status(r, b);
    case 7: return Instances(r, b);
    case 11: return Arrays(r, b);
    case 12: return DsContents(r, b);
    case 16: return SetDsValue(r, b);
    case 9: return Watches(r, b);
    case 10: return Stack(r, b);
    case 15: return Buffers(r, b);
    case 17: return Images(r, b);
    default:
      DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", int32_t(command));
      return true;
  }
}

bool SetBreakpoints(DebugReader& r) {
  uint32_t n = r.U32();
  if (r.failed || n > r.Remaining() / 12) return false;
  for (uint32_t k = 0; k < n; ++k) {
    uint64_t address = r.U64();
    uint32_t set = r.U32();
    // Only the start of an instruction in live bytecode is accepted.
    uint8_t* at = nullptr;
    for (CCode* c = Code_LiveHead(); c && !at; c = c->next) {
      if (!c->bytecode || !c->bytecode->data || c->bytecode->size <= 0) continue;
      uintptr_t start = reinterpret_cast<uintptr_t>(c->bytecode->data);
      if (address < start || address >= start + uint64_t(c->bytecode->size)) continue;
      int32_t offset = int32_t(address - start);
      int32_t pc = 0;
      while (pc < offset) {
        uint32_t w;
        std::memcpy(&w, c->bytecode->data + pc, 4);
        // An armed word stands for the instruction it replaced.
        for (const VM_BREAKPOINT& e : g_VMBreakpoints)
          if (e.address == c->bytecode->data + pc) w = e.savedWord;
        pc += 4 + (Instr_HasOperand(w) ? VM_ExtraOperandSize(Instr_T1(w)) : 0);
      }
      if (pc == offset && offset + 4 <= c->bytecode->size) at = c->bytecode->data + offset;
      else break;
    }
    if (!at) continue;
    if (set) VM_SetBreakpoint(at);
    else VM_ClearBreakpoint(at);
  }
  return true;
}

void PauseForError(const char* text) {
  MEM_FREE(s_pendingError);
  s_pendingError = text ? String_Dup(text) : nullptr;
  Debug_PauseLoop();
  MEM_FREE(s_pendingError);
  s_pendingError = nullptr;
}

int32_t ThreadMain(CThread* thread) {
  for (;;) {
    s_onDebuggerThread = true;
    Debug_Poll();
    s_onDebuggerThread = false;
    thread->TermLock->Lock();
    bool stop = thread->StopRequest != 0;
    thread->TermLock->Unlock();
    if (stop) return 0;
    Thread_Sleep(16);
  }
}

}  // namespace

// --- Life cycle

bool Debug_InitRemoteInterface(uint16_t port, const char* token) {
  if (s_server) return true;
  if (token && *token) {
    size_t n = std::strlen(token);
    if (n > DEBUG_TOKEN_MAX) n = DEBUG_TOKEN_MAX;
    std::memcpy(s_token, token, n);
    s_token[n] = 0;
  } else if (!Debug_NewToken(s_token, sizeof s_token)) {
    OutputConsole->Output("Debugger: no random source for a token; the link stays closed\n");
    return false;
  }
  s_server = new zrServer();
  // Room for connections that have not given the token yet besides the debugger.
  if (s_server->Start(0, port, 1 + MAX_PENDING, true) != 0) {
    delete s_server;
    s_server = nullptr;
    OutputConsole->Output("Debugger: cannot listen on 127.0.0.1:%d\n", int32_t(port));
    return false;
  }
  Debug_LinkOpen = true;
  NetworkDebuggerHooks hooks = {};
  hooks.processPacket = OnDebuggerPacket;
  hooks.clientLeft = OnClientLeft;
  Network_SetDebuggerHooks(hooks);
  if (!token || !*token) OutputConsole->Output("Debugger token: %s\n", s_token);
  ErrorServices services = Error_GetServices();
  services.debuggerConnected = Debug_IsConnected;
  services.debuggerPause = PauseForError;
  Error_SetServices(services);
  return true;
}

uint16_t Debug_GetPort() { return s_server && s_server->listener ? uint16_t(s_server->listener->port) : 0; }

void Debug_Shutdown() {
  Debug_StopThread();
  if (s_server) {
    // Connected debuggers go first, through the same path as a peer that left.
    for (int32_t i = 0; s_server->clients && i < NETWORK_CLIENT_SET_SIZE; ++i) {
      zrSocket* c = s_server->clients->owners[i];
      if (c && c != s_server->listener) s_server->Disconnect(c);
    }
    delete s_server;
    s_server = nullptr;
  }
  Network_SetDebuggerHooks(NetworkDebuggerHooks{});
  DebuggerDestroyIPSocket();
  s_client = nullptr;
  s_debugger = nullptr;
  for (PendingClient& p : s_pending) p = PendingClient{nullptr, 0};
  std::memset(s_token, 0, sizeof s_token);
  s_connected = 0;
  s_pickedInstance = -1;
  s_lastLeftButton = 0;
  Debug_LinkOpen = false;
  Console_SetCapture(nullptr);
  s_captureOn = 0;
  MEM_FREE(s_capture);
  s_capture = nullptr;
  s_captureLength = s_captureRoom = 0;
  MEM_FREE(s_pendingError);
  s_pendingError = nullptr;
  delete s_watchInstance;
  s_watchInstance = nullptr;
  Debug_Paused = 0;
  Debug_StepMode = -1;
  Debug_WaitForDebugger = 0;
  Debug_RoomSpeedSync = 1;
  s_fpsSum = 0;
  s_fpsCount = 0;
  ErrorServices services = Error_GetServices();
  services.debuggerConnected = nullptr;
  services.debuggerPause = nullptr;
  Error_SetServices(services);
}

bool Debug_LinkOpen = false;

bool Debug_ServerExists() { return s_server != nullptr; }
bool Debug_IsConnected() { return s_connected != 0; }

void Debug_SetConnected(bool flag) {
  s_connected = flag ? 1 : 0;
  OutputConsole->Output(flag ? "Debugger connected\n" : "Debugger disconnected\n");
  // The console's lines reach the connected debugger with its status replies.
  Debug_SetCapture(flag);
  if (!flag) {
    Debug_RoomSpeedSync = 1;
    g_Profiler.SetEnabled(false);
  }
}

void Debug_SetPaused(bool flag) {
  g_Profiler.SetSuspended(flag);
  Debug_Paused = flag ? 1 : 0;
  s_stepSource = nullptr;
  s_stepLine = -1;
  if (!flag) HostWindow_Raise();
}

int32_t Debug_SetStep(int32_t mode) {
  const VMContext* ctx = VM_CurrentContext;
  if (ctx && ctx->code.bytecode) {
    s_stepLine = LineOf(ctx);
    s_stepSource = ctx->code.source;
    s_stepDepth = ctx->callDepth;
  } else {
    s_stepSource = nullptr;
    s_stepDepth = 0;
    s_stepLine = -1;
  }
  Debug_Paused = 0;
  Debug_StepMode = mode;
  return mode;
}

void Debug_ClearBreakpoints() { VM_ClearAllBreakpoints(); }

// --- Serving

void Debug_Poll() {
  if (!s_server || s_polling) return;
  s_polling = true;
  s_server->Process();
  DropSilentClients();
  s_polling = false;
}

bool ProcessDebugPacket(IBuffer* reply, const uint8_t* bytes, uint32_t length) {
  DebugReader r(bytes, length);
  uint32_t magic = r.U32(), header = r.U32(), total = r.U32(), command = r.U32();
  if (r.failed || magic != DEBUG_MAGIC || header != DEBUG_HEADER_WORD || total != length) return false;
  switch (command) {
    case 1: case 7: case 9: case 10: case 11: case 12: case 15: case 16: case 17: case 18: {
      if (!reply) return true;
      BeginReply(reply, command);
      if (command == 18) {
        int32_t n = r.I32();
        if (r.failed || n < 0 || uint32_t(n) > r.Remaining() / 4) return false;
        Debug_WriteU32(reply, uint32_t(n));
        for (int32_t k = 0; k < n; ++k) {
          uint32_t sub = r.U32();
          if (r.failed) return false;
          Debug_WriteU32(reply, sub);
          if (!ReadCommand(sub, r, reply)) return false;
        }
      } else if (!ReadCommand(command, r, reply)) {
        return false;
      }
      return SendReply(reply);
    }
    case 2:
      if (!reply) return true;
      Debug_WriteGameStructure(reply);
      return SendReply(reply);
    case 3:  // pause; the step mode stays as it is
      Debug_SetPaused(true);
      return true;
    case 4:
      Debug_SetPaused(false);
      return true;
    case 6: {
      int32_t mode = r.I32();
      if (r.failed) return false;
      Debug_SetStep(mode < -1 || mode > 2 ? -1 : mode);
      return true;
    }
    case 8:
      return SetBreakpoints(r);
    case 13:
      Run_PendingRoomCode = -200;
      return true;
    case 14:
      if (!reply) return true;
      BeginReply(reply, 14);
      Debug_WriteU32(reply, uint32_t(s_pickedInstance));
      return SendReply(reply);
    default:
      OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", int32_t(command));
      return true;
  }
}

void Debug_Tick() {
  if (!s_server || s_polling) return;
  Debug_LastPumpTime = Now();
  VM_DisarmBreakpoints();
  Debug_Poll();
  VM_ArmBreakpoints();
  if (Debug_WaitForDebugger && !Debug_Paused) {
    Debug_WaitForDebugger = 0;
    Run_StartRoom(Room_First(), true);
    Debug_Paused = 0;
  }
  if (s_pingActive) PingIP();
  if (Debug_Paused) {
    Debug_PickInstance();
    if (Debug_Paused) return;
  }
  s_fpsSum += DebugOverlay_FpsReal;
  s_fpsCount += 1;
}

int32_t Debug_PauseLoop() {
  s_stepReached = 0;
  Debug_Paused = 1;
  do {
    Debug_PickInstance();
    Debug_LastPumpTime = Now();
    ProcessMessages();
    Debug_Poll();
    if (Debug_StepMode >= 0) return 1;
    // A closed window ends the game even while it is held.
    if (Run_Running != 1) break;
    if (Debug_Paused) Thread_Sleep(1);
  } while (Debug_Paused && s_server);
  return 0;
}

void Debug_PickInstance() {
  uint8_t down = IO_Live()->mouseDown[0];  // left button of the mouse
  if (down == s_lastLeftButton) return;
  s_lastLeftButton = down;
  if (!down) return;
  s_pickedInstance = -1;
  int32_t x = 0, y = 0;
  Window_WindowToRoom(IO_Live()->mouseX, IO_Live()->mouseY, &x, &y);
  if (!Run_CurrentRoom) return;
  for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next) {
    if (inst->deleted || inst->deactivated) continue;
    if (inst->CollisionPoint(float(x), float(y), true)) {
      s_pickedInstance = inst->id;
      return;
    }
  }
}

int32_t Debug_PickedInstance() { return s_pickedInstance; }

// --- Keep-alive

bool Debug_StartKeepAlive(const char* address, int32_t port) {
  DebuggerDestroyIPSocket();
  if (!address || !*address || port <= 0 || port > 65535) return false;
  if (!g_NetworkStarted) Network_InitWinsock();
  int32_t entry = Network_AllocEntry();
  if (entry < 0) return false;
  zrSocket* socket = new zrSocket(eSocket_UDP);
  socket->id = entry;
  socket->OpenHandle();
  g_NetworkTable[entry].socket = socket;
  size_t n = std::strlen(address);
  if (n >= sizeof s_pingAddress) n = sizeof s_pingAddress - 1;
  std::memcpy(s_pingAddress, address, n);
  s_pingAddress[n] = 0;
  s_pingSocket = entry;
  s_pingPort = port;
  s_pingActive = 1;
  s_lastPing = 0;
  return true;
}

void PingIP() {
  int64_t now = Now();
  if (s_lastPing != 0 && now - s_lastPing <= TICK_INTERVAL_US) return;
  s_lastPing = now;
  OutputConsole->Output("PingIP %s Port:%d\n", s_pingAddress, s_pingPort);
  if (s_pingSocket < 0 || s_pingSocket >= NETWORK_TABLE_SIZE || !g_NetworkTable[s_pingSocket].inUse ||
      !g_NetworkTable[s_pingSocket].socket)
    return;
  static const char kPing[8] = {'L', 'C', 'S', ':', 'P', 'i', 'n', 'g'};
  int32_t sent = g_NetworkTable[s_pingSocket].socket->SendPacketTo(s_pingAddress, s_pingPort, kPing, 8);
  DebugConsole->Output("---sent= %d\n", sent);
}

void DebuggerDestroyIPSocket() {
  if (s_pingSocket >= 0) {
    OutputConsole->Output("DebuggerDestroyIPSocket %d\n", s_pingSocket);
    Network_DestroySocket(s_pingSocket);
    s_pingSocket = -1;
  }
  s_pingActive = 0;
}

void Debug_StartThread() {
  g_Profiler.SetSuspended(true);
  if (s_thread) return;
  s_stepReached = 0;
  s_thread = new CThread();
  if (!s_thread->Start(ThreadMain, nullptr, 0)) {
    delete s_thread;
    s_thread = nullptr;
  }
}

void Debug_StopThread() {
  g_Profiler.SetSuspended(false);
  if (!s_thread) return;
  s_thread->TermLock->Lock();
  s_thread->StopRequest = 1;
  s_thread->TermLock->Unlock();
  s_thread->WaitForExit();
  delete s_thread;
  s_thread = nullptr;
}

// --- Virtual machine hooks

bool Debug_StepCheck(const VMContext* ctx) {
  int32_t line = LineOf(ctx);
  if (ctx->code.source == s_stepSource && line == s_stepLine) return false;
  switch (Debug_StepMode) {
    case 0: break;
    case 1: if (ctx->callDepth > s_stepDepth) return false; break;
    case 2: if (ctx->callDepth > s_stepDepth || ctx->code.source == s_stepSource) return false; break;
    default: return false;
  }
  s_stepReached = 1;
  return true;
}

void Debug_OnBreak() {
  g_Profiler.SetSuspended(true);
  VM_DisarmBreakpoints();
  // A break met while serving a command (a watch) does not pause again.
  if (s_server && !s_polling) Debug_PauseLoop();
}

void Debug_CountInstruction() {
  if (s_watchRunning && --s_watchLeft < 0) {
    s_watchRunning = false;
    VM_Error(VM_CurrentContext, "Watch evaluation took too long");
    return;
  }
  if (++VM_DebugInstructionCount < TICK_INSTRUCTIONS) return;
  VM_DebugInstructionCount = 0;
  if (Now() - Debug_LastPumpTime > TICK_INTERVAL_US) Debug_Tick();
}

// --- Output capture

void Debug_SetCapture(bool on) {
  s_captureOn = on ? 1 : 0;
  Console_SetCapture(on ? Debug_CaptureOutput : nullptr);
}

void Debug_CaptureOutput(const char* text) {
  if (!text) return;
  if (!s_capture) {
    s_capture = static_cast<char*>(MEM_ALLOC(CAPTURE_SIZE));
    s_captureRoom = CAPTURE_SIZE;
    s_captureLength = 0;
  }
  size_t n = std::strlen(text);
  if (int64_t(s_captureLength) + int64_t(n) > CAPTURE_SIZE - 2) return;
  std::memcpy(s_capture + s_captureLength, text, n + 1);
  s_captureLength += int32_t(n);
}

// --- Watches

void Debug_EvaluateWatch(uint8_t* bytecode, int32_t length, ScriptValue* result) {
  Value_Free(result);
  Value_SetReal(result, 0.0);
  if (!s_watchRequest) s_watchLeft = WATCH_MAX_INSTRUCTIONS;
  // Instructions are whole words: a cut last word would be read past the code.
  if (!bytecode || length <= 0 || length % 4 != 0 || s_watchLeft <= 0) {
    Value_SetString(result, "Unable to evaluate");
    return;
  }
  if (!s_watchInstance) s_watchInstance = new CInstance(0.0f, 0.0f, 0, 0, false);
  bool savedCapture = g_ErrorCapture;
  bool savedDisplay = Error_GetDisplay();
  uint8_t savedQuiet = Debug_ErrorsCaptured;
  g_ErrorCapture = true;
  Error_SetDisplay(false);
  Debug_ErrorsCaptured = 1;
  g_ErrorPending = false;
  const VMContext* running = VM_CurrentContext;
  CInstance* self = running && running->self ? running->self : s_watchInstance;
  CInstance* other = running && running->other ? running->other : s_watchInstance;
  VMCodeView view;
  std::memset(&view, 0, sizeof(view));
  view.name = "watch";
  view.bytecode = bytecode;
  view.length = length;
  view.codeIndex = -1;
  bool savedOpen = Debug_LinkOpen;
  int32_t savedLimit = VM_GetStackLimit();
  Debug_LinkOpen = true;  // the machine counts every instruction while the link is open
  VM_SetStackLimit(WATCH_STACK_LIMIT);
  s_watchRunning = true;
  VM_Exec_Run(&view, self, other, result);
  s_watchRunning = false;
  VM_SetStackLimit(savedLimit);
  Debug_LinkOpen = savedOpen;
  if (g_ErrorPending) {
    Value_Free(result);
    Value_SetString(result, "Unable to evaluate");
  }
  g_ErrorPending = false;
  g_ErrorCapture = savedCapture;
  Error_SetDisplay(savedDisplay);
  Debug_ErrorsCaptured = savedQuiet;
}
