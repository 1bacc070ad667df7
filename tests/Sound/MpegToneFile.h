// Writes a small MPEG-1 audio file for the music tests: Layer I frames
// (mono, 48 kHz, 128 kbit/s, 384 samples a frame) that carry a steady tone
// in one subband, which mpg123 decodes like any .mp3 file.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline bool WriteMpegToneFile(const std::string& path, double seconds) {
  constexpr int kFrameBytes = 128;
  constexpr int kSubband = 3;
  int frames = int(seconds * 48000.0 / 384.0) + 1;
  std::vector<uint8_t> file;
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> frame(kFrameBytes, 0);
    frame[0] = 0xFF;  // sync
    frame[1] = 0xFF;  // sync, MPEG-1, Layer I, no checksum
    frame[2] = 0x44;  // 128 kbit/s, 48 kHz, no padding
    frame[3] = 0xC0;  // one channel
    int bit = 32;
    auto put = [&](uint32_t value, int bits) {
      for (int i = bits - 1; i >= 0; --i, ++bit)
        if (value >> i & 1) frame[size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
    };
    for (int sb = 0; sb < 32; ++sb) put(sb == kSubband ? 7 : 0, 4);  // 8-bit samples in one subband
    put(3, 6);                                                       // scale factor 1.0
    for (int s = 0; s < 12; ++s) put(s % 2 ? 0x30 : 0xD0, 8);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out);
}
