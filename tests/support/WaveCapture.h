// OpenAL Soft's wave writer as the sound card of audio tests. OpenAL reads
// its configuration once per process, so every test shares one configuration
// and one output file; each test starts it afresh and reads it back after
// closing the device.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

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
    setenv("ALSOFT_CONF", (folder + "/alsoft.conf").c_str(), 1);
    wave_ = folder + "/mix.wav";
    std::remove(wave_.c_str());
  }
  // Whether the writer made its file: the device opened.
  bool Written() const { return std::ifstream(wave_).good(); }
  // The loudest 16-bit sample written so far; 0 when nothing was.
  long Peak() const {
    std::ifstream in(wave_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
      long sample = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
      peak = std::max(peak, sample < 0 ? -sample : sample);
    }
    return peak;
  }

 private:
  std::string wave_;
};
