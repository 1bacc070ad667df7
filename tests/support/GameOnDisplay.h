// A game run by the runner on a fresh Xvfb display and left running, so a
// test can act on its windows as a person would (XWindows, xdotool); the
// process and the display end with the object.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

inline bool HaveProgram(const char* program) {
  int code = -1;
  RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1", &code);
  return code == 0;
}

class GameOnDisplay {
 public:
  // `prelude` is shell text run before the runner starts (exports, say);
  // `args` follow "-game <file>". The runner starts in the game's folder.
  explicit GameOnDisplay(const EndToEnd::SGame& g, const std::string& prelude = "", const std::string& args = "") {
    std::string d = dir_.Path();
    if (!AssetWriter::SaveFile(dir_ / "game.dat", EndToEnd::Build(g))) return;
    // The shell execs the runner, so the pid it writes is the runner's.
    std::string script =
        "Xvfb -nolisten tcp -displayfd 3 3>'" + d + "/display' >/dev/null 2>&1 & echo $! >'" + d + "/xvfb'\n"
        // Xvfb's start takes seconds on a loaded machine.
        "for i in $(seq 600); do [ -s '" + d + "/display' ] && break; sleep 0.1; done\n"
        "export DISPLAY=:$(cat '" + d + "/display') SDL_VIDEODRIVER=x11 TOLVA_MAX_FRAMES=100000 XDG_DATA_HOME='" +
        d + "/data'\n" + prelude + "\n"
        "cd '" + d + "'\n"
        "(timeout -s KILL 120 sh -c 'echo $$ >\"$0\"/pid; exec \"$1\" -game \"$0\"/game.dat " + args + "' '" + d +
        "' '" + RunnerExecutable() + "' >'" + d + "/out' 2>&1; echo $? >'" + d + "/rc.tmp'; mv '" + d + "/rc.tmp' '" + d +
        "/rc') >/dev/null 2>&1 &\n";
    TempFolder::WriteFile(dir_ / "start.sh", script);
    int code = -1;
    RunCommand("bash '" + (dir_ / "start.sh") + "'", &code);
    display_ = ":" + dir_.ReadLine("display");
    pid_ = std::atol(dir_.ReadLine("pid").c_str());
    for (int i = 0; i < 100 && pid_ <= 0; ++i, Pause(100)) pid_ = std::atol(dir_.ReadLine("pid").c_str());
  }
  ~GameOnDisplay() {
    if (pid_ > 0 && !Ended()) kill(pid_, SIGKILL);
    long xvfb = std::atol(dir_.ReadLine("xvfb").c_str());
    if (xvfb > 0) kill(xvfb, SIGTERM);
  }
  GameOnDisplay(const GameOnDisplay&) = delete;
  GameOnDisplay& operator=(const GameOnDisplay&) = delete;
  const std::string& Display() const { return display_; }
  const TempFolder& Folder() const { return dir_; }
  long Pid() const { return pid_; }
  bool Ended() { return !dir_.ReadLine("rc").empty(); }
  // Whether the process has ended or is ending: each of its threads gone, a
  // zombie or in the kernel's exit. Nothing of the game runs then, though the
  // kernel's teardown of a sanitized build's big address space can take
  // seconds more on a loaded machine before the process is gone.
  bool Ending() {
    if (Ended()) return true;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return true;
    bool ending = true;
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      // Read as the kernel gives it: a thread that goes meanwhile fails the read (ESRCH).
      char text[512];
      ssize_t got = -1;
      int fd = open((tasks + "/" + e->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) got = read(fd, text, sizeof text - 1);
      if (fd >= 0) close(fd);
      std::string stat(text, got > 0 ? size_t(got) : 0);
      size_t name = stat.rfind(')');
      if (name == std::string::npos) continue;  // the thread went meanwhile
      // After the name: state, ppid, pgrp, session, tty, tpgid, then the flags.
      std::istringstream fields(stat.substr(name + 1));
      char state = 0;
      long skip = 0;
      unsigned long flags = 0;
      fields >> state >> skip >> skip >> skip >> skip >> skip >> flags;
      const unsigned long kExiting = 0x4;  // the kernel's PF_EXITING
      if (state != 'Z' && state != 'X' && !(flags & kExiting)) {
        ending = false;
        break;
      }
    }
    closedir(dir);
    return ending;
  }
  int ExitCode() { return std::atoi(dir_.ReadLine("rc").c_str()); }
  std::string Output() { return dir_.ReadLine("out"); }
  // Runs a shell command with DISPLAY set to the game's display.
  int OnDisplay(const std::string& command) {
    int code = -1;
    RunCommand("export DISPLAY=" + display_ + "; " + command + " 2>&1", &code);
    return code;
  }
  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  TempFolder dir_;
  std::string display_;
  long pid_ = 0;
};

// Polls `done` every 50 ms for at most `ms`.
template <typename F>
bool WaitFor(int ms, F done) {
  for (int waited = 0; waited < ms; waited += 50, GameOnDisplay::Pause(50))
    if (done()) return true;
  return done();
}

// Empty when the game's process begins its end within `ms` (see Ending) and is
// gone within a minute more; else what it did instead.
inline std::string EndsWithin(GameOnDisplay& game, int ms) {
  if (!WaitFor(ms, [&] { return game.Ending(); }))
    return "still running " + std::to_string(ms) + " ms on\n" + game.Output();
  if (!WaitFor(60000, [&] { return game.Ended(); })) return "ending but not gone a minute on\n" + game.Output();
  return "";
}
