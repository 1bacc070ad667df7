// The tracked allocator: every engine allocation carries a 16-byte header
// {size, 0xDEADC0DE, 0xBAADB00B, 0} in front of the address handed out.
#pragma once
#include <cstddef>
#include <cstdint>

// Seen by every module through this header.
#include "Platform/StartupCode.h"

namespace MemoryManager {

// The header keeps 31 bits of size: a larger request is refused as out of
// memory (the process ends with its message), never cut to a smaller block.
constexpr size_t MAX_BLOCK = 0x7FFFFFF0u;

void* Alloc(size_t size, const char* file, int line, bool clear);
// As Alloc, but a request the heap (or the block limit) refuses answers null
// instead of ending the process: for callers that can report the failure.
void* TryAlloc(size_t size, const char* file, int line, bool clear);
void Free(void* p);
void* ReAlloc(void* p, size_t newSize, const char* file, int line);
int32_t GetSize(const void* p);
bool IsManaged(const void* p);
// True only for the start of a live block of this allocator.
bool IsBlock(const void* p);
// A word the block's owner may keep in its header: 0 for every new block,
// kept by ReAlloc. p must be the start of a live block.
uint32_t GetTag(const void* p);
void SetTag(void* p, uint32_t tag);
void PrintTotal();

// Running totals (statistics only).
int32_t BytesInUse();
int32_t BlockCount();

// Memory the engine owns but did not allocate here (the loaded asset image).
// Pointers inside a registered region may be probed for the interior-pointer
// word; the region must start with 16 zero bytes so that probing the first
// item stays inside it. Pointers anywhere else are never read.
void RegisterRegion(const void* start, size_t length);
void UnregisterRegion(const void* start);

template <typename T>
inline T* ReAllocRef(T*& var, size_t newSize, const char* file, int line) {
  var = static_cast<T*>(ReAlloc(var, newSize, file, line));
  return var;
}

// Bytes for count elements; a count whose bytes overflow asks for more than any block.
template <typename T>
inline size_t ArrayBytes(size_t count) {
  return count > MAX_BLOCK / sizeof(T) ? MAX_BLOCK + 1 : count * sizeof(T);
}

// Typed conveniences: element counts, always zero-filled.
template <typename T>
inline T* AllocArray(size_t count) {
  return static_cast<T*>(Alloc(ArrayBytes<T>(count), __FILE__, __LINE__, true));
}
template <typename T>
inline T* ReAllocArray(T* p, size_t count) {
  return static_cast<T*>(ReAlloc(p, ArrayBytes<T>(count), __FILE__, __LINE__));
}

}  // namespace MemoryManager

// Out-of-line forms for compiled game code.
void* Code_AllocBlock(uint32_t size);
void Code_Free(void* p);

#define MEM_ALLOC(size) MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true)
#define MEM_ALLOC_RAW(size) MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false)
#define MEM_TRY_ALLOC(size) MemoryManager::TryAlloc(static_cast<size_t>(size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), static_cast<size_t>(size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
