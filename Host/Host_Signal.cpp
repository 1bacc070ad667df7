#include "Host/Host_Signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_quit{0};
std::atomic<const char*> g_modalText{nullptr};
std::atomic<int> g_modal{0};
bool g_installed = false;

void WriteAll(const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

void OnSignal(int) {
  if (g_modal.load() > 0) {
    // Only async-signal-safe calls here.
    if (const char* text = g_modalText.load()) {
      WriteAll(text, std::strlen(text));
      WriteAll("\n", 1);
    }
    _exit(1);
  }
  g_quit.store(1);
}

void Set(void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
}  // namespace

void HostSignal_Install() {
  // Before any library installs its own: SDL leaves handlers already set alone.
  Set(OnSignal);
  g_installed = true;
  g_quit.store(0);
}

void HostSignal_Uninstall() {
  if (!g_installed) return;
  Set(SIG_DFL);
  g_installed = false;
  g_quit.store(0);
}

bool HostSignal_TakeQuit() { return g_quit.exchange(0) != 0; }

void HostSignal_EnterModal(const char* text) {
  g_modalText.store(text);
  g_modal.fetch_add(1);
  // A signal that came just before the box opened ends the process now.
  if (g_quit.load()) OnSignal(SIGTERM);
}

void HostSignal_LeaveModal() {
  if (g_modal.fetch_sub(1) == 1) g_modalText.store(nullptr);
}
