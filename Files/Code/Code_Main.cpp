/*
 * Makes, lists and destroys code objects. The setters store borrowed ranges of the asset image and
 * the debug file, so they must run before Code_Add, and that memory must outlive the objects,
 * whose names, bytecode and sources may point into it. Code_Add picks FromIndex or FromText and
 * files the result by position; by its origin an object is also linked into the live or the text
 * chain, which its destructor takes it out of. Code made from an index counts as compiled at once,
 * while code made from text gets there through Compile and the registered compiler.
 */
#include "Files/Code/Code_Main.h"

#include <cctype>
#include <cstring>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Interpret.h"
#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Bytes.h"

namespace {
constexpr int32_t CODE_LIST_MINIMUM = 16;
CCode** g_CodeList = nullptr;
int32_t g_CodeCount = 0;
int32_t g_CodeCapacity = 0;

// Newest first through next: codes made from an index of 0 or more. Text codes use the same next
// field, plus prev, in a chain of their own.
CCode* g_LiveHead = nullptr;
int32_t g_LiveCount = 0;
CCode* g_TextHead = nullptr;
int32_t g_TextCount = 0;
// Only counts up, unlike g_TextCount, so the number of a deleted text code is not given out again.
int32_t g_TextMade = 0;

SyntaxTreeRelease g_TreeRelease = nullptr;
CodeCompiler g_Compiler = nullptr;

const uint8_t* g_Image = nullptr;
uint32_t g_ImageSize = 0;
const uint8_t* g_CodeChunk = nullptr;
uint32_t g_CodeChunkLength = 0;

// The debug-information file: its data and the offset tables (one file offset per code entry) of the line tables and sources.
const uint8_t* g_Debug = nullptr;
uint32_t g_DebugSize = 0;
const uint8_t* g_DebugLines = nullptr;
uint32_t g_DebugLineCount = 0;
const uint8_t* g_DebugSources = nullptr;
uint32_t g_DebugSourceCount = 0;

// The source text of code entry i, when the debug file has one wholly inside it.
const char* DebugSource(uint32_t index) {
  if (index >= g_DebugSourceCount) return nullptr;
  uint32_t at = Bytes_ReadU32(g_DebugSources + 4 * index);
  // An offset of 0 means no source. The closing zero byte must lie inside the file, or reading the
  // text would run past its end.
  if (at == 0 || at >= g_DebugSize || !memchr(g_Debug + at, 0, g_DebugSize - at)) return nullptr;
  return reinterpret_cast<const char*>(g_Debug + at);
}

// The line table of code entry i: a count of words and that many words ({code offset, source position} pairs).
VMBuffer* DebugLines(uint32_t index) {
  if (index >= g_DebugLineCount) return nullptr;
  uint32_t at = Bytes_ReadU32(g_DebugLines + 4 * index);
  if (at == 0 || at % 4 || at > g_DebugSize || g_DebugSize - at < 4) return nullptr;
  uint32_t words = Bytes_ReadU32(g_Debug + at);
  // Two words make a pair, so an odd count is refused. In a file of 100 bytes with the table at
  // 80, (100 - 80 - 4) / 4 allows 4 words, two pairs. The last test keeps the size in bytes within
  // int32_t.
  if (words == 0 || words % 2 || words > (g_DebugSize - at - 4) / 4 || words > uint32_t(INT32_MAX / 4)) return nullptr;
  return new VMBuffer(int32_t(words * 4), const_cast<uint8_t*>(g_Debug + at + 4), false);
}

// The stored count is capped by what the chunk can hold: 20 bytes have room for 4 offsets after
// the count, so a count of 10 gives 4.
uint32_t ChunkCount() {
  if (g_CodeChunk == nullptr || g_CodeChunkLength < 4) return 0;
  uint32_t count = Bytes_ReadU32(g_CodeChunk);
  uint32_t fits = (g_CodeChunkLength - 4) / 4;
  return count < fits ? count : fits;
}

// A NUL-terminated text at an image offset, or null when it does not lie
// wholly inside the image.
const char* TextAt(uint32_t offset) {
  if (g_Image == nullptr || offset == 0 || offset >= g_ImageSize) return nullptr;
  const void* end = memchr(g_Image + offset, 0, g_ImageSize - offset);
  return end ? reinterpret_cast<const char*>(g_Image + offset) : nullptr;
}

void Unlink(CCode* code) {
  // p points at the link, not at the object, so removing the head needs no case of its own.
  for (CCode** p = &g_LiveHead; *p; p = &(*p)->next) {
    if (*p == code) {
      *p = code->next;
      --g_LiveCount;
      return;
    }
  }
}

void UnlinkText(CCode* code) {
  if (code->prev) code->prev->next = code->next;
  else if (g_TextHead == code) g_TextHead = code->next;
  if (code->next) code->next->prev = code->prev;
  --g_TextCount;
  code->next = code->prev = nullptr;
}
}  // namespace

