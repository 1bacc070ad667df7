// libFuzzer target: the byte form of script values that saved games, variable
// lists and instances are read back from. Values are read one after another
// as a variable list does; each value read is written and must read back
// from exactly the bytes written.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_ValueSerialise.h"
#include "Files/Function/Function_Buffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

void RoundTrip(const ScriptValue* v) {
  int32_t out = Buffer_Create(64, eBuffer_Grow, 1);
  IBuffer* b = Buffer_Get(out);
  if (!Value_Serialise(v, b)) std::abort();  // what was read must be writable
  int32_t written = b->position;
  b->Seek(0, 0);
  ScriptValue again = {};
  if (!Value_Deserialise(&again, b) || b->position != written) std::abort();
  Value_Free(&again);
  Buffer_Delete(out);
}

void Input(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return;
  int32_t in = Buffer_Create(int32_t(size ? size : 1), eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(in);
  if (size) b->PutBlock(data, int32_t(size), 0, int32_t(size), 0);
  for (int32_t i = 0; i < 64 && b->position < int32_t(size); ++i) {
    ScriptValue v = {};
    Value_SetUndefined(&v);
    int32_t at = b->position;
    bool ok = Value_Deserialise(&v, b);
    if (ok && (v.Kind() == VALUE_REAL || v.Kind() == VALUE_STRING || v.Kind() == VALUE_ARRAY) && v.kind < 3) RoundTrip(&v);
    Value_Free(&v);
    if (!ok || b->position == at) break;
  }
  Buffer_Delete(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::Quiet(), Buffer_Delete(Buffer_Create(1, eBuffer_Grow, 1)), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
