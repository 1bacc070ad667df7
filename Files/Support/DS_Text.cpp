/*
 * Turns the containers into text and back. All but the map use a binary record, written through a
 * CStream as a header word, counts and values, then put out as hexadecimal; the map writes a
 * readable list of typed pieces instead. Reading runs in two stages: the whole text is parsed into
 * temporary storage, with each count checked against the bytes left, and only then is the old
 * content cleared and the new moved in. Refused text therefore leaves the container as it was.
 * Values move bitwise, so afterwards just their temporary block is freed.
 */
#include "Files/Support/DS_Text.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/Support_Stream.h"

namespace {

// Never negative, so a position past the end counts as nothing left and the size checks below fail
// cleanly.
int64_t Remaining(CStream* s) {
  int64_t r = int64_t(s->GetSize()) - int64_t(s->GetPosition());
  return r > 0 ? r : 0;
}

bool ReadInt(CStream* s, int32_t* out) {
  if (Remaining(s) < 4) return false;
  *out = s->ReadInt();
  return true;
}

bool ReadReal(CStream* s, double* out) {
  if (Remaining(s) < 8) return false;
  *out = s->ReadDouble();
  return true;
}

// int32 length and that many bytes; a length of 0 gives no text.
bool ReadText(CStream* s, char** out) {
  *out = nullptr;
  int32_t n;
  // The length is checked against the bytes left before allocating, so a false length cannot ask
  // for a huge block.
  if (!ReadInt(s, &n) || n < 0 || n > Remaining(s)) return false;
  if (n == 0) return true;
  char* text = static_cast<char*>(MEM_ALLOC(size_t(n) + 1));
  s->ReadBlock(text, n);
  *out = text;
  return true;
}

// The fewest bytes one value can take: a kind word, or the legacy triple.
int32_t MinValueBytes(bool legacy) { return legacy ? 16 : 4; }

bool ReadValue(ScriptValue* out, CStream* s, bool legacy, int32_t depth);

bool ReadArray(ScriptValue* out, CStream* s, int32_t depth) {
  // The kind is set with a null array first, so a refusal on the next lines leaves a value the
  // caller can still free.
  out->kind = VALUE_ARRAY;
  out->arr = nullptr;
  int32_t rows;
  // Each row takes at least its 4-byte length, so 12 bytes left allow at most 3 rows. The element
  // count below is bounded alike by the kind word.
  if (!ReadInt(s, &rows) || rows < 0 || rows > Remaining(s) / 4) return false;
  // The writer puts out arrays at the depth limit as empty ones.
  if (depth >= DS_TEXT_MAX_DEPTH && rows != 0) return false;
  ScriptArray* arr = Array_Create(out);
  out->arr = arr;
  if (rows == 0) return true;
  // Rows and elements are zeroed before they are filled, so a failure part way
  // leaves an array that frees cleanly.
  arr->rows = MemoryManager::AllocArray<ScriptArrayRow>(size_t(rows));
  arr->rowCount = rows;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t length;
    if (!ReadInt(s, &length) || length < 0 || length > Remaining(s) / 4) return false;
    if (length == 0) continue;
    arr->rows[r].elements = MemoryManager::AllocArray<ScriptValue>(size_t(length));
    arr->rows[r].length = length;
    for (int32_t c = 0; c < length; ++c)
      if (!ReadValue(&arr->rows[r].elements[c], s, false, depth + 1)) return false;
  }
  return true;
}

