// The frame profiler: a call tree of named scopes (engine steps, code objects,
// built-in calls) with call counts and microseconds, per-frame totals, and two
// outputs: a text dump file ("-profiledump") or samples for the debugger.
// Main thread only (the debugger thread uses it only while the main thread is
// blocked with the profiler suspended).
#pragma once
#include <cstdint>

// Profiler_Active and the two code scope categories.
#include "Files/Code/Code_Services.h"
// The engine scopes and their guard.
#include "Files/Base/ProfileScope.h"

class IBuffer;

struct PROFILER_NODE {
  uint32_t key;        // category << 28 | id
  uint64_t calls;
  uint64_t total;      // microseconds, children included
  int32_t firstChild;  // -1: none
  int32_t nextSibling; // -1: none
  uint32_t frameTime;  // microseconds in this frame, emptied per sample
};

struct PROFILER_SCOPE {
  int32_t node;
  int64_t start;  // profiler clock
};

// Scope categories (built-ins and code: Code_Services.h).
constexpr uint32_t PROFILE_ENGINE = 6;   // id: engine scope below

const char* Profiler_EngineScopeName(int32_t id);  // null above 26

class CProfiler {
 public:
  // Set-up: a file name dumps to that file every interval seconds and at the
  // end; null collects per-frame samples for the debugger.
  void Init(const char* dumpFile, int32_t intervalSeconds);
  void Push(uint32_t category, uint32_t id);
  void Pop();
  void BeginFrame();
  void EndFrame();
  void BeginStep();
  void EndStep();
  void SetSuspended(bool flag);
  void SetEnabled(bool flag);
  // The profile block of the debugger's status reply; resets the counters.
  void WriteSamples(IBuffer* buffer);
  void Reset();
  void DumpOnExit();
  void DumpToFile();
  void Free();

  int64_t overhead = 0;
  PROFILER_SCOPE* stack = nullptr;
  int32_t stackCount = 0, stackRoom = 0;
  PROFILER_NODE* nodes = nullptr;
  int32_t nodeCount = 0, nodeRoom = 0;
  uint8_t initialised = 0, enabled = 0, suspended = 0, inFrame = 0, sampling = 0, dumpToFile = 0;
  char* path = nullptr;
  int64_t lastDumpTime = 0;
  char** codeNames = nullptr;
  int32_t codeNameCount = 0;
  int32_t dumpInterval = 0;
  int32_t frameCount = 0;
  int64_t frameStart = 0, frameTotal = 0, elapsedTotal = 0;
  int64_t stepStart = 0, stepTotal = 0, lastStep = 0;
  int32_t currentNode = 0;
  int32_t* samples = nullptr;
  int32_t sampleCount = 0, sampleRoom = 0;

 private:
  int32_t FindOrAddChild(uint32_t category, uint32_t id);
  int32_t AddNode(uint32_t key);
  void AddRoot();
};

extern CProfiler g_Profiler;
extern int64_t Profiler_LastFrameOverhead;    // read by the frame loop
