/*
 * Holds the one generator state that the random functions share, and helpers that join, narrow and
 * parse text. Random_SetSeed refills the state and Random_Next steps it; Random_Real and
 * Random_Int take one step per call, so the number and order of calls decide the sequence. Nothing
 * here locks that state.
 */
#include "Files/Base/Common.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

struct RandomState {
  uint32_t state[16];
  uint32_t index;
  uint32_t seed;
};

RandomState g_random;

// Seeded before any code runs.
struct RandomStart {
  RandomStart() { Random_SetSeed(0); }
} g_randomStart;

}  // namespace

void Random_SetSeed(uint32_t seed) {
  uint32_t x = seed;
  // Seed 0 fills the state with 38, then 162, which is (38 * 214013 + 2531011) >> 16, and so on.
  for (int i = 0; i < 16; ++i) {
    // Each step starts from the previous 15-bit output.
    x = ((x * 214013u + 2531011u) >> 16) & 0x7fffu;
    g_random.state[i] = x;
  }
  g_random.index = 0;
  g_random.seed = seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

uint32_t Random_Next() {
  uint32_t* s = g_random.state;
  uint32_t idx = g_random.index;
  uint32_t a = s[idx];
  uint32_t c = s[(idx + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(idx + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  s[idx] = a;
  uint32_t d = a ^ ((a & 0xFED22169u) << 5);
  // Moves down one slot modulo 16: from 0 to 15, then to 14.
  idx = (idx + 15) & 15;
  a = s[idx];
  s[idx] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_random.index = idx;
  return s[idx];
}

double Random_Real(double x) {
  // The factor is 2^-32, so even the largest word stays below 1.
  double u = double(Random_Next()) * 2.3283064365386963e-10;
  return x == 1.0 ? u : u * x;
}

uint32_t Random_Int(int32_t n) {
  uint32_t r = Random_Next();
  // |INT32_MIN| is representable as an unsigned 32-bit word.
  uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  // The step is already taken, so n == 0 still advances the sequence. With n = -5, m is 5 and r =
  // 13 gives 3.
  if (m == 0) return 0;
  return r % m;
}

char* String_ConcatMany(char* block, const char* t1, const char* t2, const char* t3, const char* t4,
                        const char* t5, const char* t6, const char* t7, const char* t8, const char* t9,
                        const char* t10) {
  const char* texts[10] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
  size_t lengths[10];
  size_t total = 0;
  bool any = false;
  for (int i = 0; i < 10; ++i) {
    // Measured before anything is copied, since copying may overwrite a terminator.
    lengths[i] = (texts[i] && texts[i][0]) ? std::strlen(texts[i]) : 0;
    if (lengths[i]) any = true;
    total += lengths[i];
  }
  if (!any) return nullptr;
  if (total + 1 > 0x7FFFFFFFu) return nullptr;

  // Texts inside the block are remembered by offset so they survive a move.
  uintptr_t blockStart = reinterpret_cast<uintptr_t>(block);
  size_t blockSize = block ? size_t(MemoryManager::GetSize(block)) : 0;
  ptrdiff_t inside[10];
  bool overlapped = false;
  for (int i = 0; i < 10; ++i) {
    inside[i] = -1;
    if (!lengths[i] || !block) continue;
    uintptr_t p = reinterpret_cast<uintptr_t>(texts[i]);
    if (p >= blockStart && p < blockStart + blockSize) {
      inside[i] = ptrdiff_t(p - blockStart);
      // Only the leading text may sit at the start of the block unharmed:
      // anything else would be overwritten before it is copied.
      if (!(i == 0 && inside[i] == 0)) overlapped = true;
    }
  }

  char* out;
  if (overlapped) {
    out = static_cast<char*>(MEM_ALLOC_RAW(total + 1));
    for (int i = 0; i < 10; ++i)
      if (inside[i] >= 0) texts[i] = block + inside[i];
  } else {
    // With "ab" in the block as t1 and "cd" as t2, the block becomes 5 bytes, "ab" stays put and
    // "cd" lands at offset 2.
    out = static_cast<char*>(MEM_REALLOC(block, total + 1));
    for (int i = 0; i < 10; ++i)
      if (inside[i] >= 0) texts[i] = out + inside[i];
  }
  size_t at = 0;
  for (int i = 0; i < 10; ++i) {
    if (!lengths[i]) continue;
    // The first text may be copied onto itself, which memcpy does not allow.
    std::memmove(out + at, texts[i], lengths[i]);
    at += lengths[i];
  }
  out[at] = '\0';
  // Freed only now, because the texts were still being read from it.
  if (overlapped) MEM_FREE(block);
  return out;
}

char* String_WideToNarrow(const uint16_t* wide) {
  if (!wide) return nullptr;
  size_t n = 0;
  while (wide[n]) ++n;
  char* out = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
  for (size_t i = 0; i < n; ++i) out[i] = char(wide[i] & 0xFF);
  out[n] = '\0';
  return out;
}

double String_ToReal(const char* text, char** end) {
  // Created on the first call and kept for the whole process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(text, end, c);
}
