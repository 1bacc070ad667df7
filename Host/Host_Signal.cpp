#include "Host/Host_Signal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Files/Base/Attention.h"

namespace {
std::atomic<int> g_quit{0};
// Sticky for the run: TakeQuit hands the request on once, this stays.
std::atomic<int> g_signalled{0};
std::atomic<const char*> g_modalText{nullptr};
std::atomic<int> g_modal{0};
std::atomic<long> g_boxThread{0};
std::atomic<void (*)()> g_endHook{nullptr};
pid_t g_process = 0;
bool g_installed = false;
std::atomic<bool> g_forkHooks{false};
thread_local bool t_tied = false;
thread_local pid_t t_forkParent = 0;

void WriteAll(const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

// The children of a thread, as the kernel lists them; only
// async-signal-safe calls, as a signal handler reads them too.
int ChildrenOf(long tid, pid_t* out, int max) {
  if (tid <= 0) return 0;
  char path[64] = "/proc/self/task/";
  char digits[24];
  int d = 0;
  for (long t = tid; t > 0 && d < 20; t /= 10) digits[d++] = char('0' + t % 10);
  size_t n = std::strlen(path);
  while (d > 0) path[n++] = digits[--d];
  std::memcpy(path + n, "/children", 10);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[256];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  int count = 0;
  long pid = 0;
  for (ssize_t i = 0; i <= got && count < max; ++i) {
    if (i < got && text[i] >= '0' && text[i] <= '9') {
      pid = pid * 10 + (text[i] - '0');
    } else if (pid > 0) {
      out[count++] = pid_t(pid);
      pid = 0;
    }
  }
  return count;
}

int BoxProcesses(pid_t* out, int max) { return ChildrenOf(g_boxThread.load(), out, max); }

[[noreturn]] void EndModal() {
  // A process forked for the box inherits this handler: only ours speaks.
  if (getpid() == g_process) {
    if (const char* text = g_modalText.load()) {
      WriteAll(text, std::strlen(text));
      WriteAll("\n", 1);
    }
    // A box left behind would outlive the game it belongs to.
    pid_t box[8];
    for (int i = BoxProcesses(box, 8); i-- > 0;) kill(box[i], SIGKILL);
    // _exit skips the teardown: what it would have removed goes now.
    if (void (*hook)() = g_endHook.load()) hook();
  }
  _exit(1);
}

void OnSignal(int) {
  if (g_modal.load() > 0) EndModal();
  g_signalled.store(1);
  g_quit.store(1);
  // A long loop hears it on its next pass.
  Attention_Raise();
}

// Async-signal-safe: also used between fork and exec.
void Act(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void Set(void (*handler)(int)) {
  Act(SIGTERM, handler);
  Act(SIGINT, handler);
}

void DefaultActions() {
  Set(SIG_DFL);
  Act(SIGPIPE, SIG_DFL);
  Act(SIGXFSZ, SIG_DFL);
}

void BeforeFork() {
  if (t_tied) t_forkParent = getpid();
}

// A forked copy of the game is not the game: the game's handlers would make
// it ignore SIGTERM.
void InForkedChild() {
  if (t_tied) {
    if (!HostSignal_TieChild(t_forkParent)) _exit(1);
  } else if (g_installed) {
    DefaultActions();
  }
}

}  // namespace

void HostSignal_Install() {
  g_process = getpid();
  // Before any library installs its own: SDL leaves handlers already set alone.
  Set(OnSignal);
  // A write past the user's file-size limit (ulimit -f) fails as on a full
  // disk, the old file kept, instead of ending the game mid-save.
  Act(SIGXFSZ, SIG_IGN);
  g_installed = true;
  g_quit.store(0);
  g_signalled.store(0);
}

void HostSignal_SetEndHook(void (*hook)()) { g_endHook.store(hook); }

void HostSignal_Uninstall() {
  g_endHook.store(nullptr);
  if (!g_installed) return;
  Set(SIG_DFL);
  Act(SIGXFSZ, SIG_DFL);
  g_installed = false;
  g_quit.store(0);
}

bool HostSignal_TakeQuit() { return g_quit.exchange(0) != 0; }
bool HostSignal_Received() { return g_signalled.load() != 0; }

void HostSignal_EnterModal(const char* text) {
  if (g_process == 0) g_process = getpid();
  g_modalText.store(text);
  g_modal.fetch_add(1);
  // A signal that came just before the box opened ends the process now.
  if (g_quit.load()) EndModal();
}

void HostSignal_LeaveModal() {
  if (g_modal.fetch_sub(1) == 1) {
    g_modalText.store(nullptr);
    g_boxThread.store(0);
  }
}

void HostSignal_SetBoxThread() { g_boxThread.store(HostSignal_ThreadId()); }

bool HostSignal_BoxProcessUp() {
  pid_t box[1];
  return BoxProcesses(box, 1) > 0;
}

void HostSignal_EndModal() { EndModal(); }

long HostSignal_ThreadId() { return long(syscall(SYS_gettid)); }

int HostSignal_KillChildrenOf(long tid) {
  pid_t child[8];
  int n = ChildrenOf(tid, child, 8);
  for (int i = 0; i < n; ++i) kill(child[i], SIGKILL);
  return n;
}

void HostSignal_TieForksToGame() {
  if (!g_forkHooks.exchange(true)) pthread_atfork(BeforeFork, nullptr, InForkedChild);
  t_tied = true;
}

bool HostSignal_TieChild(int parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The game may have ended before the line above: then nothing would come.
  if (getppid() != parent) return false;
  DefaultActions();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  return true;
}
