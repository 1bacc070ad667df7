#include "Host/Host_Zenity.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host/Host_Signal.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxArgs = 48;
constexpr int32_t kMaxOutput = 64 * 1024;  // a path or a line of text; more is cut

struct Running {
  bool used;
  HostDialogForm form;
  int32_t step;  // a login asks for the user name, then for the password
  pid_t pid;
  int fd;
  char* out;  // what the process wrote so far
  int32_t length, capacity;
  char* title;  // a login's, for its second step
  char* user;   // a login's user name once its first step is answered
};

Running g_running[ZENITY_MAX_OPEN];
// A fixed buffer: the choice lives for the process and is no allocation.
char g_programPath[4096];
const char* g_program = nullptr;
bool g_searched = false;
bool g_named = false;  // set by Zenity_SetProgram, not found by the search

char* Dup(const char* a, const char* b = "") {
  size_t na = std::strlen(a), nb = std::strlen(b);
  char* p = static_cast<char*>(MEM_ALLOC_RAW(na + nb + 1));
  std::memcpy(p, a, na);
  std::memcpy(p + na, b, nb + 1);
  return p;
}

// A carriage return on its own breaks a line in the engine's texts.
char* WithNewlines(const char* prefix, const char* text) {
  char* p = Dup(prefix, text ? text : "");
  for (char* c = p; *c; ++c)
    if (*c == '\r' && c[1] != '\n') *c = '\n';
  return p;
}

// The entry dialog's label takes '_' as the mark of a mnemonic and shows it
// only when doubled, so each one is doubled: the prompt shows as written.
char* EntryLabel(const char* text) {
  char* p = WithNewlines("--text=", text);
  size_t n = std::strlen(p), marks = 0;
  for (size_t i = 0; i < n; ++i) marks += p[i] == '_';
  if (marks == 0) return p;
  char* out = static_cast<char*>(MEM_ALLOC_RAW(n + marks + 1));
  char* o = out;
  for (const char* c = p; *c; ++c) {
    if (*c == '_') *o++ = '_';
    *o++ = *c;
  }
  *o = '\0';
  MEM_FREE(p);
  return out;
}

void SetProgram(const char* path) {
  HostDialog_CopyText(g_programPath, sizeof g_programPath, path);
  g_program = g_programPath;
}

void Search() {
  g_searched = true;
  const char* path = std::getenv("PATH");
  if (!path) return;
  const char* p = path;
  while (*p) {
    const char* end = std::strchr(p, ':');
    size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n > 0 && n < 4000) {
      char candidate[4096];
      std::snprintf(candidate, sizeof candidate, "%.*s/zenity", int(n), p);
      struct stat st;
      if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && access(candidate, X_OK) == 0) {
        SetProgram(candidate);
        return;
      }
    }
    if (!end) break;
    p = end + 1;
  }
}

struct ArgList {
  char* items[kMaxArgs + 1];
  int32_t count;
  void Add(char* a) {
    if (count < kMaxArgs) items[count++] = a;
    else MEM_FREE(a);
    items[count] = nullptr;
  }
  void Free() {
    for (int32_t i = 0; i < count; ++i) MEM_FREE(items[i]);
    count = 0;
  }
};

// "Images|*.png;*.jpg|All|*.*" becomes one --file-filter per pair.
void AddFilters(ArgList& args, const char* filter) {
  if (!filter) return;
  const char* p = filter;
  while (*p) {
    const char* bar = std::strchr(p, '|');
    if (!bar) break;
    const char* patterns = bar + 1;
    const char* next = std::strchr(patterns, '|');
    size_t nn = size_t(bar - p), np = next ? size_t(next - patterns) : std::strlen(patterns);
    char* a = static_cast<char*>(MEM_ALLOC_RAW(nn + np + 20));
    int32_t k = std::sprintf(a, "--file-filter=%.*s |", int(nn), p);
    const char* q = patterns;
    while (q < patterns + np) {
      const char* semi = static_cast<const char*>(std::memchr(q, ';', size_t(patterns + np - q)));
      const char* e = semi ? semi : patterns + np;
      if (e > q) k += std::sprintf(a + k, " %.*s", int(e - q), q);
      q = e + 1;
    }
    args.Add(a);
    if (!next) break;
    p = next + 1;
  }
}

