// Number conversions every area shares (script values, particles, buffers).
#pragma once
#include <cstdint>

// Truncation toward zero; NaN and values outside the range give the lowest
// integer (what the x86 conversion has always produced) instead of undefined behaviour.
inline int32_t Value_TruncInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
inline int64_t Value_TruncInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
