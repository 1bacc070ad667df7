// gamefuzz: builds a seed's random game, runs it through the runner on both
// executors and judges the runs; a campaign of new seeds for a time, the
// minimiser of a failing seed, and the replay of a list of seeds.
//   gamefuzz show SEED [KEEP]                       the game's listing
//   gamefuzz run SEED [KEEP] [--out DIR]            one game; exit 1 when it fails
//   gamefuzz campaign SECONDS FIRST STRIDE ARTDIR   seeds FIRST, FIRST+STRIDE, ...
//   gamefuzz minimise SEED [KEEP] [--out DIR]       drops operations while the failure stays
//   gamefuzz lcl CODE                               a snippet on both executors
//   gamefuzz list FILE...                           every seed of the files must pass
// KEEP is a list of operation numbers ("3,17,22") or "all". The runner is the
// one beside this program unless GAMEFUZZ_RUNNER names another.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "Tools/GameFuzz/GameFuzz.h"

namespace {

using GameFuzz::SPlan;

std::string g_runner;
int32_t g_timeout = 180;  // seconds for one run; a sanitized game under load takes a few

struct SRun {
  bool timedOut = false;
  int32_t signal = 0;
  int32_t exitCode = -1;
  std::string output, errors;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

void RemoveTree(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "gamefuzz: could not remove %s\n", path.c_str());
}

std::string MakeTemp() {
  const char* base = getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/gamefuzz.XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

// One run of the runner on its own folders: the game's save folder is fresh.
SRun RunRunner(const std::string& folder, bool interpreter, int32_t maxFrames) {
  SRun r;
  std::string tag = interpreter ? "interp" : "vm";
  // The same folder name on both executors: the game may print its paths.
  std::string data = folder + "/data";
  mkdir(data.c_str(), 0755);
  std::string out = folder + "/" + tag + ".out", err = folder + "/" + tag + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("TOLVA_MAX_FRAMES", std::to_string(maxFrames).c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", data.c_str(), 1);
    // The GL driver keeps its blocks to the end of the process; leaks of the
    // engine's own blocks are the tracked allocator's to report.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (chdir(folder.c_str()) != 0) _exit(120);
    std::string game = folder + "/game.dat";
    std::vector<const char*> argv = {g_runner.c_str(), "-game", game.c_str(), "-output", out.c_str()};
    if (interpreter) argv.push_back("-oldexec");
    argv.push_back(nullptr);
    execv(g_runner.c_str(), const_cast<char* const*>(argv.data()));
    _exit(121);
  }
  time_t deadline = time(nullptr) + g_timeout;
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (time(nullptr) > deadline) {
      r.timedOut = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(20000);
  }
  if (!r.timedOut) {
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  }
  if (rename(data.c_str(), (folder + "/data-" + tag).c_str()) != 0) fprintf(stderr, "gamefuzz: could not keep %s\n", data.c_str());
  r.output = ReadAll(out);
  r.errors = ReadAll(err);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// An error report: README lets each executor follow its own rule after a
// script's error (the virtual machine ends the game, the interpreter goes on,
// each with its own message and variable dump), so the outputs are compared
// up to the first report, which both must reach at the same line.
bool StartsReport(const std::string& line) { return line.rfind("ERROR!!! ::", 0) == 0; }

struct SVerdict {
  std::string kind;    // empty: passed
  std::string detail;  // what the judge saw
};

std::string CrashKind(const SRun& r) {
  if (r.timedOut) return "hang";
  size_t a = r.errors.find("ERROR: AddressSanitizer: ");
  if (a != std::string::npos) {
    std::string rest = r.errors.substr(a + 25);
    // The kind and the first frame: the minimiser keeps to this one fault.
    std::string kind = "asan-" + rest.substr(0, rest.find_first_of(" \n"));
    size_t f = r.errors.find("#0 0x", a), in = f == std::string::npos ? f : r.errors.find(" in ", f);
    if (in != std::string::npos) kind += "@" + r.errors.substr(in + 4, r.errors.find_first_of("( \n", in + 4) - in - 4);
    // ... and the first frame of the room and run code: where in the game it came.
    size_t end = r.errors.find("\n\n", a);
    std::string stack = r.errors.substr(a, end == std::string::npos ? std::string::npos : end - a);
    std::istringstream lines(stack);
    std::string l;
    while (std::getline(lines, l)) {
      size_t fn = l.find(" in ");
      if (fn != std::string::npos && (l.find("/Files/Room/") != std::string::npos || l.find("/Files/Run") != std::string::npos)) {
        kind += "<" + l.substr(fn + 4, l.find_first_of("( ", fn + 4) - fn - 4);
        break;
      }
    }
    return kind;
  }
  if (r.errors.find("ERROR: LeakSanitizer") != std::string::npos) return "leak";
  if (r.errors.find("runtime error:") != std::string::npos) return "ubsan";
  if (r.signal) return "signal-" + std::to_string(r.signal);
  // A script's error ends the game on the virtual machine with its report and
  // a non-zero status, as README says; any other non-zero status fails.
  if (r.exitCode != 0 && r.output.find("ERROR!!! ::") == std::string::npos) return "exit-" + std::to_string(r.exitCode);
  return "";
}

std::string Excerpt(const std::string& errors) {
  size_t a = errors.find("ERROR: ");
  if (a == std::string::npos) a = errors.find("runtime error:");
  if (a == std::string::npos) a = errors.size() > 1500 ? errors.size() - 1500 : 0;
  return errors.substr(a, 1500);
}

SVerdict Judge(const SRun& vm, const SRun& interp) {
  SVerdict v;
  const SRun* runs[2] = {&vm, &interp};
  const char* names[2] = {"vm", "interp"};
  for (int i = 0; i < 2; ++i) {
    std::string k = CrashKind(*runs[i]);
    if (!k.empty()) {
      v.kind = k;
      v.detail = std::string(names[i]) + ": " + k + "\n" + Excerpt(runs[i]->errors);
      return v;
    }
  }
  for (int i = 0; i < 2; ++i) {
    // Each start of the game (the first, each game_restart) is ended once.
    int32_t ends = 0, starts = 0;
    for (const std::string& l : Lines(runs[i]->output)) {
      if (l == "GAMESTART") {
        if (starts > 0 && ends != 1) break;
        ++starts;
        ends = 0;
      }
      size_t p = l.find("INVARIANT ");
      if (p != std::string::npos) {
        std::string rest = l.substr(p + 10);
        v.kind = "invariant-" + rest.substr(0, rest.find(' '));
        v.detail = std::string(names[i]) + ": " + l;
        return v;
      }
      if (l == "GAMEEND") ++ends;
    }
    if (ends != 1) {
      v.kind = "gameend";
      v.detail = std::string(names[i]) + ": Game End ran " + std::to_string(ends) + " times in start " + std::to_string(starts);
      return v;
    }
  }
  std::vector<std::string> a = Lines(vm.output), b = Lines(interp.output);
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    std::string la = i < a.size() ? a[i] : "<end>", lb = i < b.size() ? b[i] : "<end>";
    if (StartsReport(la) && StartsReport(lb)) break;
    if (la != lb) {
      v.kind = "diff";
      // An expression's line names its operation: the minimiser keeps to it.
      if (la.size() > 1 && la[0] == 'E' && la.find(' ') != std::string::npos) v.kind += "@" + la.substr(0, la.find(' '));
      v.detail = "line " + std::to_string(i + 1) + "\n  vm:     " + la + "\n  interp: " + lb;
      return v;
    }
  }
  return v;
}

std::vector<bool> ParseKeep(const std::string& text, size_t ops) {
  if (text.empty() || text == "all") return {};
  std::vector<bool> keep(ops, false);
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ','))
    if (!item.empty() && size_t(atoi(item.c_str())) < ops) keep[size_t(atoi(item.c_str()))] = true;
  return keep;
}

