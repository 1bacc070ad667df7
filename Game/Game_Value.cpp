/*
 * Carries out assignment, arithmetic, comparison and array access on script values whose kind is
 * known only at run time, and builds text from parts. Strings and arrays own memory, so writes go
 * through Game_Release or Game_Assign, which drop the old content before a scalar replaces it. The
 * three-operand helpers first copy the left operand into out through Start and then work on that
 * copy. Comparisons of two variables share Compare, and those against a number test the real
 * payload directly.
 */
#include "Game/Game_Value.h"

#include <cstring>

#include "Files/Function/Function_Math.h"
#include "Platform/MemoryManager.h"

// Appends text with its NUL, growing the buffer by half when room is short. From empty, 5
// characters allocate 6 * 3 / 2 = 9 bytes; 4 more find 9 - 1 - 5 = 3 free, under the 5 needed, so
// the capacity becomes 13.
void TextBuilder_Append(TextBuilder* b, const char* text) {
  if (text == nullptr) return;
  int32_t n = int32_t(std::strlen(text));
  if (b->capacity - 1 - b->length < n + 1) {
    int32_t cap = (b->capacity != 0 ? b->capacity : n + 1) * 3 / 2;
    // Growing by half may still be too little for a long text, so the size is then taken from the
    // total length instead.
    if (cap < b->length + n + 1) cap = (b->length + n + 1) * 3 / 2;
    char* grown = static_cast<char*>(Code_AllocBlock(uint32_t(cap)));
    if (b->buffer != nullptr) {
      std::memcpy(grown, b->buffer, size_t(b->capacity));
      Code_Free(b->buffer);
    }
    b->buffer = grown;
    b->capacity = cap;
  }
  std::memcpy(b->buffer + b->length, text, size_t(n) + 1);
  b->length += n;
}

// The builder keeps its own buffer, so TextBuilder_Free is still due after this.
char* TextBuilder_Take(const TextBuilder* b) { return String_Dup(b->buffer != nullptr ? b->buffer : ""); }

// Resetting the fields lets the builder be used again, and makes a second call do nothing.
void TextBuilder_Free(TextBuilder* b) {
  if (b->buffer != nullptr) Code_Free(b->buffer);
  *b = TextBuilder();
}

void Game_Assign(ScriptValue* dst, const ScriptValue* src) {
  // Without this test, assigning a value to itself could release the content about to be copied.
  if (dst == src) return;
  uint32_t k = src->Kind();
  if (k == VALUE_STRING || k == VALUE_ARRAY) {
    Value_Copy(dst, src);
  } else {
    Game_Release(dst);
    *dst = *src;
  }
}

void Game_AssignReal(ScriptValue* dst, double d) {
  Game_Release(dst);
  Value_SetReal(dst, d);
}

namespace {

// out = copy of left, out made undefined first.
void Start(ScriptValue* out, const ScriptValue* left) {
  // out is released before left is read, so it must be a different value from either operand.
  Game_Release(out);
  *out = Game_Undefined();
  Game_Assign(out, left);
}

}  // namespace

void Value_MulAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right) {
  Start(out, left);
  if (out->Kind() == VALUE_REAL)
    out->real = out->real * right->real;
  else
    Error_Fatal("invalid type for *=");
}

void Value_SubAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right) {
  // Unless both operands are real, out stays a plain copy of left.
  Start(out, left);
  if (out->Kind() == VALUE_REAL && right->Kind() == VALUE_REAL) out->real = out->real - right->real;
}

void Value_AddAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right) {
  Start(out, left);
  // The left operand picks the meaning: a string is joined, a real is added to, and other kinds
  // stay as copied.
  if (out->Kind() == VALUE_STRING) {
    Game_AddValue(out, right);
  } else if (out->Kind() == VALUE_REAL) {
    out->real = out->real + right->real;
  }
}

void Value_DivAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right) {
  Start(out, left);
  if (out->Kind() == VALUE_REAL)
    out->real = out->real / right->real;
  else
    Error_Fatal("invalid type for /=");
}

void Value_DivAssignReal(ScriptValue* out, const ScriptValue* left, double right) {
  Start(out, left);
  if (out->Kind() == VALUE_REAL)
    out->real = out->real / right;
  else
    Error_Fatal("invalid type for /=");
}

