// A game run under -debug with a debugger client speaking to it from a thread
// of the game's own process (the frame callback runs there).
#pragma once
#include <cstdint>
#include <string>
#include <thread>

#include "Files/Debug/Debug_Link.h"
#include "support/EndToEnd.h"

namespace EndToEnd {

// Runs the game with the debugger link open under `token`; from frame
// `startFrame` `client` runs on a thread, and its report is the run's one
// note. F holds the link's port, a done flag and the report.
template <class F>
SRunResult RunWithDebugClient(const SGame& g, SRunOptions o, const char* token, void (*client)(F*),
                              int32_t startFrame = 0) {
  o.args = {"-debug", token};
  o.maxFrames = 100000;
  o.onFrame = [client, startFrame](CFrame& frame) {
    static F findings;
    static std::thread* debugger = nullptr;
    if (frame.number < startFrame) return true;
    if (frame.number == startFrame) {
      findings.port = Debug_GetPort();
      if (findings.port <= 0) {
        frame.Note("no debugger port");
        return false;
      }
      debugger = new std::thread(client, &findings);
      return true;
    }
    if (!findings.done) return true;
    debugger->join();
    delete debugger;
    frame.Note(findings.report);
    return false;
  };
  return RunGame(g, o);
}

}  // namespace EndToEnd
