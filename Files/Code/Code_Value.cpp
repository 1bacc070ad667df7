// Script values: release, copy, text form and equality; the argument readers
// of built-ins with their fatal messages; the runtime's small string helpers.
#include "Files/Code/Code_Value.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"
#include "Platform/MemoryManager.h"

// Manages what script values own and turns them into text, numbers or pointers. Copying a value
// duplicates its string but shares its array through a reference count, so freeing a value either
// frees its text or gives up one reference. Text output goes piece by piece into a growing
// TextBuffer, with arrays walked recursively. The argument readers switch on a value's kind and
// call Error_Fatal on a mismatch; that ends the process unless g_ErrorCapture is set, when it
// raises g_ErrorPending and the reader returns a fallback.
double g_ValueEpsilon = 1e-10;
const char* g_CurrentBuiltinName = nullptr;
bool g_ErrorCapture = false;
bool g_ErrorPending = false;
namespace {
ScriptValue s_GameArguments[SCRIPT_ARG_COUNT];
}
ScriptValue* g_ScriptArguments = s_GameArguments;
uint32_t g_ScriptArgumentStores = 0;

// --- Conversions

// --- Strings

char* String_Dup(const char* text) {
  if (!text) return nullptr;
  size_t len = std::strlen(text);
  char* out = static_cast<char*>(MEM_ALLOC_RAW(len + 1));
  std::memcpy(out, text, len + 1);
  return out;
}

// No terminator is looked for, so the caller vouches for length readable bytes. With a length of 0
// text is not read and may be null; the result is then an empty string.
char* String_DupRange(const char* text, size_t length) {
  char* out = static_cast<char*>(MEM_ALLOC_RAW(length + 1));
  if (length) std::memcpy(out, text, length);
  out[length] = 0;
  return out;
}

// The result is null only when both inputs are null; with one null it is a fresh copy of the
// other, so the caller owns the result either way.
char* String_Concat(const char* a, const char* b) {
  if (!a) return String_Dup(b);
  if (!b) return String_Dup(a);
  size_t la = std::strlen(a), lb = std::strlen(b);
  char* out = static_cast<char*>(MEM_ALLOC_RAW(la + lb + 1));
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb + 1);
  return out;
}

void String_TooLongMessage(char* buffer, size_t size, const char* what, uint64_t length) {
  std::snprintf(buffer, size, "%s: result of %llu bytes is longer than the %llu allowed", what,
                static_cast<unsigned long long>(length), static_cast<unsigned long long>(STRING_MAX_BYTES - 1));
}

// The lengths are summed in 64 bits before anything is allocated: a total of 268435455 bytes
// passes, 268435456 gives null. Two null inputs give an allocated empty string, unlike
// String_Concat, so null here always means too long.
char* String_ConcatLimited(const char* a, const char* b) {
  if (uint64_t(a ? std::strlen(a) : 0) + uint64_t(b ? std::strlen(b) : 0) >= STRING_MAX_BYTES) return nullptr;
  return String_Concat(a ? a : "", b ? b : "");
}

namespace {
// The length of a value's text: kept in the tag of a block an append made
// (checked against the block, as other code may have replaced the text),
// counted otherwise.
size_t OwnedLength(const char* s, bool* block) {
  *block = MemoryManager::IsBlock(s);
  if (*block) {
    const uint32_t tag = MemoryManager::GetTag(s);
    // The tag holds the length plus one, leaving 0 to mean that no length is recorded. For "abc"
    // the tag is 4: offset 3 must lie inside the block and hold the terminator. The bound is
    // tested before the byte is read.
    if (tag != 0 && tag - 1 < uint32_t(MemoryManager::GetSize(s)) && s[tag - 1] == 0) return tag - 1;
  }
  return std::strlen(s);
}
}  // namespace

