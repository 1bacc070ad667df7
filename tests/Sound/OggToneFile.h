// An Ogg Vorbis tone file for the tests, made by the encoder program
// (libvorbis and Tremor share symbol names, so the encoder never meets the
// engine in one binary): empty when there is none.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempFolder.h"

extern char** environ;

// Makes an Ogg file with the encoder program; empty when there is none. The
// tone starts at `hz` and rises `rise` Hz each second.
inline std::vector<uint8_t> MakeOgg(const TempFolder& dir, int channels, int rate, double seconds,
                                    std::string* path = nullptr, double hz = 440, double rise = 0) {
#ifdef TOLVA_OGG_TONE
  std::string out = dir / ("tone" + std::to_string(channels) + ".ogg");
  std::string ch = std::to_string(channels), r = std::to_string(rate), s = std::to_string(seconds);
  std::string from = std::to_string(hz), up = std::to_string(rise);
  const char* argv[] = {TOLVA_OGG_TONE, out.c_str(), ch.c_str(), r.c_str(), s.c_str(), from.c_str(), up.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, TOLVA_OGG_TONE, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  if (path) *path = out;
  std::ifstream f(out, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
#else
  (void)dir, (void)channels, (void)rate, (void)seconds, (void)path, (void)hz, (void)rise;
  return {};
#endif
}
