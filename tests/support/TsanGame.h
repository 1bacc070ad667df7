// A game run by the runner built with ThreadSanitizer (TOLVA_SANITIZE_THREAD)
// and left running, so a test can talk to it while its threads work; what
// the sanitizer reports lands in the same output as the game's lines.
// The runner: the one $TOLVA_TSAN_RUNNER names, else the tests' own runner
// when it carries the sanitizer, else build/tsan/runner in the source tree;
// without one the tests skip.
#pragma once
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"

namespace tsangame {

inline bool CarriesTsan(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  static const char kMark[] = "__tsan_init";
  std::string window;
  char buf[1 << 16];
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    window.append(buf, size_t(f.gcount()));
    if (window.find(kMark) != std::string::npos) return true;
    window.erase(0, window.size() > sizeof kMark ? window.size() - sizeof kMark : 0);
  }
  return false;
}

// The source tree, as the runner's build folder records it.
inline std::string SourceFolder() {
  std::string runner = TOLVA_RUNNER;
  std::string cache = TempFolder::ReadFile(runner.substr(0, runner.rfind('/')) + "/CMakeCache.txt");
  const char kKey[] = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  size_t at = cache.find(kKey);
  if (at == std::string::npos) return "";
  at += sizeof kKey - 1;
  return cache.substr(at, cache.find('\n', at) - at);
}

inline std::string Runner() {
  const char* named = std::getenv("TOLVA_TSAN_RUNNER");
  if (named && *named) return CarriesTsan(named) ? named : "";
  if (CarriesTsan(RunnerExecutable())) return RunnerExecutable();
  std::string built = SourceFolder() + "/build/tsan/runner";
  return CarriesTsan(built) ? built : "";
}

inline std::string Suppressions() { return SourceFolder() + "/scripts/tsan-suppressions.txt"; }

}  // namespace tsangame

class TsanGame {
 public:
  // `prelude` is shell text run before the runner starts (exports, say);
  // `args` follow "-game <file>"; `files` (name, bytes) go beside the game.
  // The runner starts in the game's folder.
  TsanGame(const EndToEnd::SGame& g, const std::string& runner, const std::string& prelude = "",
           const std::string& args = "", const std::vector<std::pair<std::string, std::string>>& files = {}) {
    std::string d = dir_.Path();
    if (!AssetWriter::SaveFile(dir_ / "game.dat", EndToEnd::Build(g))) return;
    for (const auto& f : files) TempFolder::WriteFile(dir_ / f.first, f.second);
    // Reports are counted, not fatal: the run goes on to its end and exits 66.
    std::string script =
        "unset DISPLAY WAYLAND_DISPLAY\n"
        "export TSAN_OPTIONS='halt_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=" +
        tsangame::Suppressions() + "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TOLVA_MAX_FRAMES=100000 "
        "XDG_DATA_HOME='" + d + "/data' XDG_CONFIG_HOME='" + d + "/config'\n" + prelude + "\n"
        "cd '" + d + "'\n"
        "(timeout -s KILL 300 sh -c 'echo $$ >\"$0\"/pid; exec \"$1\" -game \"$0\"/game.dat " + args + "' '" + d +
        "' '" + runner + "' >'" + d + "/out' 2>&1; echo $? >'" + d + "/rc.tmp'; mv '" + d + "/rc.tmp' '" + d +
        "/rc') >/dev/null 2>&1 &\n";
    TempFolder::WriteFile(dir_ / "start.sh", script);
    int code = -1;
    RunCommand("bash '" + (dir_ / "start.sh") + "'", &code);
    for (int i = 0; i < 100 && pid_ <= 0; ++i, GameOnDisplay::Pause(100)) pid_ = std::atol(dir_.ReadLine("pid").c_str());
  }
  ~TsanGame() {
    if (pid_ > 0 && !Ended()) kill(pid_, SIGKILL);
  }
  TsanGame(const TsanGame&) = delete;
  TsanGame& operator=(const TsanGame&) = delete;
  const TempFolder& Folder() const { return dir_; }
  long Pid() const { return pid_; }
  bool Ended() { return !dir_.ReadLine("rc").empty(); }
  int ExitCode() { return std::atoi(dir_.ReadLine("rc").c_str()); }
  std::string Output() { return dir_.ReadLine("out"); }
  bool Printed(const std::string& text) { return Output().find(text) != std::string::npos; }
  // Waits for the end (a loaded machine's sanitized run is slow).
  bool WaitForEnd(int ms = 240000) { return WaitFor(ms, [&] { return Ended(); }); }
  // The sanitizer's reports, whole; "" when there were none.
  std::string Reports() {
    std::string out = Output(), found;
    for (size_t at = out.find("WARNING: ThreadSanitizer"); at != std::string::npos;
         at = out.find("WARNING: ThreadSanitizer", at + 1)) {
      size_t end = out.find("==================", at);
      found += out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return found;
  }

 private:
  TempFolder dir_;
  long pid_ = 0;
};
