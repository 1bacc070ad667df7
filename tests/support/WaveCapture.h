// OpenAL Soft's wave writer as the sound card of audio tests. OpenAL reads
// its configuration once per process, so every test shares one configuration
// and one output file; each test starts it afresh and reads it back after
// closing the device. The configuration is named to the games started while
// the capture lives; after it they play to no writer (a writer left behind
// fills files under another test's file-size limit).
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class WaveCapture {
 public:
  // Points OpenAL at the writer (once) and removes the last test's output.
  WaveCapture() {
    static const std::string folder = [] {
      std::string f = "/tmp/tolva_wave_" + std::to_string(getpid());
      mkdir(f.c_str(), 0755);
      std::ofstream conf(f + "/alsoft.conf");
      conf << "[general]\ndrivers=wave\n[wave]\nfile=" << f << "/mix.wav\n";
      return f;
    }();
    const char* before = getenv("ALSOFT_CONF");
    hadConf_ = before != nullptr;
    if (hadConf_) confBefore_ = before;
    setenv("ALSOFT_CONF", (folder + "/alsoft.conf").c_str(), 1);
    wave_ = folder + "/mix.wav";
    std::remove(wave_.c_str());
  }
  ~WaveCapture() {
    if (hadConf_)
      setenv("ALSOFT_CONF", confBefore_.c_str(), 1);
    else
      unsetenv("ALSOFT_CONF");
  }
  WaveCapture(const WaveCapture&) = delete;
  WaveCapture& operator=(const WaveCapture&) = delete;
  const std::string& Path() const { return wave_; }
  // Whether the writer made its file: the device opened.
  bool Written() const { return std::ifstream(wave_).good(); }
  // The loudest 16-bit sample written so far in the stretch from `from` to
  // `to` (parts of the whole, split on 4-byte frames); 0 when nothing was.
  long Peak(double from = 0, double to = 1) const {
    std::ifstream in(wave_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 44) return 0;
    size_t samples = bytes.size() - 44;
    size_t begin = 44 + (size_t(samples * from) & ~size_t(3)), end = 44 + (size_t(samples * to) & ~size_t(3));
    if (to >= 1) end = bytes.size();
    long peak = 0;
    for (size_t i = begin; i + 1 < end; i += 2) {
      long sample = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
      peak = std::max(peak, sample < 0 ? -sample : sample);
    }
    return peak;
  }
  // The loudest sample of the last `seconds` written (by the header's byte
  // rate): what was heard at the end of the run.
  long PeakOfLast(double seconds) const {
    std::ifstream in(wave_, std::ios::binary);
    unsigned char header[44] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
    double byteRate = double(uint32_t(header[28]) | uint32_t(header[29]) << 8 | uint32_t(header[30]) << 16 |
                             uint32_t(header[31]) << 24);
    double body = double(Size() > 44 ? Size() - 44 : 0);
    if (byteRate <= 0 || body <= 0) return 0;
    return Peak(std::max(0.0, 1.0 - seconds * byteRate / body), 1);
  }
  // The bytes of the file written so far.
  size_t Size() const {
    std::ifstream in(wave_, std::ios::binary | std::ios::ate);
    return in.good() ? size_t(in.tellg()) : 0;
  }

 private:
  std::string wave_;
  std::string confBefore_;
  bool hadConf_ = false;
};
