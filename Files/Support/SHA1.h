// SHA-1 message digest (FIPS 180-1).
#pragma once
#include <cstdint>

struct SHA1_CONTEXT {
  uint32_t hash[5];
  uint32_t lengthLow;   // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int32_t blockIndex;
  int32_t computed;
  int32_t corrupted;
};

void SHA1_Reset(SHA1_CONTEXT* ctx);
// Input after the result was taken, or past 2^64 bits, marks the context corrupted.
void SHA1_Input(SHA1_CONTEXT* ctx, const uint8_t* bytes, uint32_t length);
// Pads once and leaves the digest in ctx->hash; false when corrupted.
bool SHA1_Result(SHA1_CONTEXT* ctx);
// 40 lower-case hex digits and a NUL into out (41 bytes).
void SHA1_ToHex(const SHA1_CONTEXT* ctx, char out[41]);
