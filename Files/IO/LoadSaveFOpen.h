// Buffered file handles: a whole file read into a growable buffer, with the
// few stdio-like operations the text and binary file built-ins need. A
// writable handle writes its contents into the save area when it is closed.
#pragma once
#include <cstdint>

class IBuffer;

struct SBufferedFile {
  IBuffer* contents;  // grow kind, alignment 1; position, size and used size are the handle's
  bool textMode;
  char* name;  // set only for writable handles
  bool writable;
};

// Mode letters anywhere in the mode text: 't' text, 'r' read, 'w' write,
// 'a' append (read and write), '+' write. Reads look in the game folder
// first, then in the save area; null when a read-only open finds nothing.
SBufferedFile* BufferedFile_Open(const char* name, const char* mode);
// A read-only handle over a copy of the bytes.
SBufferedFile* BufferedFile_OpenMemory(const void* bytes, int32_t size);
void BufferedFile_Close(SBufferedFile* file);

int32_t BufferedFile_Tell(const SBufferedFile* file);
// origin 0 from the start, 1 relative, 2 from the end; any other origin stays put.
int32_t BufferedFile_Seek(SBufferedFile* file, int32_t offset, int32_t origin);
bool BufferedFile_Eof(const SBufferedFile* file);
bool BufferedFile_Eoln(const SBufferedFile* file);
// The byte at the position, or 0xFF at the end; the position always advances.
int32_t BufferedFile_ReadChar(SBufferedFile* file);
// Skips white space and parses a number as strtod does, never past the end;
// the characters consumed (0 and *out = 0 when no number is there).
int32_t BufferedFile_ReadNumber(SBufferedFile* file, double* out);
int32_t BufferedFile_Read(void* destination, int32_t size, int32_t count, SBufferedFile* file);