bool ReadValue(ScriptValue* out, CStream* s, bool legacy, int32_t depth) {
  // Zeroing also sets the kind: the paths for reals below store only the payload and rely on the
  // zeroed kind word meaning a real.
  std::memset(static_cast<void*>(out), 0, sizeof(ScriptValue));
  int32_t kindWord;
  if (!ReadInt(s, &kindWord)) return false;
  uint32_t kind = uint32_t(kindWord);
  // A legacy value carries kind, real and text whatever its kind, at least 4 + 8 + 4 = 16 bytes.
  // Both payloads are read to keep the stream in step, and the unused text is freed; any kind but
  // a string becomes a real.
  if (legacy) {
    double real;
    char* text;
    if (!ReadReal(s, &real) || !ReadText(s, &text)) return false;
    if (kind == VALUE_STRING) {
      out->kind = VALUE_STRING;
      out->str = text;
    } else {
      MEM_FREE(text);
      out->real = real;
    }
    return true;
  }
  switch (kind) {
    case VALUE_REAL:
      return ReadReal(s, &out->real);
    case VALUE_STRING:
      out->kind = VALUE_STRING;
      return ReadText(s, &out->str);
    case VALUE_ARRAY:
      return ReadArray(out, s, depth);
    // The writer puts out the kind word alone for these, so there is no payload to read.
    case VALUE_INT64:
    case VALUE_INT32:
    case VALUE_UNDEFINED:
      out->kind = kind;
      return true;
    default:
      // A marked real (its id is not in the text) or a kind with nothing to rebuild.
      if ((kind & VALUE_KIND_MASK) == VALUE_REAL) return true;
      out->kind = VALUE_UNDEFINED;
      return true;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool EndOfPiece(char c) { return c == ':' || c == ',' || c == '\0'; }

// The digits up to the next separator; false when any is not hexadecimal or their count is odd.
bool ScanDigits(const char* p, int32_t* count) {
  int32_t n = 0;
  while (!EndOfPiece(p[n])) {
    // The second test stops the count before it can overflow. An empty piece passes with 0 digits.
    if (HexDigit(p[n]) < 0 || n == INT32_MAX - 1) return false;
    ++n;
  }
  *count = n;
  return n % 2 == 0;
}

void AppendHexBytes(TextBuffer* tb, const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Holds the digits of 64 bytes and a terminator; 65 bytes go out as one append of 128 digits and
  // one of 2.
  char chunk[129];
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    chunk[k++] = kDigits[bytes[i] >> 4];
    chunk[k++] = kDigits[bytes[i] & 15];
    if (k == 128) {
      chunk[k] = '\0';
      TextBuffer_Append(tb, chunk);
      k = 0;
    }
  }
  chunk[k] = '\0';
  if (k) TextBuffer_Append(tb, chunk);
}

void AppendPiece(TextBuffer* tb, const ScriptValue* v) {
  if (v->kind == VALUE_STRING) {
    if (v->str) AppendHexBytes(tb, reinterpret_cast<const uint8_t*>(v->str), std::strlen(v->str));
    return;
  }
  char digits[17];
  DsValue_ToHex(digits, v);
  TextBuffer_Append(tb, digits);
}

}  // namespace

// --- Values

namespace {

bool WriteValue(CStream* s, const ScriptValue* v, int32_t depth) {
  s->WriteInt(int32_t(v->kind));
  switch (v->kind) {
    case VALUE_REAL: {
      // The real travels as its exact bits, low word first, with no rounding through decimal text.
      uint64_t bits;
      std::memcpy(&bits, &v->real, 8);
      s->WriteDouble(uint32_t(bits), uint32_t(bits >> 32));
      return true;
    }
    case VALUE_STRING:
      s->WriteString(v->str);
      return true;
    case VALUE_ARRAY: {
      const ScriptArray* arr = v->arr;
      // Past the depth a record may hold, an array is written empty, as the
      // reader takes it: the walk stays short and the text still reads back.
      if (!arr || depth >= DS_TEXT_MAX_DEPTH) {
        s->WriteInt(0);
        return !arr || arr->rowCount == 0;
      }
      s->WriteInt(arr->rowCount);
      // In the loop the call stands before `&& whole`, so elements after a cut one are still
      // written. The other way round they would be skipped, and the record would no longer match
      // its counts.
      bool whole = true;
      for (int32_t r = 0; r < arr->rowCount; ++r) {
        s->WriteInt(arr->rows[r].length);
        for (int32_t c = 0; c < arr->rows[r].length; ++c)
          whole = WriteValue(s, &arr->rows[r].elements[c], depth + 1) && whole;
      }
      return whole;
    }
    default:
      return true;
  }
}

}  // namespace

