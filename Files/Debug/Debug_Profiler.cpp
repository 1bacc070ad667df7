/*
 * Times nested scopes and builds a call tree from them, held as an array of nodes linked by index.
 * Push finds or adds a child of the current node, and Pop adds the elapsed time to it, on a clock
 * that leaves out the time spent inside Push. BeginFrame starts a frame and EndFrame closes its
 * totals; Init must come first, as Push and Pop do nothing without it. The tree goes out as a
 * merged text table through DumpToFile, or as binary per-frame records through WriteSamples.
 */
#include "Files/Debug/Debug_Profiler.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Path.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Platform/MemoryManager.h"

CProfiler g_Profiler;
int64_t Profiler_LastFrameOverhead = 0;

namespace {

constexpr int32_t NODE_ROOM_START = 128;
constexpr int32_t STACK_STEP = 10;
constexpr int32_t SAMPLE_ROOM_START = 32768;

// Indexed by scope id, so the order must match the PROF_ ids: a name moved here would label the
// wrong row of the dump.
const char* const kEngineScopeNames[PROF_ENGINE_SCOPE_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

const char* const kPlatformNames[16] = {"Win32",   "MacOSX",       "PSP",  "iOS",   "Android",        "Symbian",
                                        "Linux",   "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS",
                                        "PSVita",  "BB10",         "PS4",  "XboxOne"};

inline int64_t Now() { return int64_t(Timing_Time()); }
// A key holds the category in its top 4 bits and the id in the low 28: engine scope 21 is 6 << 28
// | 21 = 0x60000015, which splits back into 6 and 21.
inline uint32_t CategoryOf(uint32_t key) { return key >> 28; }
inline uint32_t IdOf(uint32_t key) { return key & 0x0FFFFFFFu; }

void WriteLine(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILE* f, const char* format, ...) {
  char line[1023];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::fputs(line, f);
  std::fputc('\n', f);
}

inline float Ms(uint64_t us) { return float(double(us) / 1000.0); }

// An average over nothing (no frame counted, a scope never closed) is 0.
inline double Per(float amount, float count) { return count > 0.0f ? double(amount / count) : 0.0; }

struct MergedEntry {
  uint32_t key;
  uint64_t calls;
  uint64_t total;
};

}  // namespace

const char* Profiler_EngineScopeName(int32_t id) {
  return id >= 0 && id < PROF_ENGINE_SCOPE_COUNT ? kEngineScopeNames[id] : nullptr;
}

void Profiler_BeginScope(int32_t id) { g_Profiler.Push(PROFILE_ENGINE, uint32_t(id)); }

// A scope still open when the profiler goes inactive isn't popped; its entry stays until
// BeginFrame or Reset empties the stack.
void Profiler_EndScope() {
  if (Profiler_Active) g_Profiler.Pop();
}

ProfilerScope::~ProfilerScope() { Profiler_EndScope(); }

// Returns an index, not a pointer, because growing the array may move it: a node reference held
// across this call would dangle. The room doubles while one entry is still free, so room for 128
// becomes 256 when 127 are in use.
int32_t CProfiler::AddNode(uint32_t key) {
  if (nodeCount >= nodeRoom - 1) {
    int32_t room = nodeRoom ? nodeRoom * 2 : NODE_ROOM_START;
    nodes = static_cast<PROFILER_NODE*>(MEM_REALLOC(nodes, sizeof(PROFILER_NODE) * size_t(room)));
    nodeRoom = room;
  }
  PROFILER_NODE& n = nodes[nodeCount];
  n.key = key;
  n.calls = 0;
  n.total = 0;
  n.firstChild = -1;
  n.nextSibling = -1;
  n.frameTime = 0;
  return nodeCount++;
}

// Node 0 is the root and stands for being outside every scope. The old tree is dropped but its
// memory is kept.
void CProfiler::AddRoot() {
  nodeCount = 0;
  AddNode(0);
  currentNode = 0;
}

void CProfiler::Init(const char* dumpFile, int32_t intervalSeconds) {
  Free();
  dumpToFile = dumpFile ? 1 : 0;
  sampling = dumpFile ? 0 : 1;
  initialised = 1;
  enabled = suspended = inFrame = 0;
  lastDumpTime = 0;
  dumpInterval = intervalSeconds;
  frameCount = 0;
  frameTotal = frameStart = stepStart = stepTotal = elapsedTotal = lastStep = 0;
  overhead = 0;
  stackRoom = STACK_STEP;
  stackCount = 0;
  stack = static_cast<PROFILER_SCOPE*>(MEM_ALLOC(sizeof(PROFILER_SCOPE) * size_t(stackRoom)));
  nodeRoom = NODE_ROOM_START;
  nodes = static_cast<PROFILER_NODE*>(MEM_ALLOC(sizeof(PROFILER_NODE) * size_t(nodeRoom)));
  Profiler_Active = 0;
  AddRoot();
  if (sampling) {
    sampleRoom = SAMPLE_ROOM_START;
    sampleCount = 0;
    samples = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(sampleRoom)));
  }
  if (dumpToFile) {
    // Dump mode enables itself here; sampling waits for SetEnabled(true).
    enabled = 1;
    char full[1024];
    if (std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\')) {
      std::snprintf(full, sizeof(full), "%s", dumpFile);
      Path_MapSeparators(full);  // "sub\\p.txt" names the folder sub, as "sub/p.txt" does
    } else {
      LoadSave_SaveFileName(full, sizeof(full), dumpFile);
    }
    // An empty path becomes null, which DumpToFile and DumpOnExit take as nothing to write.
    path = full[0] ? String_Dup(full) : nullptr;
  }
}