std::string KeepText(const std::vector<bool>& keep) {
  if (keep.empty()) return "all";
  std::string t;
  for (size_t i = 0; i < keep.size(); ++i)
    if (keep[i]) t += (t.empty() ? "" : ",") + std::to_string(i);
  return t.empty() ? "none" : t;
}

struct SGameRun {
  SRun vm, interp;
  SVerdict verdict;
};

// Which executors run: both, or (while minimising a fault one of them shows
// alone) only that one; the other's output is then taken as the same.
enum EExecutors { kBoth, kVMOnly, kInterpreterOnly };
EExecutors g_executors = kBoth;

// Builds and runs the game in `folder` (kept), both executors one after the other.
SGameRun RunGame(const SPlan& plan, const std::vector<bool>& keep, const std::string& folder) {
  SGameRun g;
  EndToEnd::SGame game = GameFuzz::Build(plan, keep);
  WriteBytes(folder + "/game.dat", EndToEnd::Build(game));
  WriteAll(folder + "/game.txt", GameFuzz::Listing(plan, keep));
  int32_t frames = plan.steps + 10;
  if (g_executors != kInterpreterOnly) g.vm = RunRunner(folder, false, frames);
  if (g_executors != kVMOnly) g.interp = RunRunner(folder, true, frames);
  if (g_executors == kVMOnly) g.interp = g.vm;
  if (g_executors == kInterpreterOnly) g.vm = g.interp;
  g.verdict = Judge(g.vm, g.interp);
  WriteAll(folder + "/verdict.txt", g.verdict.kind.empty() ? "pass\n" : g.verdict.kind + "\n" + g.verdict.detail + "\n");
  return g;
}