bool DsValue_WriteToStream(CStream* s, const ScriptValue* v) { return WriteValue(s, v, 0); }

bool DsValue_ReadFromStream(ScriptValue* out, CStream* stream, bool legacy) {
  // The old value is released before reading, so `out` must be valid on entry; on failure it
  // becomes real 0.
  Value_Free(out);
  ScriptValue v;
  bool ok = ReadValue(&v, stream, legacy, 0);
  if (!ok) {
    Value_Free(&v);
    Value_SetReal(out, 0);
    return false;
  }
  *out = v;
  // The array was read into the local v, so its owner must be pointed at `out`. Nested arrays were
  // read straight into their elements and need no change.
  if (out->kind == VALUE_ARRAY && out->arr) out->arr->owner = out;
  return true;
}

void DsValue_ToHex(char* digits, const ScriptValue* v) {
  static const char kDigits[] = "0123456789ABCDEF";
  uint64_t bits = uint64_t(v->i64);
  int k = 0;
  // Goes from the top byte down and stops once the bytes left are all zero: 1.0 has the bits
  // 3FF0000000000000 and gives "3FF0", and 0.0 gives no digits. The buffer needs 17 characters for
  // the full 16 digits.
  for (int shift = 56; shift >= 0 && (bits << (56 - shift)) != 0; shift -= 8) {
    uint8_t b = uint8_t(bits >> shift);
    digits[k++] = kDigits[b >> 4];
    digits[k++] = kDigits[b & 15];
  }
  digits[k] = '\0';
}

bool DsValue_HexToString(const char** cursor, ScriptValue* out) {
  const char* p = *cursor;
  int32_t n;
  // Digits are checked before anything changes, so a refusal leaves both `out` and the cursor
  // alone. "4142" has 4 digits and becomes the 2 characters "AB".
  if (!ScanDigits(p, &n)) return false;
  Value_Free(out);
  char* text = static_cast<char*>(MEM_ALLOC(size_t(n / 2) + 1));
  for (int32_t i = 0; i < n / 2; ++i) text[i] = char(HexDigit(p[2 * i]) * 16 + HexDigit(p[2 * i + 1]));
  text[n / 2] = '\0';
  out->kind = VALUE_STRING;
  out->flags = 0;
  out->str = text;
  *cursor = p + n;
  return true;
}

bool DsValue_HexToReal(const char** cursor, ScriptValue* out) {
  const char* p = *cursor;
  int32_t n;
  // Eight bytes at most: a longer run of digits is refused, never written past the payload.
  if (!ScanDigits(p, &n) || n > 16) return false;
  uint64_t bits = 0;
  // Fills from the top nibble, so the zeros DsValue_ToHex dropped come back by themselves: "3FF0"
  // gives 3FF0000000000000, which is 1.0.
  for (int32_t i = 0; i < n; ++i) bits |= uint64_t(HexDigit(p[i])) << (60 - 4 * i);
  Value_Free(out);
  Value_SetReal(out, 0);
  out->i64 = int64_t(bits);
  *cursor = p + n;
  return true;
}

// --- Records

CStream* DsText_Open(const char* text, int32_t header) {
  // On success the stream stands just past the header and belongs to the caller, who deletes it.
  if (!text) return nullptr;
  CStream* s = new CStream(0);
  s->FromHexString(text);
  int32_t h;
  if (!ReadInt(s, &h) || h != header) {
    delete s;
    return nullptr;
  }
  return s;
}

bool DsText_ReadCount(CStream* s, bool legacy, int32_t* n) {
  // Bounds the count by the smallest size of a value: 40 bytes left allow 10 values, or 2 legacy
  // ones.
  return ReadInt(s, n) && *n >= 0 && *n <= Remaining(s) / MinValueBytes(legacy);
}

bool DsText_ReadValues(CStream* s, int32_t n, bool legacy, ScriptValue** values) {
  *values = nullptr;
  if (n < 0 || n > Remaining(s) / MinValueBytes(legacy)) return false;
  if (n == 0) return true;
  ScriptValue* v = MemoryManager::AllocArray<ScriptValue>(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    if (!DsValue_ReadFromStream(&v[i], s, legacy)) {
      // Entry i is included: its failed read left it a plain real 0, so freeing it is harmless.
      for (int32_t k = 0; k <= i; ++k) Value_Free(&v[k]);
      MEM_FREE(v);
      return false;
    }
  }
  *values = v;
  return true;
}