// Works on v->str without checking or setting the kind, so v must already be a string value; its
// str may be null.
bool Value_AppendString(ScriptValue* v, const char* text) {
  char* s = v->str;
  bool block = false;
  const size_t length = s ? OwnedLength(s, &block) : 0;
  const size_t add = text ? std::strlen(text) : 0;
  if (uint64_t(length) + add >= STRING_MAX_BYTES) return false;
  const size_t need = length + add + 1;
  if (!block || need > size_t(MemoryManager::GetSize(s))) {
    // Half as much again is reserved: a need of 11 bytes gets 16. The cap cannot fall below need,
    // since the length test above keeps need at or under STRING_MAX_BYTES.
    const size_t room = need + need / 2 < STRING_MAX_BYTES ? need + need / 2 : STRING_MAX_BYTES;
    if (block) {
      // text may be s itself (s += s): its offset survives the move.
      const bool inside = text >= s && text < s + length + 1;
      const size_t at = inside ? size_t(text - s) : 0;
      s = static_cast<char*>(MEM_REALLOC(s, room));
      if (inside) text = s + at;
    } else {
      char* grown = static_cast<char*>(MEM_ALLOC_RAW(room));
      if (length) std::memcpy(grown, s, length);
      if (add) std::memcpy(grown + length, text, add);
      grown[length + add] = 0;
      // The old text goes only after both copies, because text may point into it.
      MEM_FREE(s);
      v->str = grown;
      MemoryManager::SetTag(grown, uint32_t(need));
      return true;
    }
    v->str = s;
  }
  // The terminator is left out of the copy because appending a string to itself overwrites it. For
  // "abc" bytes 0 to 2 land on 3 to 5, replacing the old zero at 3; the new one is then written at
  // 6 and the tag becomes 7.
  if (add) std::memmove(s + length, text, add);
  s[length + add] = 0;
  MemoryManager::SetTag(s, uint32_t(need));
  return true;
}

// --- Fatal errors

void Error_Fatal(const char* format, ...) {
  // Under capture this returns to its caller, so code after a call must still produce a usable
  // result. The message is not formatted.
  if (g_ErrorCapture) {
    g_ErrorPending = true;
    return;
  }
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  Error_Report(message, true);
  // _Exit does not promise to flush open streams, so buffered output is pushed out first.
  std::fflush(nullptr);
  // A fatal error is a failure: the exit status must say so.
  std::_Exit(-1);
}

// --- Text buffers

void TextBuffer_Append(TextBuffer* tb, const char* text) {
  if (!tb || !text) return;
  size_t len = std::strlen(text);
  // The cursor rests on the terminator, so the next append overwrites it and used does not count
  // it.
  size_t used = tb->start ? size_t(tb->cursor - tb->start) : 0;
  size_t needed = len + used + 1;
  if (size_t(tb->capacity) < needed) {
    size_t grown = size_t(tb->capacity) * 2;
    // At least doubling keeps repeated appends cheap. An empty buffer given "abc" needs 4 bytes
    // and gets 5; adding "de" needs 6 and gets 10.
    size_t cap = grown > needed + 1 ? grown : needed + 1;
    // The capacity is stored as an int32_t. If the clamped size cannot hold the text, the buffer
    // is left as it was.
    if (cap > size_t(INT32_MAX)) cap = size_t(INT32_MAX);
    if (cap < needed) {
      Code_Console(CODE_CONSOLE_DEBUG)->Output("TextBuffer_Append: text longer than 2 GB refused\n");
      return;
    }
    char* block = static_cast<char*>(MEM_REALLOC(tb->start, cap));
    // The block may have moved, so the cursor is rebuilt from the offset taken before the
    // reallocation.
    tb->cursor = block + used;
    tb->start = block;
    tb->capacity = int32_t(cap);
  }
  std::memcpy(tb->cursor, text, len + 1);
  tb->cursor += len;
}

// Returns the buffer to its initial state, so it can be appended to again.
void TextBuffer_Free(TextBuffer* tb) {
  if (!tb) return;
  MEM_FREE(tb->start);
  tb->start = tb->cursor = nullptr;
  tb->capacity = 0;
}

