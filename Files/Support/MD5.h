// MD5 message digest (RFC 1321). Callers keep the context on their stack and
// call Init, Update (any number of times) and Final in that order.
#pragma once
#include <cstdint>

struct MD5_CONTEXT {
  uint32_t count[2];  // bit count, low word first
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];
};

void MD5_Init(MD5_CONTEXT* ctx);
void MD5_Update(MD5_CONTEXT* ctx, const uint8_t* bytes, uint32_t length);
// Pads, appends the bit length and leaves the digest in ctx->digest.
void MD5_Final(MD5_CONTEXT* ctx);
// 32 lower-case hex digits and a NUL into out (33 bytes).
void MD5_ToHex(const MD5_CONTEXT* ctx, char out[33]);