void DsText_MoveValues(ScriptValue* to, ScriptValue* from, int32_t n) {
  if (n <= 0) return;
  // A bitwise move: the payloads now belong to `to`, so the caller frees the block at `from`
  // without freeing its values.
  std::memcpy(static_cast<void*>(to), from, sizeof(ScriptValue) * size_t(n));
  // An array belongs to the value that holds it: follow the move.
  for (int32_t i = 0; i < n; ++i)
    if (to[i].kind == VALUE_ARRAY && to[i].arr && to[i].arr->owner == &from[i]) to[i].arr->owner = &to[i];
}

void DsText_Finish(CStream* s, ScriptValue* out, bool whole) {
  if (!whole)
    OutputConsole->Output("Data structure write: arrays nested deeper than %d levels were written empty\n",
                          DS_TEXT_MAX_DEPTH);
  char* text = nullptr;
  s->ToHexString(&text);
  // The old value goes, and `out` takes over the text buffer without copying it.
  Value_Free(out);
  if (text) {
    out->kind = VALUE_STRING;
    out->flags = 0;
    out->str = text;
  } else {
    Value_SetString(out, "");
  }
}

namespace {

// Storage of n slots holding the values, after releasing whatever the old
// oldSlots slots still hold; false (values freed) when it cannot be had.
bool TakeStorage(ScriptValue** storage, int32_t oldSlots, ScriptValue* values, int32_t n) {
  for (int32_t i = 0; i < oldSlots; ++i) DsSlot_Reset(&(*storage)[i]);
  if (n > 0 && !DsStorage_Grow(storage, n)) {
    for (int32_t i = 0; i < n; ++i) Value_Free(&values[i]);
    MEM_FREE(values);
    return false;
  }
  DsText_MoveValues(*storage, values, n);
  MEM_FREE(values);
  return true;
}

// The record of the stack and the list: the count, then each value.
void WriteCounted(int32_t tag, const ScriptValue* values, int32_t count, ScriptValue* out) {
  CStream s(64);
  s.WriteInt(tag);
  s.WriteInt(count);
  bool whole = true;
  // The write comes before `&& whole`, so a value with a cut array does not stop the ones after
  // it.
  for (int32_t i = 0; i < count; ++i) whole = DsValue_WriteToStream(&s, &values[i]) && whole;
  DsText_Finish(&s, out, whole);
}

// Reads the stack's or the list's record into its storage: the old values
// go (through `clear`) only once the whole record has been read.
template <class Clear>
bool ReadCounted(const char* text, int32_t tag, bool legacy, ScriptValue** storage, int32_t* count,
                 int32_t* capacity, Clear clear) {
  CStream* s = DsText_Open(text, tag);
  if (!s) return false;
  int32_t n = 0;
  ScriptValue* values = nullptr;
  bool ok = DsText_ReadCount(s, legacy, &n) && DsText_ReadValues(s, n, legacy, &values);
  delete s;
  if (!ok) return false;
  // Noted before the clear, which for the stack sets the capacity to 0 while keeping the array.
  int32_t oldSlots = *capacity;
  clear();
  if (!TakeStorage(storage, oldSlots, values, n)) return false;
  *count = n;
  *capacity = n;
  return true;
}

}  // namespace

// --- Stack

void CDS_Stack::WriteText(ScriptValue* out) const { WriteCounted(DS_TEXT_STACK, m_values, m_count, out); }

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  return ReadCounted(text, DS_TEXT_STACK, legacy, &m_values, &m_count, &m_capacity, [this] { Clear(); });
}

// --- Queue