// Formats into scratch space and appends; a longer result is formatted again
// into a block of its own size rather than cut or overrun.
static void TextBuffer_AppendFormat(TextBuffer* tb, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static void TextBuffer_AppendFormat(TextBuffer* tb, const char* format, ...) {
  char scratch[512];
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass needs this copy, which must be ended on
  // every path out.
  va_copy(again, args);
  int n = std::vsnprintf(scratch, sizeof(scratch), format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator: 511 characters fit the scratch space, 512 take the allocated
  // block.
  if (size_t(n) < sizeof(scratch)) {
    va_end(again);
    TextBuffer_Append(tb, scratch);
    return;
  }
  char* big = static_cast<char*>(MEM_ALLOC_RAW(size_t(n) + 1));
  std::vsnprintf(big, size_t(n) + 1, format, again);
  va_end(again);
  TextBuffer_Append(tb, big);
  MEM_FREE(big);
}

bool Value_WholeNumberText(double d, char* text, size_t capacity) {
  // Must come before the cast, as converting a double outside the int64_t range is undefined. The
  // upper bound is excluded because 2^63 itself does not fit.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;  // NaN too
  int64_t whole = int64_t(d);
  // 2.5 becomes 2, which converts back to 2.0 and is refused.
  if (double(whole) != d) return false;
  std::snprintf(text, capacity, "%" PRId64, whole);
  return true;
}

// Arrays nested deeper than this (a cycle made by storing an array into
// itself, for one) print as "..." instead of recursing without end.
static const int kMaxTextDepth = 64;

static void Value_ToTextDepth(TextBuffer* tb, const ScriptValue* v, int depth) {
  switch (v->Kind()) {
    case VALUE_REAL: {
      double d = v->real;
      if (std::isnan(d)) {
        TextBuffer_Append(tb, "NaN");
        break;
      }
      char whole[32];
      // 3.0 prints as "3" and 2.5 as "2.50"; infinities are refused as whole numbers and also take
      // the formatted path.
      if (Value_WholeNumberText(d, whole, sizeof whole))
        TextBuffer_Append(tb, whole);
      else
        TextBuffer_AppendFormat(tb, "%.2f", d);
      break;
    }
    case VALUE_STRING:
      if (v->str) TextBuffer_Append(tb, v->str);
      break;
    case VALUE_ARRAY: {
      TextBuffer_Append(tb, "{ ");
      const ScriptArray* arr = v->arr;
      // The outermost array has depth 0, so 64 levels are written out and an array at depth 64
      // becomes "{ ... }".
      if (arr && depth >= kMaxTextDepth) {
        TextBuffer_Append(tb, "...");
      } else if (arr) {
        for (int32_t r = 0; r < arr->rowCount; ++r) {
          const ScriptArrayRow& row = arr->rows[r];
          for (int32_t c = 0; c < row.length; ++c) {
            if (c > 0) TextBuffer_Append(tb, ",");
            Value_ToTextDepth(tb, &row.elements[c], depth + 1);
          }
        }
      }
      TextBuffer_Append(tb, " }");
      break;
    }
    case VALUE_INT64:
      TextBuffer_AppendFormat(tb, "%" PRId64, v->i64);
      break;
    case VALUE_INT32:
      TextBuffer_AppendFormat(tb, "%d", v->i32);
      break;
    case VALUE_UNDEFINED:
      TextBuffer_Append(tb, "undefined");
      break;
    case VALUE_PTR:
      TextBuffer_AppendFormat(tb, "%p", v->ptr);
      break;
    default:  // vectors, matrices and unknown kinds have no text
      break;
  }
}

void Value_ToText(TextBuffer* tb, const ScriptValue* v) {
  if (!tb || !v) return;
  Value_ToTextDepth(tb, v, 0);
}

// --- Value operations

void Value_FreeOwned(ScriptValue* v) {
  if (v->Kind() == VALUE_STRING) {
    MEM_FREE(v->str);
  } else if (v->Kind() == VALUE_ARRAY && v->arr) {
    Array_Release(v->arr, v);
  }
  // With the kind reset, freeing the value again finds nothing owned.
  v->kind = VALUE_UNDEFINED;
  v->i64 = 0;
}

void Value_CopyPayload(ScriptValue* dst, const ScriptValue* src) {
  // The whole kind word is copied, including mark bits above VALUE_KIND_MASK, while the switch
  // looks at the masked kind. The flags are not copied, and kinds reaching the default branch
  // leave the payload as it was.
  dst->kind = src->kind;
  switch (src->Kind()) {
    case VALUE_REAL:
    case VALUE_INT64:
      dst->i64 = src->i64;
      break;
    case VALUE_STRING:
      dst->str = String_Dup(src->str);
      break;
    case VALUE_ARRAY:
      dst->arr = src->arr;
      if (dst->arr) dst->arr->refCount++;
      break;
    case VALUE_INT32:
      dst->i32 = src->i32;
      break;
    case VALUE_PTR:
      dst->ptr = src->ptr;
      break;
    default:
      break;
  }
}

void Value_CopyAny(ScriptValue* dst, const ScriptValue* src) {
  // Copying a value onto itself would free the text it is about to copy.
  if (dst == src) return;
  if (dst->kind == VALUE_STRING) MEM_FREE(dst->str);
  // Clears all eight bytes, so a 32-bit payload leaves no old upper half behind.
  dst->i64 = 0;
  Value_CopyPayload(dst, src);
}

// Kinds must match before payloads are compared, so a real 1 does not equal an int64 1. Reals may
// differ by less than g_ValueEpsilon; NaN equals nothing, itself included. Arrays compare unequal
// even when both values share one.
bool Value_Equal(const ScriptValue* a, const ScriptValue* b) {
  uint32_t kind = a->Kind();
  if (kind != b->Kind()) return false;
  switch (kind) {
    case VALUE_REAL:
      // Identical reals are equal even with an epsilon of 0.
      return a->real == b->real || std::fabs(a->real - b->real) < g_ValueEpsilon;
    case VALUE_STRING:
      if (a->str == b->str) return true;
      if (!a->str || !b->str) return false;
      return std::strcmp(a->str, b->str) == 0;
    case VALUE_UNDEFINED:
      return true;
    case VALUE_INT64:
      return a->i64 == b->i64;
    case VALUE_INT32:
      return a->i32 == b->i32;
    case VALUE_PTR:
      return a->ptr == b->ptr;
    default:  // arrays, vectors, matrices
      return false;
  }
}

// Whatever v held is overwritten without being freed. A null text gives a string value with a null
// str, which Value_Equal and Value_ToText accept.
void Value_SetString(ScriptValue* v, const char* text) {
  v->str = String_Dup(text);
  v->kind = VALUE_STRING;
}

void Value_SetUndefined(ScriptValue* v) {
  v->i64 = 0;
  v->kind = VALUE_UNDEFINED;
}

// Frees the game's own array, not whichever one g_ScriptArguments points at, then points it back
// there.
void Arguments_FreeAll() {
  for (ScriptValue& v : s_GameArguments) Value_Free(&v);
  g_ScriptArguments = s_GameArguments;
}

// --- Argument readers

static const char* BuiltinName() { return g_CurrentBuiltinName ? g_CurrentBuiltinName : "<unknown>"; }

// The index is not checked against the array; messages show it counted from 1. Strings are not
// parsed as numbers, and an int64 beyond 2^53 may be rounded.
double Argument_GetReal(const ScriptValue* args, int index) {
  const ScriptValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
      return v.real;
    case VALUE_INT64:
      return double(v.i64);
    case VALUE_INT32:
      return double(v.i32);
    default:
      Error_Fatal("%s argument %d incorrect type expecting a Number", BuiltinName(), index + 1);
      return 0.0;
  }
}

int32_t Argument_GetInt(const ScriptValue* args, int index) {
  const ScriptValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
      return Value_TruncInt32(v.real);
    case VALUE_INT64:
      // Keeps the low 32 bits rather than clamping: 4294967301 becomes 5.
      return int32_t(uint32_t(uint64_t(v.i64)));
    case VALUE_INT32:
      return v.i32;
    default:
      Error_Fatal("%s argument %d incorrect type expecting a Number", BuiltinName(), index + 1);
      return 0;
  }
}

intptr_t Argument_GetPointer(const ScriptValue* args, int index) {
  const ScriptValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
      return intptr_t(Value_TruncInt64(v.real));
    case VALUE_INT64:
      return intptr_t(v.i64);
    case VALUE_INT32:
      return intptr_t(v.i32);
    case VALUE_PTR:
      return reinterpret_cast<intptr_t>(v.ptr);
    default:
      Error_Fatal("%s argument %d incorrect type expecting a Number or Pointer", BuiltinName(), index + 1);
      // Under capture the fallback is -1, where the number readers return 0.
      return -1;
  }
}

const char* Argument_GetString(const ScriptValue* args, int index) {
  const ScriptValue& v = args[index];
  // Hands out the value's own text, not a copy: the caller must not free it, and it lasts only
  // while the value keeps that text. It can be null for a string value whose str is null.
  if (v.Kind() == VALUE_STRING) return v.str;
  Error_Fatal("%s argument %d incorrect type expecting a String", BuiltinName(), index + 1);
  return nullptr;
}