// A run in a temporary folder, removed afterwards unless `keepIn` names where to copy it.
SVerdict RunTemp(const SPlan& plan, const std::vector<bool>& keep, const std::string& keepIn) {
  std::string folder = MakeTemp();
  SGameRun g = RunGame(plan, keep, folder);
  if (!keepIn.empty()) {
    std::string cmd = "mkdir -p '" + keepIn + "' && cp '" + folder + "'/game.dat '" + folder + "'/game.txt '" + folder +
                      "'/verdict.txt '" + folder + "'/*.out '" + folder + "'/*.err '" + keepIn + "'/ 2>/dev/null";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "gamefuzz: could not keep the run in %s\n", keepIn.c_str());
  }
  RemoveTree(folder);
  return g.verdict;
}

// Drops chunks of operations, halving the chunk, while the failure stays the same kind.
std::vector<bool> Minimise(const SPlan& plan, std::vector<bool> keep, const std::string& kind) {
  if (keep.empty()) keep.assign(plan.ops.size(), true);
  size_t chunk = std::max<size_t>(1, plan.ops.size() / 2);
  for (;;) {
    bool dropped = false;
    std::vector<size_t> kept;
    for (size_t i = 0; i < keep.size(); ++i)
      if (keep[i]) kept.push_back(i);
    for (size_t start = 0; start < kept.size(); start += chunk) {
      std::vector<bool> trial = keep;
      for (size_t j = start; j < std::min(kept.size(), start + chunk); ++j) trial[kept[j]] = false;
      SVerdict v = RunTemp(plan, trial, "");
      fprintf(stderr, "  drop %zu from op %zu: %s\n", std::min(kept.size(), start + chunk) - start, kept[start],
              v.kind.empty() ? "pass" : v.kind.c_str());
      if (v.kind == kind) {
        keep = trial;
        dropped = true;
      }
    }
    if (!dropped) {
      if (chunk == 1) break;
      chunk = std::max<size_t>(1, chunk / 2);
    }
  }
  return keep;
}