void CDS_Queue::WriteText(ScriptValue* out) const {
  CStream s(64);
  s.WriteInt(DS_TEXT_QUEUE);
  s.WriteInt(m_tail);
  s.WriteInt(m_head);
  s.WriteInt(m_capacity);
  bool whole = true;
  // Writes every slot up to the capacity, dequeued and unused ones too, so the head and tail
  // positions still fit when read back. Head 2, tail 5 and capacity 16 give 16 values, of which 3
  // are live.
  for (int32_t i = 0; i < m_capacity; ++i) whole = DsValue_WriteToStream(&s, &m_values[i]) && whole;
  DsText_Finish(&s, out, whole);
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  CStream* s = DsText_Open(text, DS_TEXT_QUEUE);
  if (!s) return false;
  int32_t tail = 0, head = 0, n = 0;
  ScriptValue* values = nullptr;
  // The checks run left to right, and the values are read only once 0 <= head <= tail <= n holds;
  // Size and the slot accesses depend on that.
  bool ok = ReadInt(s, &tail) && ReadInt(s, &head) && DsText_ReadCount(s, legacy, &n) && 0 <= head &&
            head <= tail && tail <= n && DsText_ReadValues(s, n, legacy, &values);
  delete s;
  if (!ok) return false;
  int32_t oldSlots = m_capacity;
  Clear();
  if (!TakeStorage(&m_values, oldSlots, values, n)) return false;
  m_tail = tail;
  m_head = head;
  m_capacity = n;
  return true;
}

// --- List

void CDS_List::WriteText(ScriptValue* out) const { WriteCounted(DS_TEXT_LIST, m_values, m_count, out); }

bool CDS_List::ReadText(const char* text, bool legacy) {
  return ReadCounted(text, DS_TEXT_LIST, legacy, &m_values, &m_count, &m_capacity, [this] { Clear(); });
}

// --- Priority queue

void CDS_Priority::WriteText(ScriptValue* out) const {
  CStream s(64);
  s.WriteInt(DS_TEXT_PRIORITY);
  s.WriteInt(m_count);
  bool whole = true;
  for (int32_t i = 0; i < m_count; ++i) whole = DsValue_WriteToStream(&s, &m_priorities[i]) && whole;
  for (int32_t i = 0; i < m_count; ++i) whole = DsValue_WriteToStream(&s, &m_values[i]) && whole;
  DsText_Finish(&s, out, whole);
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  CStream* s = DsText_Open(text, DS_TEXT_PRIORITY);
  if (!s) return false;
  int32_t n = 0;
  ScriptValue *priorities = nullptr, *values = nullptr;
  // The record holds all priorities and then all values, so the bytes left must cover two per
  // pair: 5 pairs need at least 40 bytes, or 160 in legacy form.
  bool ok = DsText_ReadCount(s, legacy, &n) && n <= Remaining(s) / (2 * MinValueBytes(legacy)) &&
            DsText_ReadValues(s, n, legacy, &priorities);
  if (ok && !DsText_ReadValues(s, n, legacy, &values)) {
    for (int32_t i = 0; i < n; ++i) Value_Free(&priorities[i]);
    MEM_FREE(priorities);
    ok = false;
  }
  delete s;
  if (!ok) return false;
  Clear();
  // Clear has freed both arrays, so there are no old slots to release.
  if (!TakeStorage(&m_priorities, 0, priorities, n)) {
    for (int32_t i = 0; i < n; ++i) Value_Free(&values[i]);
    MEM_FREE(values);
    return false;
  }
  if (!TakeStorage(&m_values, 0, values, n)) {
    // The priorities are already in storage; setting the capacity lets Clear reach and free them.
    m_priorityCapacity = n;
    Clear();
    return false;
  }
  m_count = n;
  m_valueCapacity = n;
  m_priorityCapacity = n;
  Rebuild();
  return true;
}

// --- Grid