void BuildArgs(const HostDialogRequest& r, int32_t step, ArgList& args) {
  args.count = 0;
  args.items[0] = nullptr;
  args.Add(Dup(Zenity_Program() ? Zenity_Program() : "zenity"));
  switch (r.form) {
    case HOST_FORM_INPUT:
      args.Add(Dup("--entry"));
      args.Add(EntryLabel(r.text));
      args.Add(Dup("--entry-text=", r.defaultText ? r.defaultText : ""));
      break;
    case HOST_FORM_QUESTION:
      args.Add(Dup("--question"));
      args.Add(Dup("--no-markup"));
      args.Add(WithNewlines("--text=", r.text));
      args.Add(Dup("--ok-label=Yes"));
      args.Add(Dup("--cancel-label=No"));
      break;
    case HOST_FORM_MESSAGE:
      args.Add(Dup("--info"));
      args.Add(Dup("--no-markup"));
      args.Add(WithNewlines("--text=", r.text));
      break;
    case HOST_FORM_LOGIN:
      // Two entries in turn: only an entry shows a default text, and only on
      // its command line, where every user can read it, so the password's
      // default is never given.
      args.Add(Dup("--entry"));
      if (step == 0) {
        args.Add(Dup("--text=Username"));
        args.Add(Dup("--entry-text=", r.defaultText ? r.defaultText : ""));
      } else {
        args.Add(Dup("--text=Password"));
        args.Add(Dup("--hide-text"));
      }
      break;
    case HOST_FORM_OPEN_FILE:
    case HOST_FORM_SAVE_FILE: {
      args.Add(Dup("--file-selection"));
      if (r.form == HOST_FORM_SAVE_FILE) {
        args.Add(Dup("--save"));
        args.Add(Dup("--confirm-overwrite"));
      }
      const char* folder = r.folder && r.folder[0] ? r.folder : nullptr;
      const char* name = r.defaultText && r.defaultText[0] ? r.defaultText : nullptr;
      if (folder || name) {
        size_t n = (folder ? std::strlen(folder) : 0) + (name ? std::strlen(name) : 0) + 16;
        char* a = static_cast<char*>(MEM_ALLOC_RAW(n));
        bool slash = folder && folder[std::strlen(folder) - 1] != '/';
        std::snprintf(a, n, "--filename=%s%s%s", folder ? folder : "", slash ? "/" : "", name ? name : "");
        args.Add(a);
      }
      AddFilters(args, r.filter);
      break;
    }
  }
  const char* title = r.title;
  if (r.form == HOST_FORM_LOGIN && !title) title = "Login";
  if (title) args.Add(Dup("--title=", title));
}

void ForgetOutput(Running& run) {
  if (run.fd >= 0) close(run.fd);
  run.fd = -1;
  if (run.out) {
    HostDialog_Wipe(run.out, size_t(run.capacity));
    MEM_FREE(run.out);
  }
  run.out = nullptr;
  run.length = run.capacity = 0;
}

void Release(Running& run) {
  if (run.used) HostDialog_WindowClosed();
  ForgetOutput(run);
  if (run.title) MEM_FREE(run.title);
  if (run.user) {
    HostDialog_Wipe(run.user, std::strlen(run.user));
    MEM_FREE(run.user);
  }
  run = Running{};
  run.fd = -1;
}

// Starts a step of the dialog, its output on a pipe: false when it cannot.
// The child is tied to the game first, so it goes with the game however the
// game ends.
bool Start(Running& run, const HostDialogRequest& request) {
  const char* program = Zenity_Program();
  if (!program) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  ArgList args;
  BuildArgs(request, run.step, args);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Async-signal-safe calls only until exec: the game has other threads.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (!HostSignal_TieChild(parent) || null < 0 || dup2(null, 0) < 0 || dup2(fds[1], 1) < 0 || dup2(null, 2) < 0)
      _exit(127);
    execv(program, args.items);
    _exit(127);
  }
  args.Free();
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  run.pid = pid;
  run.fd = fds[0];
  return true;
}

// Ends a step still up: SIGTERM, then SIGKILL after a short grace for one
// that ignores it; reaped, so no zombie stays.
void End(Running& run) {
  if (run.pid <= 0) return;
  kill(run.pid, SIGTERM);
  int status;
  for (int waited = 0; waited < 1000; waited += 10) {
    pid_t done = waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid || (done < 0 && errno != EINTR)) {
      run.pid = 0;
      return;
    }
    timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  kill(run.pid, SIGKILL);
  while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.pid = 0;
}