// 0.9 truncates to 0 and is false, 1 is true, and -3 is false.
bool Game_True(const ScriptValue* v) { return Value_TruncInt32(v->real) > 0; }

// All three tests are strict, so a gap of exactly the epsilon satisfies none of them, while
// Compare counts it as equal.
bool Game_EqNum(const ScriptValue* v, double c) { return Math_Abs(v->real - c) < g_ValueEpsilon; }
bool Game_LtNum(const ScriptValue* v, double c) { return v->real - c < -g_ValueEpsilon; }
bool Game_GtNum(const ScriptValue* v, double c) { return v->real - c > g_ValueEpsilon; }

namespace {

// -2 when the pair cannot be compared, else -1, 0 or 1.
int Compare(const ScriptValue* a, const ScriptValue* b) {
  if (a->Kind() != b->Kind()) return -2;
  if (a->Kind() == VALUE_STRING) {
    if (a->str == nullptr || b->str == nullptr) return -2;
    int c = std::strcmp(a->str, b->str);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  double d = a->real - b->real;
  return d < -g_ValueEpsilon ? -1 : d > g_ValueEpsilon ? 1 : 0;
}

}  // namespace

// Compare's -2 matches none of the three results, so a pair that cannot be compared is neither
// equal, less nor greater.
bool Game_EqVal(const ScriptValue* a, const ScriptValue* b) { return Compare(a, b) == 0; }
bool Game_LtVal(const ScriptValue* a, const ScriptValue* b) { return Compare(a, b) == -1; }
bool Game_GtVal(const ScriptValue* a, const ScriptValue* b) { return Compare(a, b) == 1; }

void Game_AddValue(ScriptValue* v, const ScriptValue* e) {
  if (v->Kind() == VALUE_STRING) {
    const char* tail = e->Kind() == VALUE_STRING ? e->str : nullptr;
    // Joined before v is freed because the old text is an input; this also lets v and e be the
    // same value.
    char* joined = String_Concat(v->str, tail);
    Value_Free(v);
    v->str = joined;
    v->flags = 0;
    v->kind = VALUE_STRING;
  } else if (v->Kind() == VALUE_REAL) {
    v->real = v->real + e->real;
  }
}

void Game_AddNumber(ScriptValue* v, double c) {
  if (v->Kind() == VALUE_STRING)
    Error_Fatal("unable to add a number to string");
  else if (v->Kind() == VALUE_REAL)
    v->real = v->real + c;
}

void Game_SubValue(ScriptValue* v, const ScriptValue* e) {
  if (v->Kind() == VALUE_REAL && e->Kind() == VALUE_REAL) v->real = v->real - e->real;
}

void Game_SubNumber(ScriptValue* v, double c) {
  if (v->Kind() == VALUE_REAL) v->real = v->real - c;
}

void Game_NegateInPlace(ScriptValue* v) {
  if (v->Kind() == VALUE_REAL)
    v->real = -v->real;
  else
    Error_Fatal("invalid type for *=");
}

bool Game_ArrayRead(ScriptValue* out, const ScriptValue* v, int32_t k) {
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr) {
    Error_Fatal("trying to index variable that is not an array");
    return false;
  }
  // One index carries both row and column: 2 * ARRAY_ROW_STRIDE + 5 means row 2, column 5.
  // Division truncates toward zero, so -1 gives row 0 and column -1, which the column test
  // rejects.
  int32_t row = k / ARRAY_ROW_STRIDE;
  int32_t column = k - row * ARRAY_ROW_STRIDE;
  const ScriptArray* a = v->arr;
  // Must precede the column test, which reads the row's length.
  if (k < -31999 || row >= a->rowCount) {
    Error_Fatal("first index out of bounds request %d maximum size is %d", row, a->rowCount);
    return false;
  }
  if (column < 0 || column >= a->rows[row].length) {
    Error_Fatal("second index out of bounds request %d,%d maximum size is %d", row, column, a->rows[row].length);
    return false;
  }
  Game_Assign(out, &a->rows[row].elements[column]);
  return true;
}

void Game_ArrayWrite(ScriptValue* v, int32_t k, const ScriptValue* value) {
  ScriptValue* slot = Value_ArraySlotForWrite(v, k);
  if (slot == nullptr) return;
  // The slot is made undefined after its release so that Game_Assign does not meet the old pointer
  // and free it again.
  Game_Release(slot);
  *slot = Game_Undefined();
  Game_Assign(slot, value);
}
