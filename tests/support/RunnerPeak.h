// The peak resident size of the engine-only executable running a game.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

namespace EndToEnd {

// The peak resident KiB of `runner` running the game with no window (sprites
// made from a surface stay empty, their indices as with one) for 30 frames,
// and what it printed; -1 when it did not exit with 0.
inline long PeakOfRunner(const SGame& g, const TempFolder& dir, const std::string& name, std::string* out) {
  std::string game = dir / (name + ".dat"), printed = dir / (name + ".txt");
  if (!AssetWriter::SaveFile(game, Build(g))) return -1;
  std::string command = "unset DISPLAY WAYLAND_DISPLAY; export SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=30"
                        " ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0; exec timeout -s KILL 300 '" +
                        RunnerExecutable() + "' -game '" + game + "' > '" + printed + "' 2>&1";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  bool ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  *out = TempFolder::ReadFile(printed);
  return ok ? usage.ru_maxrss : -1;
}

}  // namespace EndToEnd