// Reads what is there; false once the pipe is at its end.
bool Drain(Running& run) {
  for (;;) {
    if (run.length + 1024 + 1 > run.capacity && run.capacity < kMaxOutput) {
      int32_t cap = run.capacity ? run.capacity * 2 : 4096;
      if (cap > kMaxOutput) cap = kMaxOutput;
      char* grown = static_cast<char*>(MEM_ALLOC_RAW(cap));
      if (run.out) {
        std::memcpy(grown, run.out, size_t(run.length));
        HostDialog_Wipe(run.out, size_t(run.capacity));
        MEM_FREE(run.out);
      }
      run.out = grown;
      run.capacity = cap;
    }
    char sink[1024];
    char* dst = run.out + run.length;
    size_t room = size_t(run.capacity - 1 - run.length);
    if (room == 0) {
      dst = sink;
      room = sizeof sink;
    }
    ssize_t n = read(run.fd, dst, room);
    if (n > 0) {
      if (dst != sink) run.length += int32_t(n);
      else HostDialog_Wipe(sink, sizeof sink);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return !(errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

}  // namespace

const char* Zenity_Program() {
  if (!g_searched) Search();
  return g_program;
}

void Zenity_ForgetSearch() {
  if (!g_named) Zenity_SetProgram(nullptr);
}

void Zenity_SetProgram(const char* path) {
  g_program = nullptr;
  g_searched = path != nullptr;
  g_named = path != nullptr;
  if (path) SetProgram(path);
}

int32_t Zenity_BuildArguments(const HostDialogRequest& request, ZenityArgFn fn, void* user, int32_t step) {
  ArgList args;
  BuildArgs(request, step, args);
  for (int32_t i = 0; i < args.count; ++i) fn(args.items[i], user);
  int32_t n = args.count;
  args.Free();
  return n;
}

int32_t Zenity_Open(const HostDialogRequest& request) {
  if (!Zenity_Program()) return -1;
  int32_t slot = -1;
  for (int32_t i = 0; i < ZENITY_MAX_OPEN; ++i)
    if (!g_running[i].used) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  Running& run = g_running[slot];
  run = Running{};
  run.fd = -1;
  run.form = request.form;
  if (!Start(run, request)) return -1;
  run.used = true;
  HostDialog_WindowOpened();
  if (request.form == HOST_FORM_LOGIN) run.title = Dup(request.title ? request.title : "Login");
  return slot;
}

int32_t Zenity_Poll(int32_t ticket, HostDialogAnswer* answer) {
  if (ticket < 0 || ticket >= ZENITY_MAX_OPEN || !g_running[ticket].used) return HOST_DIALOG_CANCEL;
  Running& run = g_running[ticket];
  bool open = Drain(run);
  int status = 0;
  pid_t done = waitpid(run.pid, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return HOST_DIALOG_PENDING;
  run.pid = 0;
  if (open) Drain(run);  // the process is gone; take what it left in the pipe
  bool ok = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok) {
    if (!run.out) {
      run.out = static_cast<char*>(MEM_ALLOC_RAW(1));
      run.capacity = 1;
    }
    run.out[run.length] = '\0';
    // One line of output: the text or the path.
    char* nl = std::strchr(run.out, '\n');
    if (nl) *nl = '\0';
    if (run.form == HOST_FORM_LOGIN && run.step == 0) {
      run.user = Dup(run.out);
      ForgetOutput(run);
      run.step = 1;
      HostDialogRequest next = {HOST_FORM_LOGIN, run.title, nullptr, nullptr, nullptr, nullptr, nullptr};
      if (Start(run, next)) return HOST_DIALOG_PENDING;
      ok = false;
    }
  }
  if (ok && answer) {
    if (run.form == HOST_FORM_LOGIN) {
      HostDialog_CopyText(answer->text, answer->textCapacity, run.user);
      HostDialog_CopyText(answer->password, answer->passwordCapacity, run.out);
    } else if (run.form != HOST_FORM_QUESTION && run.form != HOST_FORM_MESSAGE) {
      HostDialog_CopyText(answer->text, answer->textCapacity, run.out);
      HostDialog_CopyText(answer->password, answer->passwordCapacity, nullptr);
    }
  }
  Release(run);
  return ok ? HOST_DIALOG_OK : HOST_DIALOG_CANCEL;
}

void Zenity_Close(int32_t ticket) {
  if (ticket < 0 || ticket >= ZENITY_MAX_OPEN || !g_running[ticket].used) return;
  End(g_running[ticket]);
  Release(g_running[ticket]);
}
