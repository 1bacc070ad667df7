// CRC-32 over the reflected polynomial 0xEDB88320, starting from 0xFFFFFFFF
// and returned WITHOUT the final inversion (map-key hashes depend on this form).
#pragma once
#include <cstdint>

// Builds the table; run once at start-up (the digest functions also build it on first use).
void CRC32_InitTable();
uint32_t CRC32_String(const char* text);
// Over length bytes; 0 or fewer bytes give the initial value.
uint32_t CRC32_Bytes(const void* bytes, int32_t length);