void CDS_Grid::WriteText(ScriptValue* out) const {
  CStream s(64);
  s.WriteInt(DS_TEXT_GRID);
  s.WriteInt(m_width);
  s.WriteInt(m_height);
  bool whole = true;
  for (int32_t x = 0; x < m_width; ++x)
    for (int32_t y = 0; y < m_height; ++y)
      whole = DsValue_WriteToStream(&s, &m_cells[x + y * m_width]) && whole;
  DsText_Finish(&s, out, whole);
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
  CStream* s = DsText_Open(text, DS_TEXT_GRID);
  if (!s) return false;
  int32_t w = 0, h = 0;
  ScriptValue* values = nullptr;
  bool ok = ReadInt(s, &w) && ReadInt(s, &h) && SizeFits(w, h);
  // Zero when either side is 0, so the loop that divides by h does not run then.
  int32_t n = ok && w > 0 && h > 0 ? int32_t(int64_t(w) * h) : 0;
  ok = ok && DsText_ReadValues(s, n, legacy, &values);
  delete s;
  if (!ok) return false;
  SetSize(w, h);
  // Column order in the record, row-major in the grid.
  for (int32_t i = 0; i < n; ++i) DsText_MoveValues(&m_cells[(i / h) + (i % h) * w], &values[i], 1);
  MEM_FREE(values);
  return true;
}

// --- Map

void CDS_Map::WriteText(ScriptValue* out) const {
  TextBuffer tb;
  bool first = true;
  ForEach([&](const DsMapEntry* e) {
    if (!first) TextBuffer_Append(&tb, ",");
    first = false;
    // The type digit adds 2 for a string value and 1 for a string key, so key "a" with the real 1
    // gives "1:61:3FF0".
    char t[3] = {char('0' + (e->value.kind == VALUE_STRING ? 2 : 0) + (e->key.kind == VALUE_STRING ? 1 : 0)), ':',
                 '\0'};
    TextBuffer_Append(&tb, t);
    AppendPiece(&tb, &e->key);
    TextBuffer_Append(&tb, ":");
    AppendPiece(&tb, &e->value);
    return true;
  });
  Value_Free(out);
  Value_SetString(out, tb.start ? tb.start : "");
  TextBuffer_Free(&tb);
}

bool CDS_Map::ReadText(const char* text) {
  if (!text) return false;
  // Parse everything first, so refused text leaves the map as it was.
  int32_t capacity = 0, count = 0;
  DsMapEntry* entries = nullptr;
  auto freeEntries = [&]() {
    for (int32_t i = 0; i < count; ++i) {
      Value_Free(&entries[i].key);
      Value_Free(&entries[i].value);
    }
    MEM_FREE(entries);
  };
  const char* p = text;
  while (*p) {
    char t = *p;
    if (t < '0' || t > '3' || p[1] != ':') {
      freeEntries();
      return false;
    }
    p += 2;
    if (count == capacity) {
      // Keeps the grown block's byte size within int32. The capacity goes 0, 16, 48, 112.
      if (capacity > (INT32_MAX / int32_t(sizeof(DsMapEntry))) / 2 - 16) {
        freeEntries();
        return false;
      }
      capacity = capacity * 2 + 16;
      entries = MemoryManager::ReAllocArray(entries, size_t(capacity));
    }
    DsMapEntry* e = &entries[count];
    // Both halves start as valid reals because the hex readers free what they find. Counting the
    // entry before parsing lets freeEntries release a half-read one.
    Value_SetReal(&e->key, 0);
    Value_SetReal(&e->value, 0);
    ++count;
    bool ok = (t & 1) ? DsValue_HexToString(&p, &e->key) : DsValue_HexToReal(&p, &e->key);
    ok = ok && *p == ':';
    if (ok) {
      ++p;
      ok = (t & 2) ? DsValue_HexToString(&p, &e->value) : DsValue_HexToReal(&p, &e->value);
    }
    // A comma must be followed by another entry, so a trailing one is refused.
    ok = ok && (*p == '\0' || (*p == ',' && p[1] != '\0'));
    if (!ok) {
      freeEntries();
      return false;
    }
    if (*p == ',') ++p;
  }
  // Empty text gets here with no entries and simply empties the map. Entries are appended in text
  // order with no search for an equal key.
  RemoveAll();
  for (int32_t i = 0; i < count; ++i) Append(&entries[i].key, &entries[i].value, HashKey(&entries[i].key));
  freeEntries();
  return true;
}
