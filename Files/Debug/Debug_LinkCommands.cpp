// The debugger's requests: the dispatch of every packet, the control
// commands, and the status, stack and instance replies.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Dump.h"
#include "Files/Debug/Debug_GameStructure.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Run/Run_Global.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

// The bytes in use without the link's own buffers, so that watching the game does not inflate the
// figure. Each part counts only while it exists: the server's datagram room, the receive buffer of
// the client being served, and the output capture.
uint32_t DebugLink_MemoryInUse() {
  int64_t used = MemoryManager::BytesInUse();
  if (g_DebugLink.server) used -= g_DebugLink.server->datagramCapacity;
  used -= g_DebugLink.client && g_DebugLink.client->debuggerBuffer ? g_DebugLink.client->debuggerBuffer->size : 0;
  used -= g_DebugLink.capture ? g_DebugLink.captureRoom : 0;
  // The subtraction is signed so that a result below zero is seen and reported as 0 instead of
  // wrapping to a huge unsigned number.
  return uint32_t(used < 0 ? 0 : used);
}

// The length word and the bytes come from one reading of the capture.
void DebugLink_WriteCapturedOutput(IBuffer* b) {
  // The lambda captures nothing, because Debug_TakeCapture takes a plain function pointer; the
  // reply buffer travels through the context argument instead.
  Debug_TakeCapture(
      [](const char* text, int32_t length, void* into) {
        IBuffer* out = static_cast<IBuffer*>(into);
        // The length word counts the NUL as well: "abc" goes out as 4 followed by four bytes, and
        // an empty capture as 1 followed by the NUL.
        Debug_WriteU32(out, uint32_t(length) + 1);
        Debug_WriteRaw(out, text, length + 1);
      },
      b);
}

namespace {

// Command 1.
bool Status(DebugReader& r, IBuffer* b) {
  // Both arguments are read and checked before the averages are reset or the switches changed, so
  // a short packet leaves the state alone.
  uint32_t requestWord = r.U32();
  int32_t flags = r.I32();
  if (r.failed) return false;
  Debug_WriteU32(b, Debug_Paused);
  Debug_WriteU32(b, requestWord);
  // The mean over the frames since the last status: a sum of 180 over 3 frames gives 60, and no
  // frames give 0. Clearing both fields starts the next interval.
  Debug_WriteI32(b, g_DebugLink.fpsCount > 0 ? int32_t(g_DebugLink.fpsSum / float(g_DebugLink.fpsCount)) : 0);
  g_DebugLink.fpsSum = 0;
  g_DebugLink.fpsCount = 0;
  Debug_WriteU32(b, DebugLink_MemoryInUse());
  Debug_WriteU64(b, 0);
  DebugLink_WriteCapturedOutput(b);
  g_Profiler.SetEnabled((flags & 1) != 0);
  // Bit 1 works in reverse: flags 2 turns the sync off, flags 0 turns it on.
  Debug_RoomSpeedSync = (flags & 2) ? 0 : 1;
  g_Profiler.WriteSamples(b);
  return true;
}

// Command 10.
bool Stack(DebugReader& r, IBuffer* b) {
  int32_t flags = r.I32();
  if (r.failed) return false;
  Debug_WriteU32(b, Debug_Paused);
  // The paused word already written tells the debugger which layout follows; a running game sends
  // only globals, ds counts and the instance list.
  if (!Debug_Paused) {
    Debug_WriteVariables(b, Variable_Globals(), (flags & 8) != 0);
    Debug_WriteDSCounts(b);
    Debug_WriteInstanceList(b, (flags & 1) != 0);
    return true;
  }
  Debug_WriteU32(b, DebugLink_MemoryInUse());
  Debug_WriteU64(b, 0);
  const VMContext* ctx = VM_CurrentContext;
  // With a script running, its bytecode address opens this part. Without one, a word of all ones
  // stands in that place and the globals follow at once, with no pc, self, other, locals or call
  // stack.
  if (ctx && ctx->code.bytecode) {
    Debug_WriteU64(b, uint64_t(reinterpret_cast<uintptr_t>(ctx->code.bytecode)));
    Debug_WriteU32(b, uint32_t(ctx->pc));
    Debug_WriteU32(b, ctx->self ? uint32_t(ctx->self->id) : 0);
    Debug_WriteU32(b, ctx->other ? uint32_t(ctx->other->id) : 0);
    Debug_WriteVariables(b, ctx->locals, (flags & 16) != 0);
    // Bit 32 is decided here, with a 1 or 0 word saying whether an instance follows. The other
    // flag bits are handed to the writers, which are called either way.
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
  DebugLink_WriteCapturedOutput(b);
  Debug_WriteDSCounts(b);
  Debug_WriteInstanceList(b, (flags & 1) != 0);
  Debug_WriteGraphicsState(b, (flags & 2) != 0);
  Debug_WriteSurfaceList(b, (flags & 4) != 0);
  // The error text is delivered once: after it is written it is freed and the pointer cleared, so
  // the next stack reply carries an empty string and the memory is not freed twice.
  Debug_WriteString(b, g_DebugLink.pendingError ? g_DebugLink.pendingError : "");
  MEM_FREE(g_DebugLink.pendingError);
  g_DebugLink.pendingError = nullptr;
  return true;
}

// Command 7.
bool Instances(DebugReader& r, IBuffer* b) {
  uint32_t n = r.U32();
  // Each id takes 4 bytes, so 40 bytes left allow at most 10 ids. Dividing the remainder, rather
  // than multiplying n, cannot overflow.
  if (r.failed || n > r.Remaining() / 4) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    if (DebugLink_ReplyFull(b)) return false;
    uint32_t id = r.U32();
    Debug_WriteU32(b, id);
    // An id above 0x7FFFFFFF would turn negative as an int32_t, so it is answered as missing
    // without a lookup.
    CInstance* inst = id <= 0x7FFFFFFFu ? CInstance_Hash_Find(int32_t(id)) : nullptr;
    // An instance still in the hash but marked deleted is also answered with 0.
    if (inst && !inst->deleted) {
      Debug_WriteU32(b, 1);
      Debug_WriteInstance(b, inst);
    } else {
      Debug_WriteU32(b, 0);
    }
  }
  return true;
}

// Writes only the body of one request; the caller has already begun the reply. Command 18 has no
// case here, so a batch cannot contain another batch.
bool ReadCommand(uint32_t command, DebugReader& r, IBuffer* b) {
  switch (command) {
    case 1: return Status(r, b);
    case 7: return Instances(r, b);
    case 11: return DebugLink_Arrays(r, b);
    case 12: return DebugLink_DsContents(r, b);
    case 16: return DebugLink_SetDsValue(r, b);
    case 9: return DebugLink_Watches(r, b);
    case 10: return Stack(r, b);
    case 15: return DebugLink_Buffers(r, b);
    case 17: return DebugLink_Images(r, b);
    default:
      DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", int32_t(command));
      return true;
  }
}

}  // namespace

