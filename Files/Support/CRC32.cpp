/*
 * Computes CRC-32 digests a byte at a time through one shared table, which each digest function
 * builds first if its flag is still unset.
 */
#include "Files/Support/CRC32.h"
#include "Platform/StartupCode.h"

namespace {
uint32_t g_Table[256];
bool g_TableReady = false;
}  // namespace

// Each entry is its index after eight bitwise steps, low bit first, so a digest needs one lookup
// per byte.
STARTUP_CODE void CRC32_InitTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_Table[n] = c;
  }
  g_TableReady = true;
}

uint32_t CRC32_String(const char* text) {
  if (!g_TableReady) CRC32_InitTable();
  uint32_t crc = 0xFFFFFFFFu;
  // Null gives the same digest as an empty string.
  if (!text) return crc;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    crc = g_Table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t CRC32_Bytes(const void* bytes, int32_t length) {
  if (!g_TableReady) CRC32_InitTable();
  uint32_t crc = 0xFFFFFFFFu;
  if (!bytes) return crc;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (int32_t i = 0; i < length; ++i) crc = g_Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
