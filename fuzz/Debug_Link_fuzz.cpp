// libFuzzer target: the debugger link's request parser, as the link hands it
// each packet that came over its connection. The game holds a few containers,
// a buffer and a global array for the requests to reach. An input that starts
// with the packet magic is one packet as it stands; any other is a list of
// requests (command byte, 16-bit body length, body) that the target frames.
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_DS.h"
#include "Files/Run/Run_Global.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "fuzz/FuzzSupport.h"

namespace {

IBuffer* g_reply;

void Setup() {
  fuzz::Quiet();
  InitDSFunctions();
  InitBufferFunctions();
  Variable_InitGlobals();
  double map = fuzz::CallReal("ds_map_create", {});
  double list = fuzz::CallReal("ds_list_create", {});
  fuzz::Run("ds_list_add", {list, 1.0, "two"});
  fuzz::Run("ds_map_add_list", {map, "list", list});
  fuzz::Run("ds_map_add", {map, "key", "value"});
  double grid = fuzz::CallReal("ds_grid_create", {3.0, 2.0});
  fuzz::Run("ds_grid_set", {grid, 1.0, 1.0, "cell"});
  fuzz::Run("ds_stack_create", {});
  fuzz::Run("ds_queue_create", {});
  fuzz::Run("ds_priority_create", {});
  int32_t buffer = Buffer_Create(3000, eBuffer_Grow, 1);
  for (int32_t i = 0; i < 3000; ++i) Buffer_Get(buffer)->data[i] = uint8_t(i);
  ScriptValue v;
  Value_SetReal(&v, 5);
  Variable_Globals()->Set(Code_Variable_FindOrAdd("grid"), 2 * 32000 + 1, &v);
  g_reply = new Buffer_Standard(1024, eBuffer_Grow, 1);
}

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Serve(const uint8_t* bytes, uint32_t length) {
  g_reply->Seek(0, 0);
  ProcessDebugPacket(g_reply, bytes, length);
  // Requests that pause, step, set breakpoints or restart change the game only.
  Debug_SetPaused(false);
  Debug_SetStep(-1);
  Debug_ClearBreakpoints();
  Run_PendingRoomCode = -1;
}

void Input(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return;
  if (size >= 4 && std::memcmp(data, "\xDE\xC0\x11\xBE", 4) == 0) {
    Serve(data, uint32_t(size));
  } else {
    for (size_t at = 0; at + 3 <= size;) {
      uint32_t command = data[at];
      size_t n = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
      at += 3;
      if (n > size - at) n = size - at;
      std::vector<uint8_t> packet;
      PutWord(packet, DEBUG_MAGIC);
      PutWord(packet, DEBUG_HEADER_WORD);
      PutWord(packet, uint32_t(16 + n));
      PutWord(packet, command);
      packet.insert(packet.end(), data + at, data + at + n);
      at += n;
      Serve(packet.data(), uint32_t(packet.size()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
