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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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
  // A capture of its own in `folder`, for one of several games run at once:
  // the process's configuration is left alone and the game is pointed at
  // this one through its environment (Environment()).
  explicit WaveCapture(const std::string& folder) : own_(true) {
    conf_ = folder + "/alsoft.conf";
    wave_ = folder + "/mix.wav";
    std::ofstream(conf_) << "[general]\ndrivers=wave\n[wave]\nfile=" << wave_ << "\n";
    std::remove(wave_.c_str());
  }
  std::pair<std::string, std::string> Environment() const { return {"ALSOFT_CONF", conf_}; }
  ~WaveCapture() {
    if (own_) return;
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
  // The strength of a `hz` tone (its amplitude in 16-bit steps, first channel)
  // in each 50 ms stretch of the file, in order. The writer's samples are
  // 16-bit integers or (as OpenAL Soft writes by default) 32-bit floats.
  std::vector<double> ToneTrack(double hz) const {
    std::ifstream in(wave_, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> track;
    SLayout f = Layout(b);
    if (!f.data || f.channels < 1 || f.rate < 1 || (f.bits != 16 && f.bits != 32)) return track;
    size_t frame = size_t(f.channels) * f.bits / 8, frames = (b.size() - f.data) / frame, window = f.rate / 20;
    const double w = 2 * M_PI * hz / f.rate, c = 2 * std::cos(w);
    for (size_t start = 0; start + window <= frames; start += window) {
      double s1 = 0, s2 = 0;  // Goertzel's filter over the stretch
      for (size_t i = start; i < start + window; ++i) {
        const unsigned char* p = &b[f.data + i * frame];
        double x;
        if (f.bits == 16) {
          x = double(int16_t(uint16_t(p[0] | p[1] << 8)));
        } else {
          uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
          float v;
          std::memcpy(&v, &u, 4);
          x = f.floats ? double(v) * 32768.0 : double(int32_t(u)) / 65536.0;
        }
        double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      track.push_back(2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(window));
    }
    return track;
  }
  // Seconds into the file of the first 50 ms stretch where a `hz` tone is at
  // least `level` strong; -1 when it never is.
  double FirstHeard(double hz, double level = 1000) const {
    std::vector<double> t = ToneTrack(hz);
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] >= level) return double(i) * 0.05;
    return -1;
  }
  // Seconds of sound in the first `bytes` bytes of the file.
  double SecondsAt(size_t bytes) const {
    std::ifstream in(wave_, std::ios::binary);
    std::vector<unsigned char> b(256);
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    b.resize(size_t(in.gcount()));
    SLayout f = Layout(b);
    double rate = double(f.rate) * f.channels * f.bits / 8;
    return f.data && bytes > f.data && rate > 0 ? double(bytes - f.data) / rate : 0;
  }
  // The bytes of the file written so far.
  size_t Size() const {
    std::ifstream in(wave_, std::ios::binary | std::ios::ate);
    return in.good() ? size_t(in.tellg()) : 0;
  }

 private:
  // The format chunk's fields and where the samples start (0: not found).
  struct SLayout {
    uint32_t channels = 0, rate = 0, bits = 0;
    bool floats = false;
    size_t data = 0;
  };
  static SLayout Layout(const std::vector<unsigned char>& b) {
    SLayout f;
    auto u16 = [&b](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&b, &u16](size_t at) { return u16(at) | u16(at + 2) << 16; };
    for (size_t at = 12; at + 8 <= b.size();) {
      uint32_t size = u32(at + 4);
      if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 24 <= b.size()) {
        uint32_t tag = u16(at + 8);
        f.channels = u16(at + 10);
        f.rate = u32(at + 12);
        f.bits = u16(at + 22);
        // Extensible: the sub-format's first word is the tag.
        if (tag == 0xFFFE && at + 34 <= b.size()) tag = u16(at + 32);
        f.floats = tag == 3;
      }
      if (std::memcmp(&b[at], "data", 4) == 0) {
        f.data = at + 8;
        break;
      }
      at += 8 + size + (size & 1);
    }
    return f;
  }
  std::string wave_;
  std::string conf_;
  std::string confBefore_;
  bool hadConf_ = false;
  bool own_ = false;
};
