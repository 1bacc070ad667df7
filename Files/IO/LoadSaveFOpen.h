// Buffered file handles: a whole file read into a growable buffer, with the
// few stdio-like operations the file built-ins and the loader need. A writable
// handle writes its contents into the save area when it is closed.
#pragma once
#include <cstdint>

class IBuffer;

struct SBufferedFile {
  IBuffer* contents;  // grow kind, alignment 1; its position, size and used size are the handle's
  bool textMode;
  char* fileName;     // writable handles only: the mapped path in the save area
  bool writable;
};

// Mode letters anywhere in the mode: 't' text, 'r' read, 'w' write, 'a' append
// (read and write, position at the end), '+' write. The name is a script's
// name, mapped here. Null when a read-only open finds the file in neither the
// save area nor the game folder, or when a writable name is refused or its
// file cannot be made there.
SBufferedFile* BufferedFile_Open(const char* name, const char* mode);
// A read-only handle over a copy of the bytes.
SBufferedFile* BufferedFile_OpenMemory(const void* bytes, int32_t size);
// Writes a writable handle's bytes 0 .. used size back whole (beside the old
// file, then renamed), then frees the handle; false when that write failed.
bool BufferedFile_Close(SBufferedFile* file);
// Bytes at the position of a writable handle; returns the bytes written.
int32_t BufferedFile_Write(SBufferedFile* file, const void* bytes, int32_t size);
int32_t BufferedFile_Tell(SBufferedFile* file);
// Origin 0 from the start, 1 from the position, 2 back from the end; any other
// origin leaves the position. Returns the position.
int32_t BufferedFile_Seek(SBufferedFile* file, int32_t offset, int32_t origin);
bool BufferedFile_Eof(SBufferedFile* file);
// At the end, or on a CR or LF; the position does not move.
bool BufferedFile_Eoln(SBufferedFile* file);
// The byte at the position; 0xFF at or past the end. Either way the position moves on by one.
uint8_t BufferedFile_ReadChar(SBufferedFile* file);
// Skips white space, then parses a number as strtod does without reading past the
// end. Returns the characters the number took (0, with 0 stored, when there is none).
int32_t BufferedFile_ReadNumber(SBufferedFile* file, double* out);
// size x count bytes from the position; returns the bytes read.
int32_t BufferedFile_Read(void* dest, int32_t size, int32_t count, SBufferedFile* file);

// Writes a whole block to an exact path (no folder mapping); false when the file
// cannot be opened or not every byte reached it.
bool _WriteFile(const char* path, const void* data, int32_t size);