// Looks only among the children of currentNode, so a scope reached from two parents gets two
// nodes. New children go to the end of the sibling list, in the order first seen.
int32_t CProfiler::FindOrAddChild(uint32_t category, uint32_t id) {
  uint32_t key = category << 28 | (id & 0x0FFFFFFFu);
  int32_t last = -1;
  for (int32_t c = nodes[currentNode].firstChild; c >= 0; c = nodes[c].nextSibling) {
    if (nodes[c].key == key) return c;
    last = c;
  }
  int32_t parent = currentNode;
  int32_t added = AddNode(key);
  if (last < 0) nodes[parent].firstChild = added;
  else nodes[last].nextSibling = added;
  return added;
}

void CProfiler::Push(uint32_t category, uint32_t id) {
  if (!initialised) return;
  int64_t t0 = Now();
  currentNode = FindOrAddChild(category, id);
  if (stackCount >= stackRoom) {
    stackRoom += STACK_STEP;
    stack = static_cast<PROFILER_SCOPE*>(MEM_REALLOC(stack, sizeof(PROFILER_SCOPE) * size_t(stackRoom)));
  }
  PROFILER_SCOPE& s = stack[stackCount++];
  s.node = currentNode;
  s.start = 0;
  // The lookup and any growth of the stack count as overhead, which later clock readings in the
  // frame subtract. From overhead 0, a Push running from 1000 to 1003 sets overhead 3 and start
  // 1000. If a nested Push then costs 2, a Pop at 1105 reads 1105 - 5 = 1100 and records 100
  // microseconds, not 102.
  int64_t t1 = Now();
  overhead += t1 - t0;
  s.start = t1 - overhead;
}

void CProfiler::Pop() {
  if (!initialised) return;
  // Read before anything else, so the work of Pop isn't charged to the scope being closed.
  int64_t now = Now() - overhead;
  if (stackCount == 0) {
    currentNode = 0;
    return;
  }
  PROFILER_SCOPE s = stack[--stackCount];
  int64_t elapsed = now - s.start;
  PROFILER_NODE& n = nodes[s.node];
  n.calls += 1;
  n.total += uint64_t(elapsed);
  n.frameTime += uint32_t(elapsed);
  currentNode = stackCount > 0 ? stack[stackCount - 1].node : 0;
}

void CProfiler::BeginFrame() {
  // Switching on takes effect here, at a frame boundary, while switching off acts at once. A
  // frameStart of 0 keeps the idle gap out of elapsedTotal when profiling resumes.
  if (!initialised || !enabled || suspended) {
    Profiler_Active = 0;
    frameStart = 0;
    return;
  }
  Profiler_Active = 1;
  inFrame = 1;
  Profiler_LastFrameOverhead = overhead;
  // The count may restart only because the stack is emptied with it: the start of an open scope
  // was taken against the old overhead.
  overhead = 0;
  stackCount = 0;
  currentNode = 0;
  int64_t now = Now();
  // Measured from start to start, so it includes the time between frames, which frameTotal leaves
  // out.
  if (frameStart != 0) elapsedTotal += now - frameStart;
  frameStart = now;
}