// Called with g_DebugLink.client set to the peer that gets the reply. False makes
// DebugLink_OnPacket disconnect that peer, so it is kept for malformed packets, replies that grow
// too large and failed sends.
bool ProcessDebugPacket(IBuffer* reply, const uint8_t* bytes, uint32_t length) {
  DebugReader r(bytes, length);
  uint32_t magic = r.U32(), header = r.U32(), total = r.U32(), command = r.U32();
  if (r.failed || magic != DEBUG_MAGIC || header != DEBUG_HEADER_WORD || total != length) return false;
  switch (command) {
    case 1: case 7: case 9: case 10: case 11: case 12: case 15: case 16: case 17: case 18: {
      if (!reply) return true;
      DebugLink_BeginReply(reply, command);
      if (command == 18) {
        int32_t n = r.I32();
        // The sign is tested before the cast, and each sub-command needs at least its own 4-byte
        // word, which bounds n.
        if (r.failed || n < 0 || uint32_t(n) > r.Remaining() / 4) return false;
        Debug_WriteU32(reply, uint32_t(n));
        for (int32_t k = 0; k < n; ++k) {
          uint32_t sub = r.U32();
          if (r.failed) return false;
          Debug_WriteU32(reply, sub);
          // The sub-commands share one reply and one header, so the size limit and the pixel
          // budget run over the whole batch. The limit is tested before each one starts.
          if (DebugLink_ReplyFull(reply) || !ReadCommand(sub, r, reply)) return false;
        }
      } else if (!ReadCommand(command, r, reply)) {
        return false;
      }
      return DebugLink_SendReply(reply);
    }
    case 2:
      if (!reply) return true;
      Debug_WriteGameStructure(reply);
      return DebugLink_SendReply(reply);
    case 3:  // pause; the step mode stays as it is
      Debug_SetPaused(true);
      return true;
    case 4:
      Debug_SetPaused(false);
      return true;
    case 6: {
      int32_t mode = r.I32();
      if (r.failed) return false;
      // Modes outside -1 to 2 become -1: 5 is set as -1, while 2 stays 2.
      Debug_SetStep(mode < -1 || mode > 2 ? -1 : mode);
      return true;
    }
    case 8:
      return DebugLink_SetBreakpoints(r);
    case 13:
      Run_PendingRoomCode = -200;
      return true;
    case 14:
      if (!reply) return true;
      DebugLink_BeginReply(reply, 14);
      // Before anything is picked the field holds -1, which goes out as 0xFFFFFFFF.
      Debug_WriteU32(reply, uint32_t(g_DebugLink.pickedInstance));
      return DebugLink_SendReply(reply);
    default:
      OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", int32_t(command));
      // An unknown command is logged but keeps the link open. A token packet repeated after the
      // handshake also ends here.
      return true;
  }
}
