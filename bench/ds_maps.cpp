// ds_maps: what maps cost.
//
//   ds_maps [-runs R] [-objects N] [-maps M]   (defaults: R = 5, N = 20000, M = 1000000)
//
// 1. json_decode of "[{},{},...]" (N empty objects, so N + 1 maps and a list)
//    through the built-in: CPU seconds of the decode and of destroying the
//    result (best of R; and the first decode alone, which meets a heap that
//    has not grown yet, as a game's first decode does), the tracked
//    allocator's bytes held above decoding "[]", and the peak resident set of
//    a process that decodes the text above one that decodes "[]" (each a
//    child forked from this process before it decodes anything, so both
//    start from the same pages and are measured the same way).
// 2. ds_map_create + ds_map_destroy, M times through the built-ins, against
//    Lua 5.4 (`lua5.4`) making and dropping a table M times (`local t = {}` in a
//    numeric for, as Lua is written), both timed by CPU seconds in this run,
//    best of R, with their ratio.
// Pin it to one CPU: `taskset -c 5 build/release/ds_maps`.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Files/Function/Function_DS.h"
#include "Files/Function/Function_Json.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/DS_Common.h"
#include "Platform/MemoryManager.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string EmptyObjects(int32_t n) {
  std::string text = "[";
  for (int32_t i = 0; i < n; ++i) text += i ? ",{}" : "{}";
  return text + "]";
}

ScriptValue Text(const std::string& s) {
  ScriptValue v;
  Value_SetString(&v, s.c_str());
  return v;
}

ScriptValue Real(double d) {
  ScriptValue v;
  Value_SetReal(&v, d);
  return v;
}

double Decode(const std::string& text) {
  ScriptValue arg = Text(text), result = Real(0);
  F_JsonDecode(&result, nullptr, nullptr, 1, &arg);
  Value_Free(&arg);
  return result.real;
}

void Destroy(double id) {
  ScriptValue arg = Real(id), result = Real(0);
  F_DsMapDestroy(&result, nullptr, nullptr, 1, &arg);
}

// Peak resident KiB of a child that decodes the text and holds the result.
long PeakOfDecode(const std::string& text) {
  pid_t pid = fork();
  if (pid == 0) {
    Decode(text);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  return usage.ru_maxrss;
}

double LuaTables(int64_t count) {
  char script[512];
  std::snprintf(script, sizeof script,
                "local t0 = os.clock() "
                "for i = 1, %lld do local t = {} end "
                "io.write(string.format('%%.6f', os.clock() - t0))",
                static_cast<long long>(count));
  std::string command = "lua5.4 -e \"" + std::string(script) + "\"";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  double seconds = -1;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
  pclose(p);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t runs = 5, objects = 20000;
  int64_t maps = 1000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "-runs")) runs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "-objects")) objects = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "-maps")) maps = std::atoll(argv[i + 1]);
  }
  CRC32_InitTable();
  const std::string text = EmptyObjects(objects);
  // First, while this process holds little: each child's peak starts from it.
  long peakSmall = PeakOfDecode("[]"), peakBig = PeakOfDecode(text);

  double bestDecode = 1e9, bestDestroy = 1e9, firstDecode = 0;
  long heldBytes = 0;
  for (int32_t r = 0; r < runs; ++r) {
    int32_t before = MemoryManager::BytesInUse();
    double small = Decode("[]");
    int32_t baseline = MemoryManager::BytesInUse() - before;
    double t0 = CpuSeconds();
    double big = Decode(text);
    double t1 = CpuSeconds();
    heldBytes = long(MemoryManager::BytesInUse() - before) - baseline;
    Destroy(big);
    double t2 = CpuSeconds();
    Destroy(small);
    if (big < 0) {
      std::fprintf(stderr, "json_decode failed\n");
      return 1;
    }
    if (r == 0) firstDecode = t1 - t0;
    if (t1 - t0 < bestDecode) bestDecode = t1 - t0;
    if (t2 - t1 < bestDestroy) bestDestroy = t2 - t1;
  }
  std::printf("json_decode of %d empty objects (%zu bytes of text), best of %d:\n", objects, text.size(), runs);
  std::printf("  decode %.4f s (first %.4f s), destroy %.4f s\n", bestDecode, firstDecode, bestDestroy);
  std::printf("  tracked bytes above \"[]\": %.2f MiB; peak resident above \"[]\": %.2f MiB\n",
              double(heldBytes) / 1048576.0, double(peakBig - peakSmall) / 1024.0);

  double bestMaps = 1e9, bestLua = 1e9;
  for (int32_t r = 0; r < runs; ++r) {
    ScriptValue result = Real(0);
    double t0 = CpuSeconds();
    for (int64_t i = 0; i < maps; ++i) {
      F_DsMapCreate(&result, nullptr, nullptr, 0, nullptr);
      ScriptValue id = result;
      F_DsMapDestroy(&result, nullptr, nullptr, 1, &id);
    }
    double t = CpuSeconds() - t0;
    if (t < bestMaps) bestMaps = t;
    double lua = LuaTables(maps);
    if (lua >= 0 && lua < bestLua) bestLua = lua;
  }
  std::printf("ds_map_create + ds_map_destroy x %lld: %.4f s; Lua 5.4 table made and dropped: %.4f s;"
              " ratio %.2f\n",
              static_cast<long long>(maps), bestMaps, bestLua, bestLua > 0 && bestLua < 1e9 ? bestMaps / bestLua : -1.0);
  return 0;
}