void CProfiler::EndFrame() {
  inFrame = 0;
  if (!Profiler_Active) return;
  frameCount += 1;
  int64_t now = Now();
  int64_t frameTime = now - overhead - frameStart;
  frameTotal += frameTime;
  if (sampling && samples) {
    // Three header values plus three per node is the most one frame takes: 5 nodes need 18
    // entries. A tree with only its root writes just the header, and the node count of 1 tells the
    // reader that no node records follow.
    int64_t need = int64_t(sampleCount) + 3 * int64_t(nodeCount) + 3;
    if (need > sampleRoom) {
      int64_t room = sampleRoom;
      while (room < need) room *= 2;
      samples = static_cast<int32_t*>(MEM_REALLOC(samples, sizeof(int32_t) * size_t(room)));
      sampleRoom = int32_t(room);
    }
    samples[sampleCount++] = int32_t(uint32_t(uint64_t(frameTime)));
    samples[sampleCount++] = int32_t(uint32_t(uint64_t(lastStep)));
    samples[sampleCount++] = nodeCount;
    if (nodeCount > 1) {
      for (int32_t k = 0; k < nodeCount; ++k) {
        PROFILER_NODE& n = nodes[k];
        samples[sampleCount++] = int32_t(CategoryOf(n.key) * 100000u + IdOf(n.key));
        samples[sampleCount++] = int32_t(n.frameTime);
        n.frameTime = 0;
        // Sibling in the high half, child in the low half. A link of -1 becomes 0xFFFF, so first
        // child 1 with no sibling gives 0xFFFF0001.
        samples[sampleCount++] = int32_t((uint32_t(n.nextSibling) & 0xFFFFu) << 16 | (uint32_t(n.firstChild) & 0xFFFFu));
      }
    }
  }
  if (dumpToFile && dumpInterval > 0) {
    // The first profiled frame only starts the interval, it doesn't dump.
    if (lastDumpTime == 0) lastDumpTime = now;
    if (now - lastDumpTime > int64_t(dumpInterval) * 1000000) {
      DumpToFile();
      lastDumpTime = now;
    }
  }
}

void CProfiler::BeginStep() {
  stepStart = Now() - overhead;
  lastStep = 0;
  Push(PROFILE_ENGINE, PROF_DoAStep);
}

void CProfiler::EndStep() {
  Pop();
  int64_t duration = Now() - overhead - stepStart;
  stepTotal += duration;
  lastStep = duration;
}

void CProfiler::SetSuspended(bool flag) {
  suspended = flag ? 1 : 0;
  if (flag) Profiler_Active = 0;
}

void CProfiler::SetEnabled(bool flag) {
  enabled = flag ? 1 : 0;
  if (!flag) Profiler_Active = 0;
}

void CProfiler::Reset() {
  frameCount = 0;
  frameTotal = stepTotal = elapsedTotal = 0;
  stackCount = 0;
  if (nodes) AddRoot();
}

void CProfiler::WriteSamples(IBuffer* b) {
  // Inside a frame, or with none counted, the reply is a single 0 and the counters stay for a
  // later request.
  if (inFrame || frameCount == 0) {
    Debug_WriteI32(b, 0);
    return;
  }
  Debug_WriteI32(b, frameCount);
  Debug_WriteF32(b, Ms(uint64_t(frameTotal)));
  Debug_WriteF32(b, Ms(uint64_t(stepTotal)));
  Debug_WriteF32(b, Ms(uint64_t(elapsedTotal)));
  Debug_WriteI32(b, nodeCount);
  if (nodeCount > 1) {
    for (int32_t k = 0; k < nodeCount; ++k) {
      const PROFILER_NODE& n = nodes[k];
      Debug_WriteU32(b, CategoryOf(n.key) * 100000u + IdOf(n.key));
      Debug_WriteU32(b, uint32_t(n.calls));
      Debug_WriteU32(b, uint32_t(n.total));
      Debug_WriteI32(b, n.firstChild);
      Debug_WriteI32(b, n.nextSibling);
    }
  }
  if (sampling && samples) {
    Debug_WriteU32(b, 1);
    for (int32_t k = 0; k < sampleCount; ++k) Debug_WriteU32(b, uint32_t(samples[k]));
    sampleCount = 0;
  } else {
    Debug_WriteU32(b, 0);
  }
  Reset();
}

STARTUP_CODE void CProfiler::DumpOnExit() {
  if (initialised && dumpToFile && path) DumpToFile();
}

