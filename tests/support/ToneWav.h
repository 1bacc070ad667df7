// A mono 16-bit WAV file image of a tone (440 Hz unless given), for games that play sound.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> ToneWav(double seconds, int32_t rate = 22050, double hz = 440) {
  uint32_t samples = uint32_t(seconds * rate);
  std::vector<uint8_t> w;
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&w](uint32_t v) { for (int i = 0; i < 2; ++i) w.push_back(uint8_t(v >> (8 * i))); };
  auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16), u16(1), u16(1), u32(uint32_t(rate)), u32(uint32_t(rate) * 2), u16(2), u16(16);
  tag("data");
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(10000 * std::sin(2 * M_PI * hz * i / rate))));
  return w;
}