VMBuffer::~VMBuffer() {
  if (ownsData) MemoryManager::Free(data);
}

STARTUP_CODE void Code_SetCompiler(CodeCompiler compile) { g_Compiler = compile; }

STARTUP_CODE void Code_SetSyntaxTreeRelease(SyntaxTreeRelease release) { g_TreeRelease = release; }

STARTUP_CODE void Code_SetAssetData(const uint8_t* image, uint32_t imageSize, const uint8_t* codeChunk,
                       uint32_t codeChunkLength) {
  g_Image = image;
  g_ImageSize = image ? imageSize : 0;
  g_CodeChunk = codeChunk;
  g_CodeChunkLength = codeChunk ? codeChunkLength : 0;
}

STARTUP_CODE void Code_SetDebugInfo(const uint8_t* data, uint32_t size, const uint8_t* lines, uint32_t linesLength,
                       const uint8_t* sources, uint32_t sourcesLength) {
  // linesLength is compared with size first, so that size - linesLength cannot wrap. With size 100
  // and length 40 the table may start at byte 60 at the latest.
  bool inside = data && lines && lines >= data && linesLength <= size && lines - data <= int64_t(size - linesLength);
  g_Debug = data;
  g_DebugSize = data ? size : 0;
  g_DebugLines = inside ? lines : nullptr;
  g_DebugLineCount = inside ? linesLength / 4 : 0;
  inside = data && sources && sources >= data && sourcesLength <= size && sources - data <= int64_t(size - sourcesLength);
  g_DebugSources = inside ? sources : nullptr;
  g_DebugSourceCount = inside ? sourcesLength / 4 : 0;
}

int32_t Code_EntryCount() {
  if (Code_CompiledMode()) return g_GameDescriptor->compiledFunctionCount;
  return int32_t(ChunkCount());
}

// Borrows the text, which must outlive the object; null becomes an empty text. compiled stays 0
// until Compile succeeds.
CCode* CCode::FromText(const char* text, bool expression) {
  CCode* code = new CCode();
  code->kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
  code->sourceText = text ? text : "";
  code->madeFromText = 1;
  code->textNumber = g_TextMade++;
  ++g_TextCount;
  code->next = g_TextHead;
  if (g_TextHead) g_TextHead->prev = code;
  g_TextHead = code;
  return code;
}

// Returns an object even when nothing can be bound to the index; its bytecode, name or source then
// stay unset.
CCode* CCode::FromIndex(int32_t index, bool expression) {
  CCode* code = new CCode();
  code->kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
  code->codeIndex = index;
  if (Code_CompiledMode()) {
    // An index outside the table binds nothing: the code runs nothing.
    const SCompiledFunction* entry = Code_GetCompiledFunction(index);
    code->compiledFunction = entry;
    code->name = entry ? entry->name : nullptr;
  } else if (index >= 0 && uint32_t(index) < ChunkCount()) {
    // Skips the count word: entry 2 has its offset at byte 4 + 4 * 2 = 12 of the chunk.
    uint32_t offset = Bytes_ReadU32(g_CodeChunk + 4 + 4 * uint32_t(index));
    if (g_Image && offset <= g_ImageSize && g_ImageSize - offset >= 8) {
      const uint8_t* entry = g_Image + offset;
      uint32_t length = Bytes_ReadU32(entry + 4);
      code->name = TextAt(Bytes_ReadU32(entry));
      // An entry is a name offset, a length and then the bytecode, hence the 8 bytes taken off. A
      // length that overruns the image leaves bytecode null.
      if (length > 0 && length <= g_ImageSize - offset - 8 && length <= uint32_t(INT32_MAX))
        code->bytecode = new VMBuffer(int32_t(length), const_cast<uint8_t*>(entry + 8), false);
    }
    // Errors and the debugger name the source line when the debug-information file is there.
    if (const char* source = DebugSource(uint32_t(index))) {
      code->sourceText = source;
      code->lineTable = DebugLines(uint32_t(index));
    }
  }
  code->compiled = 1;
  if (index >= 0) {
    code->next = g_LiveHead;
    g_LiveHead = code;
    ++g_LiveCount;
  }
  return code;
}

