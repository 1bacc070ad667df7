/*
 * Computes SHA-1 digests in a context owned by the caller. Input stores bytes in a 64-byte block
 * and folds each full block into five hash words, while Result pads the last block once and
 * freezes the context. The computed and corrupted flags guard the order of calls: reset, input,
 * result, then hex output.
 */
#include "Files/Support/SHA1.h"

#include <cstdio>
#include <cstring>

static inline uint32_t RotL(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static void SHA1_ProcessBlock(SHA1_CONTEXT* ctx) {
  static const uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t)
    w[t] = (uint32_t(ctx->block[t * 4]) << 24) | (uint32_t(ctx->block[t * 4 + 1]) << 16) |
           (uint32_t(ctx->block[t * 4 + 2]) << 8) | uint32_t(ctx->block[t * 4 + 3]);
  for (int t = 16; t < 80; ++t) w[t] = RotL(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->hash[0], b = ctx->hash[1], c = ctx->hash[2], d = ctx->hash[3], e = ctx->hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20)
      f = (b & c) | (~b & d);
    else if (t < 40)
      f = b ^ c ^ d;
    else if (t < 60)
      f = (b & c) | (b & d) | (c & d);
    else
      f = b ^ c ^ d;
    uint32_t temp = RotL(a, 5) + f + e + w[t] + K[t / 20];
    e = d;
    d = c;
    c = RotL(b, 30);
    b = a;
    a = temp;
  }
  ctx->hash[0] += a;
  ctx->hash[1] += b;
  ctx->hash[2] += c;
  ctx->hash[3] += d;
  ctx->hash[4] += e;
  // Input and the padding code both rely on this to start the next block at its first byte.
  ctx->blockIndex = 0;
}

static void SHA1_PadMessage(SHA1_CONTEXT* ctx) {
  ctx->block[ctx->blockIndex++] = 0x80;
  // The 8 length bytes need positions 56 to 63. A tail of 55 bytes plus the marker still fits; a
  // tail of 56 makes the index 57 and forces an extra block.
  if (ctx->blockIndex > 56) {
    while (ctx->blockIndex < 64) ctx->block[ctx->blockIndex++] = 0;
    SHA1_ProcessBlock(ctx);
  }
  while (ctx->blockIndex < 56) ctx->block[ctx->blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    ctx->block[56 + i] = uint8_t(ctx->lengthHigh >> (24 - 8 * i));
    ctx->block[60 + i] = uint8_t(ctx->lengthLow >> (24 - 8 * i));
  }
  SHA1_ProcessBlock(ctx);
}

void SHA1_Reset(SHA1_CONTEXT* ctx) {
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->hash[0] = 0x67452301;
  ctx->hash[1] = 0xefcdab89;
  ctx->hash[2] = 0x98badcfe;
  ctx->hash[3] = 0x10325476;
  ctx->hash[4] = 0xc3d2e1f0;
}

void SHA1_Input(SHA1_CONTEXT* ctx, const uint8_t* bytes, uint32_t length) {
  // Empty input leaves before the computed check, so it does not spoil a finished context.
  if (length == 0 || !bytes) return;
  if (ctx->computed) {
    ctx->corrupted = 1;
    return;
  }
  if (ctx->corrupted) return;
  for (uint32_t i = 0; i < length; ++i) {
    ctx->block[ctx->blockIndex++] = bytes[i];
    ctx->lengthLow += 8;
    // The low word moves in steps of 8, so it lands exactly on 0 when it wraps, and the carry goes
    // to the high word.
    if (ctx->lengthLow == 0 && ++ctx->lengthHigh == 0) {
      ctx->corrupted = 1;  // message longer than 2^64 bits
      return;
    }
    // Emptying a full block at once keeps blockIndex below 64 between calls, which leaves room for
    // the padding marker.
    if (ctx->blockIndex == 64) SHA1_ProcessBlock(ctx);
  }
}

bool SHA1_Result(SHA1_CONTEXT* ctx) {
  if (ctx->corrupted) return false;
  // Padding again would change the hash, so later calls only report success.
  if (!ctx->computed) {
    SHA1_PadMessage(ctx);
    std::memset(ctx->block, 0, sizeof(ctx->block));  // the message is not kept
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->computed = 1;
  }
  return true;
}

void SHA1_ToHex(const SHA1_CONTEXT* ctx, char out[41]) {
  for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", ctx->hash[i]);
}