int Usage() {
  fprintf(stderr,
          "usage: gamefuzz show SEED [KEEP] | run SEED [KEEP] [--out DIR] | campaign SECONDS FIRST STRIDE ARTDIR |\n"
          "       minimise SEED [KEEP] [--out DIR] | list FILE... | weights\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string self = argv[0];
  const char* r = getenv("GAMEFUZZ_RUNNER");
  g_runner = r && *r ? r : self.substr(0, self.find_last_of('/') + 1) + "runner";
  // The runs start in their own folders.
  if (char* full = realpath(g_runner.c_str(), nullptr)) {
    g_runner = full;
    free(full);
  }
  if (const char* t = getenv("GAMEFUZZ_TIMEOUT")) g_timeout = atoi(t);
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string outDir;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--out") {
      outDir = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      break;
    }
  if (cmd == "lcl" && args.size() == 1) {
    // A snippet run in one Create on both executors: for reading a failure by hand.
    EndToEnd::SGame game;
    int32_t o = game.AddObject("o_snippet", {EndToEnd::Event(EndToEnd::kCreate, 0, args[0] + "\ngame_end();")});
    game.Place(o, 0, 0);
    std::string folder = MakeTemp();
    WriteBytes(folder + "/game.dat", EndToEnd::Build(game));
    SRun vm = RunRunner(folder, false, 5), interp = RunRunner(folder, true, 5);
    printf("vm (exit %d):\n%sinterp (exit %d):\n%s", vm.exitCode, vm.output.c_str(), interp.exitCode, interp.output.c_str());
    RemoveTree(folder);
    return 0;
  }
  if (cmd == "weights") {
    for (const auto& w : GameFuzz::OperationWeights()) printf("%s %d\n", w.first.c_str(), w.second);
    return 0;
  }
  if ((cmd == "show" || cmd == "run" || cmd == "minimise") && !args.empty()) {
    SPlan plan = GameFuzz::Generate(strtoull(args[0].c_str(), nullptr, 10));
    std::vector<bool> keep = ParseKeep(args.size() > 1 ? args[1] : "", plan.ops.size());
    if (cmd == "show") {
      printf("%s", GameFuzz::Listing(plan, keep).c_str());
      return 0;
    }
    SVerdict v = RunTemp(plan, keep, outDir);
    printf("seed %s keep %s: %s\n%s\n", args[0].c_str(), KeepText(keep).c_str(), v.kind.empty() ? "pass" : v.kind.c_str(),
           v.detail.c_str());
    if (cmd == "run" || v.kind.empty()) return v.kind.empty() ? 0 : 1;
    // A crash or a broken invariant is looked for on the executor that showed it.
    if (v.kind.rfind("diff", 0) != 0) g_executors = v.detail.rfind("vm:", 0) == 0 ? kVMOnly : kInterpreterOnly;
    keep = Minimise(plan, keep, v.kind);
    g_executors = kBoth;
    SVerdict last = RunTemp(plan, keep, outDir);
    printf("minimised: seed %s keep %s: %s\n%s\n%s", args[0].c_str(), KeepText(keep).c_str(), last.kind.c_str(),
           last.detail.c_str(), GameFuzz::Listing(plan, keep).c_str());
    return 1;
  }
  if (cmd == "campaign" && args.size() == 4) {
    time_t end = time(nullptr) + atol(args[0].c_str());
    uint64_t seed = strtoull(args[1].c_str(), nullptr, 10), stride = strtoull(args[2].c_str(), nullptr, 10);
    std::string art = args[3];
    int32_t games = 0, failed = 0;
    while (time(nullptr) < end) {
      SPlan plan = GameFuzz::Generate(seed);
      std::string folder = MakeTemp();
      SGameRun g = RunGame(plan, {}, folder);
      ++games;
      printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), g.verdict.kind.empty() ? "pass" : g.verdict.kind.c_str());
      if (!g.verdict.kind.empty()) {
        ++failed;
        std::string dest = art + "/seed-" + std::to_string(seed);
        std::string c = "mkdir -p '" + dest + "' && cp '" + folder + "'/game.dat '" + folder + "'/game.txt '" + folder +
                        "'/verdict.txt '" + folder + "'/*.out '" + folder + "'/*.err '" + dest + "'/ 2>/dev/null";
        if (system(c.c_str()) != 0) fprintf(stderr, "gamefuzz: could not keep %s\n", dest.c_str());
        printf("  %s\n", g.verdict.detail.substr(0, 300).c_str());
      }
      fflush(stdout);
      RemoveTree(folder);
      seed += stride;
    }
    printf("games %d, failed %d\n", games, failed);
    return failed ? 1 : 0;
  }
  if (cmd == "list" && !args.empty()) {
    // Every seed line of the files ("SEED [KEEP] # why"), a few games at a time.
    int32_t jobs = 3;
    if (const char* j = getenv("GAMEFUZZ_JOBS")) jobs = std::max(1, atoi(j));
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& file : args) {
      std::ifstream in(file);
      if (!in) {
        fprintf(stderr, "gamefuzz: cannot read %s\n", file.c_str());
        return 1;
      }
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string seedText, keepText;
        if (!(words >> seedText)) continue;
        words >> keepText;
        entries.push_back({seedText, keepText});
      }
    }
    int32_t failed = 0, running = 0;
    auto reap = [&]() {
      int status = 0;
      if (wait(&status) > 0) {
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
      }
    };
    for (const auto& e : entries) {
      while (running >= jobs) reap();
      fflush(stdout);
      pid_t pid = fork();
      if (pid == 0) {
        SPlan plan = GameFuzz::Generate(strtoull(e.first.c_str(), nullptr, 10));
        std::vector<bool> keep = ParseKeep(e.second, plan.ops.size());
        SVerdict v = RunTemp(plan, keep, "");
        printf("seed %s keep %s: %s\n%s%s", e.first.c_str(), KeepText(keep).c_str(), v.kind.empty() ? "pass" : v.kind.c_str(),
               v.detail.c_str(), v.detail.empty() ? "" : "\n");
        fflush(stdout);
        _exit(v.kind.empty() ? 0 : 1);
      }
      if (pid > 0) ++running;
    }
    while (running > 0) reap();
    printf("gamefuzz: %zu games, %d failed\n", entries.size(), failed);
    return failed || entries.empty() ? 1 : 0;
  }
  return Usage();
}
