#include "Files/Code/Code_ValueSerialise.h"

#include <cstring>

#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

const char* g_DeserialiseError = "";
// Why the last refused write was refused; the first reason within one value.
const char* g_SerialiseError = "";
const char* g_SerialiseFirst = nullptr;

static_assert(VALUE_SERIAL_MAX_DEPTH == 128, "the refusal below names the depth");

bool Refuse(const char* why) {
  if (!g_SerialiseFirst) g_SerialiseFirst = why;
  return false;
}

// Signed 32-bit fields go to the buffer as reals; a kind word keeps all its bits.
bool WriteInt32(IBuffer* b, int32_t v) {
  double d = v;
  return b->Write(eBuffer_S32, &d) == BUFFER_OK || Refuse("the buffer took no more bytes");
}

bool SerialiseDepth(const ScriptValue* v, IBuffer* b, int32_t depth) {
  bool ok = WriteInt32(b, int32_t(v->kind));
  switch (v->kind) {  // the whole word: marked values carry no payload here
    case VALUE_REAL:
      return (b->Write(eBuffer_F64, &v->real) == BUFFER_OK || Refuse("the buffer took no more bytes")) && ok;
    case VALUE_STRING:
      return (b->WriteString(v->str) == BUFFER_OK || Refuse("the buffer took no more bytes")) && ok;
    case VALUE_ARRAY: {
      const ScriptArray* arr = v->arr;
      if (!arr || depth >= VALUE_SERIAL_MAX_DEPTH) {
        // The reader takes no deeper rows: the stream stays readable, the answer says what was cut.
        ok = WriteInt32(b, 0) && ok;
        if (arr && arr->rowCount != 0) ok = Refuse("arrays nested deeper than 128 levels");
        return ok;
      }
      ok = WriteInt32(b, arr->rowCount) && ok;
      for (int32_t r = 0; r < arr->rowCount; ++r) {
        const ScriptArrayRow& row = arr->rows[r];
        ok = WriteInt32(b, row.length) && ok;
        for (int32_t c = 0; c < row.length; ++c) ok = SerialiseDepth(&row.elements[c], b, depth + 1) && ok;
      }
      return ok;
    }
    default:
      return ok;
  }
}

bool Fail(const char* why) {
  g_DeserialiseError = why;
  return false;
}

bool ReadInt32(IBuffer* b, int32_t* out) {
  if (Buffer_BytesLeft(b) < 4) return Fail("saved value cut short");
  ScriptValue v;
  if (b->Read(eBuffer_S32, &v) != BUFFER_OK || v.kind != VALUE_REAL) return Fail("saved value unreadable");
  *out = Value_TruncInt32(v.real);
  return true;
}

bool DeserialiseDepth(ScriptValue* v, IBuffer* b, int32_t depth) {
  int32_t word;
  if (!ReadInt32(b, &word)) return false;
  uint32_t kind = uint32_t(word);
  switch (kind) {
    case VALUE_REAL: {
      if (Buffer_BytesLeft(b) < 8) return Fail("saved value cut short");
      ScriptValue r;
      if (b->Read(eBuffer_F64, &r) != BUFFER_OK || r.kind != VALUE_REAL) return Fail("saved value unreadable");
      Value_Free(v);
      v->real = r.real;
      v->kind = VALUE_REAL;
      return true;
    }
    case VALUE_STRING: {
      int64_t left = Buffer_BytesLeft(b);
      int64_t start = int64_t(b->size) - left;
      if (left <= 0 || !std::memchr(b->data + start, 0, size_t(left))) return Fail("saved text has no end");
      ScriptValue s;
      if (b->Read(eBuffer_String, &s) != BUFFER_OK || s.kind != VALUE_STRING) {
        if (s.kind == VALUE_STRING) MEM_FREE(s.str);
        return Fail("saved text unreadable");
      }
      if (s.str[0] == 4 && s.str[1] == 0) {
        MEM_FREE(s.str);
        s.str = nullptr;
      }
      Value_Free(v);
      v->str = s.str;
      v->kind = VALUE_STRING;
      return true;
    }
    case VALUE_ARRAY: {
      int32_t rows;
      if (!ReadInt32(b, &rows)) return false;
      // The writer puts out arrays at the depth limit as empty ones.
      if (depth >= VALUE_SERIAL_MAX_DEPTH && rows != 0) return Fail("saved arrays nested too deep");
      // Every row carries at least its 4-byte length.
      if (rows < 0 || int64_t(rows) * 4 > Buffer_BytesLeft(b)) return Fail("saved array row count out of range");
      Value_Free(v);
      v->kind = VALUE_ARRAY;
      v->arr = Array_Create(v);
      ScriptArray* arr = v->arr;
      if (rows > 0) {
        arr->rows = MemoryManager::AllocArray<ScriptArrayRow>(size_t(rows));
        arr->rowCount = rows;
      }
      for (int32_t r = 0; r < rows; ++r) {
        int32_t length;
        if (!ReadInt32(b, &length)) return false;
        // Every element carries at least its 4-byte kind word.
        if (length < 0 || int64_t(length) * 4 > Buffer_BytesLeft(b)) return Fail("saved array row length out of range");
        if (length == 0) continue;
        // All elements at once: nested arrays point back at their owning element.
        arr->rows[r].elements = MemoryManager::AllocArray<ScriptValue>(size_t(length));
        arr->rows[r].length = length;
        for (int32_t c = 0; c < length; ++c)
          if (!DeserialiseDepth(&arr->rows[r].elements[c], b, depth + 1)) return false;
      }
      return true;
    }
    default: {
      // A kind that would claim a string or array payload, or no kind at all, is not ours.
      uint32_t base = kind & VALUE_KIND_MASK;
      if (base == VALUE_STRING || base == VALUE_ARRAY || base > VALUE_MATRIX)
        return Fail("saved value of unknown kind");
      v->kind = kind;
      return true;
    }
  }
}

}  // namespace

bool Value_Serialise(const ScriptValue* v, IBuffer* buffer) {
  g_SerialiseFirst = nullptr;
  bool ok = v && buffer ? SerialiseDepth(v, buffer, 0) : Refuse("nothing to write");
  if (!ok) g_SerialiseError = g_SerialiseFirst;
  return ok;
}

const char* Value_SerialiseError() { return g_SerialiseError; }

bool Value_Deserialise(ScriptValue* v, IBuffer* buffer) {
  if (!v || !buffer) return Fail("nothing to read into");
  g_DeserialiseError = "";
  if (DeserialiseDepth(v, buffer, 0)) return true;
  Value_Free(v);
  return false;
}

const char* Value_DeserialiseError() { return g_DeserialiseError; }