// Replaces the whole file and leaves the counters alone, so each dump covers everything since Init
// or the last Reset.
void CProfiler::DumpToFile() {
  if (!path) return;
  // The save folder is made by its first writer, which may be this one.
  File_CreateParentDirectories(path);
  FILE* f = std::fopen(path, "w");
  // Saved at once, because the console output below may change errno.
  int openError = errno;
  DebugConsole->Output("Dumping profile data to %s\n", path);
  if (!f) {
    DebugConsole->Output("...FAILED to open file\n");
    // The developer asked for this file: say why there is none where they look.
    OutputConsole->Output("Cannot write the profile dump %s: %s\n", path, std::strerror(openError));
    return;
  }
  if (!codeNames) {
    // Code made from text (a game stored as text) is named by its own number after the game's entries.
    int32_t count = 0;
    for (CCode* head : {Code_LiveHead(), Code_TextHead()})
      for (CCode* c = head; c; c = c->next)
        if (Code_Id(c) >= count) count = Code_Id(c) + 1;
    codeNameCount = count;
    // The names are copied, so the table outlives the code objects. It is kept until Free, and
    // code with a higher id made after this shows as <?>.
    codeNames = count > 0 ? static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(count))) : nullptr;
    for (CCode* head : {Code_LiveHead(), Code_TextHead()})
      for (CCode* c = head; c; c = c->next) {
        int32_t id = Code_Id(c);
        if (id >= 0 && id < count && !codeNames[id] && c->name) codeNames[id] = String_Dup(c->name);
      }
  }
  // Merge the nodes by key, then largest total first.
  MergedEntry* merged = nodeCount > 1
                            ? static_cast<MergedEntry*>(MEM_ALLOC(sizeof(MergedEntry) * size_t(nodeCount)))
                            : nullptr;
  int32_t mergedCount = 0;
  // Starts at 1 to leave out the root. Nodes of one scope under different parents add up: 3 calls
  // with 200 microseconds and 5 with 300 become 8 calls with 500.
  for (int32_t k = 1; k < nodeCount; ++k) {
    const PROFILER_NODE& n = nodes[k];
    int32_t at = 0;
    while (at < mergedCount && merged[at].key != n.key) ++at;
    if (at == mergedCount) {
      merged[at].key = n.key;
      merged[at].calls = 0;
      merged[at].total = 0;
      ++mergedCount;
    }
    merged[at].calls += n.calls;
    merged[at].total += n.total;
  }
  for (int32_t i = 1; i < mergedCount; ++i) {  // insertion sort: merged lists are short
    MergedEntry e = merged[i];
    int32_t j = i - 1;
    while (j >= 0 && merged[j].total < e.total) {
      merged[j + 1] = merged[j];
      --j;
    }
    merged[j + 1] = e;
  }

  const char* game = Platform_GetGameFilePath();
  int32_t os = int32_t(Platform_GetOSType());
  WriteLine(f, "%s (%s)\n", game ? game : "", os >= 0 && os < 16 ? kPlatformNames[os] : "?");
  float frames = float(frameCount);
  WriteLine(f, "%-30s %d", "Frame Count:", frameCount);
  WriteLine(f, "%-30s %d", "Frame total ms:", int32_t(Ms(uint64_t(frameTotal))));
  WriteLine(f, "%-30s %.2f", "Average frame time(ms):", Per(Ms(uint64_t(frameTotal)), frames));
  WriteLine(f, "%-30s %.2f", "Average step time(ms):", Per(Ms(uint64_t(stepTotal)), frames));
  WriteLine(f, "%s", "");
  WriteLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (int32_t k = 0; k < mergedCount; ++k) {
    const MergedEntry& e = merged[k];
    uint32_t category = CategoryOf(e.key), id = IdOf(e.key);
    char name[256];
    const char* text = "<?>";
    if (category == PROFILE_ENGINE) {
      const char* scope = Profiler_EngineScopeName(int32_t(id));
      if (scope) {
        std::snprintf(name, sizeof(name), "[%s]", scope);
        text = name;
      }
    } else if (category == PROFILE_CODE) {
      if (int64_t(id) < codeNameCount && codeNames[id]) text = codeNames[id];
    } else if (category == PROFILE_BUILTIN) {
      const char* fn = Function_GetName(int32_t(id));
      if (fn) text = fn;
    }
    float ms = Ms(e.total);
    // With 6000 microseconds, 4 calls and 2 frames this prints 3.000 per frame, 1.500 per call and
    // 2.000 calls per frame.
    WriteLine(f, "%-50s %-12.3f %-12.3f %.3f", text, Per(ms, frames), Per(ms, float(e.calls)),
              Per(float(e.calls), frames));
  }
  std::fclose(f);
  MEM_FREE(merged);
}

STARTUP_CODE void CProfiler::Free() {
  if (!initialised) return;
  initialised = 0;
  enabled = 0;
  Profiler_Active = 0;
  MEM_FREE(stack);
  stack = nullptr;
  stackCount = stackRoom = 0;
  MEM_FREE(nodes);
  nodes = nullptr;
  nodeCount = nodeRoom = 0;
  MEM_FREE(samples);
  samples = nullptr;
  sampleCount = sampleRoom = 0;
  for (int32_t k = 0; k < codeNameCount; ++k) MEM_FREE(codeNames[k]);
  MEM_FREE(codeNames);
  codeNames = nullptr;
  codeNameCount = 0;
  MEM_FREE(path);
  path = nullptr;
}
