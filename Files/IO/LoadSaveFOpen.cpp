#include "Files/IO/LoadSaveFOpen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {
SBufferedFile* NewHandle(IBuffer* contents) {
  auto* f = static_cast<SBufferedFile*>(MEM_ALLOC(sizeof(SBufferedFile)));
  f->contents = contents;
  f->textMode = false;
  f->name = nullptr;
  f->writable = false;
  return f;
}

// Takes ownership of a tracked block of size bytes (at least 1 allocated).
IBuffer* WrapBlock(uint8_t* bytes, int32_t size) { return new Buffer_Standard(bytes, size, eBuffer_Grow, 1, true); }
}  // namespace

SBufferedFile* BufferedFile_Open(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  bool text = strchr(mode, 't') != nullptr;
  bool append = strchr(mode, 'a') != nullptr;
  bool read = append || strchr(mode, 'r') != nullptr;
  bool write = append || strchr(mode, 'w') != nullptr || strchr(mode, '+') != nullptr;

  SBufferedFile* f = nullptr;
  if (read) {
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) bytes = LoadSave_ReadSaveFile(name, &size);
    if (bytes) {
      f = NewHandle(WrapBlock(bytes, size));
      // A UTF-8 byte-order mark stays in the contents but is never read as text.
      if (text && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) f->contents->position = 3;
    }
  }
  if (write) {
    if (!f) f = NewHandle(new Buffer_Standard(0, eBuffer_Grow, 1));
    else if (append) f->contents->Seek(2, 0);
    size_t n = strlen(name);
    f->name = static_cast<char*>(MEM_ALLOC(n + 1));
    memcpy(f->name, name, n + 1);
    f->writable = true;
  }
  if (f) f->textMode = text;
  return f;
}

SBufferedFile* BufferedFile_OpenMemory(const void* bytes, int32_t size) {
  if (size < 0 || (size > 0 && !bytes)) size = 0;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
  if (size > 0) memcpy(block, bytes, size_t(size));
  return NewHandle(WrapBlock(block, size));
}

void BufferedFile_Close(SBufferedFile* file) {
  if (!file) return;
  if (file->writable && file->name) {
    IBuffer* b = file->contents;
    LoadSave_WriteSaveFile(file->name, b->data, b->usedSize);
  }
  MEM_FREE(file->name);
  delete file->contents;
  MEM_FREE(file);
}

int32_t BufferedFile_Tell(const SBufferedFile* file) { return file->contents->position; }

int32_t BufferedFile_Seek(SBufferedFile* file, int32_t offset, int32_t origin) {
  if (origin < 0 || origin > 2) return file->contents->position;
  return file->contents->Seek(origin, offset);
}

bool BufferedFile_Eof(const SBufferedFile* file) { return file->contents->position >= file->contents->size; }

bool BufferedFile_Eoln(const SBufferedFile* file) {
  if (BufferedFile_Eof(file)) return true;
  const IBuffer* b = file->contents;
  uint8_t c = b->data[b->position];
  return c == '\r' || c == '\n';
}

int32_t BufferedFile_ReadChar(SBufferedFile* file) {
  IBuffer* b = file->contents;
  int32_t c = 0xFF;
  if (b->position >= 0 && b->position < b->size) c = b->data[b->position];
  if (b->position < INT32_MAX) b->position++;
  return c;
}

int32_t BufferedFile_ReadNumber(SBufferedFile* file, double* out) {
  IBuffer* b = file->contents;
  *out = 0;
  if (b->position < 0) return 0;
  while (b->position < b->size && isspace(b->data[b->position])) b->position++;
  if (b->position >= b->size) return 0;
  // strtod needs a terminator: parse a bounded copy of what remains.
  char text[512];
  int32_t n = b->size - b->position;
  if (n > int32_t(sizeof(text)) - 1) n = int32_t(sizeof(text)) - 1;
  memcpy(text, b->data + b->position, size_t(n));
  text[n] = 0;
  char* end = text;
  double d = strtod(text, &end);
  int32_t used = int32_t(end - text);
  if (used <= 0) return 0;
  *out = d;
  b->position += used;
  return used;
}

int32_t BufferedFile_Read(void* destination, int32_t size, int32_t count, SBufferedFile* file) {
  return file->contents->ReadBlock(destination, size, count);
}