// Leaves the slot in g_CodeList as it is, so a listed object is to be deleted through
// Code_FreeAll.
CCode::~CCode() {
  if (madeFromText) UnlinkText(this);
  else if (codeIndex >= 0) Unlink(this);
  // Breakpoints set in bytecode that goes now would be written into freed memory.
  if (bytecode && bytecode->ownsData && bytecode->data && Code_BreakpointCount() > 0)
    Code_ForgetBreakpoints(bytecode->data, bytecode->size);
  if (compiled) {
    if (syntaxTree && g_TreeRelease) g_TreeRelease(syntaxTree);
  }
  // Freed whatever the state: a constant is only ever set on compiled code.
  Value_Free(&constant);
  // The code object owns what was generated for it.
  VM_FreePrepared(prepared);
  Interpret_FreePrepared(interpreted);
  delete bytecode;
  delete lineTable;
  SetStrings(nullptr, 0);
  MemoryManager::Free(vmText);
  if (nameOwned) MemoryManager::Free(const_cast<char*>(name));
}

// Takes over the table and its strings. The old ones are freed first, so the table passed in must
// not be the current one.
void CCode::SetStrings(char** table, int32_t count) {
  for (int32_t i = 0; i < stringCount; ++i) MemoryManager::Free(strings[i]);
  MemoryManager::Free(strings);
  strings = table;
  stringCount = table ? count : 0;
}

void CCode::SetName(const char* newName) {
  char* old = nameOwned ? const_cast<char*>(name) : nullptr;
  if (newName == nullptr) {
    MemoryManager::Free(old);
    name = nullptr;
    nameOwned = 0;
    return;
  }
  size_t n = strlen(newName) + 1;
  char* copy = old;
  // An owned buffer is reused when it is large enough. A borrowed name leaves old null, so it is
  // never written to.
  if (copy == nullptr || size_t(MemoryManager::GetSize(copy)) < n) {
    MemoryManager::Free(old);
    copy = static_cast<char*>(MemoryManager::Alloc(uint32_t(n), __FILE__, __LINE__, false));
  }
  for (size_t i = 0; i < n; ++i) {
    char c = newName[i];
    copy[i] = (c != 0 && isspace(static_cast<unsigned char>(c))) ? '_' : c;
  }
  name = copy;
  nameOwned = 1;
}

bool CCode::Compile(const char* newName) {
  SetName(newName);
  if (compiled) {
    Error_Compile(sourceText, kind, 0, "Internal Error: Recompiling compiled code.");
    return false;
  }
  if (g_Compiler == nullptr) {
    Error_Compile(sourceText, kind, 0, "Internal Error: no compiler in this build.");
    return false;
  }
  if (!g_Compiler(this)) return false;
  compiled = 1;
  return true;
}

int32_t Code_Add(int32_t argument, bool expression) {
  if (g_CodeCount + 1 > g_CodeCapacity) {
    // A game stored as text has no code entries to size the list by.
    int32_t capacity = (g_CodeCapacity * 3 + 1) / 2;
    if (capacity < Code_EntryCount()) capacity = Code_EntryCount();
    if (capacity < CODE_LIST_MINIMUM) capacity = CODE_LIST_MINIMUM;
    if (capacity > g_CodeCapacity) {
      MemoryManager::ReAllocRef(g_CodeList, uint32_t(sizeof(CCode*) * uint32_t(capacity)), __FILE__, __LINE__);
      g_CodeCapacity = capacity;
    }
  }
  // No room at all: nothing is added, and no position is handed out.
  if (g_CodeList == nullptr || g_CodeCount >= g_CodeCapacity) return -1;

  CCode* code = nullptr;
  if (ChunkCount() > 0 || Code_CompiledMode()) {
    // -1 still takes up a position, with null in it, so later positions keep matching the order of
    // the calls.
    if (argument != -1) code = CCode::FromIndex(argument, expression);
  } else {
    // The word is the file offset of the code's text; -1 and 0 give none.
    if (argument != -1) code = CCode::FromText(argument == 0 ? nullptr : TextAt(uint32_t(argument)), expression);
  }
  g_CodeList[g_CodeCount] = code;
  return g_CodeCount++;
}

CCode* Code_GetByIndex(int32_t position) {
  if (position < 0 || position >= g_CodeCount) return nullptr;
  return g_CodeList[position];
}

int32_t Code_ListCount() { return g_CodeCount; }
CCode* Code_LiveHead() { return g_LiveHead; }
int32_t Code_LiveCount() { return g_LiveCount; }
CCode* Code_TextHead() { return g_TextHead; }
int32_t Code_TextCount() { return g_TextCount; }

// Text codes are numbered after the entries: with 50 entries, text number 3 has id 53.
int32_t Code_Id(const CCode* code) {
  if (!code) return -1;
  return code->madeFromText ? Code_EntryCount() + code->textNumber : code->codeIndex;
}

STARTUP_CODE void Code_FreeAll() {
  // Each destructor unlinks its object from the live or text chain; text codes that did not come
  // from Code_Add stay alive.
  for (int32_t i = 0; i < g_CodeCount; ++i) delete g_CodeList[i];
  MemoryManager::Free(g_CodeList);
  g_CodeList = nullptr;
  g_CodeCount = g_CodeCapacity = 0;
}
