#include "Files/IO/LoadSaveFOpen.h"

#include "Files/Support/Support_File.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

SBufferedFile* NewHandle(IBuffer* contents) {
  SBufferedFile* f = static_cast<SBufferedFile*>(MEM_ALLOC(sizeof(SBufferedFile)));
  f->contents = contents;
  f->textMode = false;
  f->fileName = nullptr;
  f->writable = false;
  return f;
}

// Bytes strtod may take after the white space: signs, digits, the point,
// exponents, hex digits and the letters of inf and nan with nan's parentheses.
bool MayBeNumberByte(uint8_t c) {
  return std::isalnum(c) || c == '+' || c == '-' || c == '.' || c == '(' || c == ')' || c == '_';
}

}  // namespace

SBufferedFile* BufferedFile_Open(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  bool text = std::strchr(mode, 't') != nullptr;
  bool append = std::strchr(mode, 'a') != nullptr;
  bool read = append || std::strchr(mode, 'r') != nullptr;
  bool write = append || std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;

  // The name is mapped here, once: the handle keeps the path it writes to.
  char target[LOADSAVE_PATH_SIZE] = "";
  if (write) {
    LoadSave_SaveFileName(target, sizeof target, name);
    // A file that could never be written is refused now, with its reason.
    if (!LoadSave_PrepareWrite(target)) return nullptr;
  }
  SBufferedFile* f = nullptr;
  if (read) {
    // The game's own copy in the save area comes before the shipped one, as for
    // every other read: a file written and read back must give what was written.
    int32_t n = 0;
    uint8_t* bytes = LoadSave_ReadFile(name, &n);
    if (bytes) {
      f = NewHandle(new Buffer_Standard(bytes, n, eBuffer_Grow, 1, true));
      if (text && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) f->contents->position = 3;
    }
  }
  if (write) {
    if (!f) f = NewHandle(new Buffer_Standard());
    else if (append) f->contents->Seek(2, 0);
    f->fileName = String_Dup(target);
    f->writable = true;
  }
  if (f) f->textMode = text;
  return f;
}

SBufferedFile* BufferedFile_OpenMemory(const void* bytes, int32_t size) {
  if (size < 0 || (size > 0 && !bytes)) size = 0;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
  if (size > 0) std::memcpy(block, bytes, size_t(size));
  return NewHandle(new Buffer_Standard(block, size, eBuffer_Grow, 1, true));
}

bool BufferedFile_Close(SBufferedFile* file) {
  if (!file) return false;
  bool ok = true;
  if (file->writable && file->fileName) {
    IBuffer* b = file->contents;
    int32_t used = b->usedSize < 0 ? 0 : (b->usedSize > b->size ? b->size : b->usedSize);
    ok = LoadSave_WriteWholeFile(file->fileName, b->data, used);
  }
  if (file->fileName) MEM_FREE(file->fileName);
  delete file->contents;
  MEM_FREE(file);
  return ok;
}

int32_t BufferedFile_Write(SBufferedFile* file, const void* bytes, int32_t size) {
  if (!file || !file->writable || !bytes || size <= 0) return 0;
  // Room grows by halves so that many small writes stay linear; only the used
  // size is written at close.
  IBuffer* b = file->contents;
  int64_t end = int64_t(b->position < 0 ? 0 : b->position) + size;
  if (end > b->size) {
    int64_t room = int64_t(b->size) + b->size / 2;
    if (room < end) room = end;
    if (room > BUFFER_MAX_SIZE) room = end;
    if (room <= BUFFER_MAX_SIZE) b->Resize(int32_t(room));
  }
  return b->WriteBlock(bytes, 1, size);
}

int32_t BufferedFile_Tell(SBufferedFile* file) { return file->contents->position; }

int32_t BufferedFile_Seek(SBufferedFile* file, int32_t offset, int32_t origin) {
  if (origin < 0 || origin > 2) return file->contents->position;
  return file->contents->Seek(origin, offset);
}

bool BufferedFile_Eof(SBufferedFile* file) { return file->contents->position >= file->contents->size; }

bool BufferedFile_Eoln(SBufferedFile* file) {
  const IBuffer* b = file->contents;
  if (b->position < 0 || b->position >= b->size) return true;
  uint8_t c = b->data[b->position];
  return c == '\r' || c == '\n';
}

uint8_t BufferedFile_ReadChar(SBufferedFile* file) {
  IBuffer* b = file->contents;
  int32_t at = b->position;
  if (at < INT32_MAX) b->position = at + 1;
  if (at < 0 || at >= b->size) return 0xFF;
  return b->data[at];
}

int32_t BufferedFile_ReadNumber(SBufferedFile* file, double* out) {
  IBuffer* b = file->contents;
  if (out) *out = 0;
  if (b->position < 0) return 0;
  while (b->position < b->size && std::isspace(b->data[b->position])) ++b->position;
  int32_t span = 0;
  while (b->position + span < b->size && MayBeNumberByte(b->data[b->position + span])) ++span;
  if (span == 0) return 0;
  // strtod needs a terminator: parse a copy of the candidate bytes.
  char* text = String_DupRange(reinterpret_cast<const char*>(b->data + b->position), size_t(span));
  char* end = text;
  double d = std::strtod(text, &end);
  int32_t used = int32_t(end - text);
  MEM_FREE(text);
  if (used == 0) return 0;
  if (out) *out = d;
  b->position += used;
  return used;
}

int32_t BufferedFile_Read(void* dest, int32_t size, int32_t count, SBufferedFile* file) {
  return file->contents->ReadBlock(dest, size, count);
}

bool _WriteFile(const char* path, const void* data, int32_t size) {
  // A short write (a full disk) or a failed close is a failed save, not a success;
  // the old file stays whole when the new one cannot be written.
  if (File_WriteWhole(path, data, size)) return true;
  OutputConsole->Output("_WriteFile: %s\n", std::strerror(errno));
  return false;
}
