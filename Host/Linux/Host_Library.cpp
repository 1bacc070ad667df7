#include "Host/Linux/Host_Library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform/StartupCode.h"

#ifdef TOLVA_LINK_LIBRARIES

bool CHostLibrary::Open() {
  m_opened.store(true, std::memory_order_release);
  return true;
}

#else

namespace {
// What `ldd` cannot see, for packaging tools: the libraries opened at run
// time, as a JSON array in an ELF note of type 0x407c0c0a owned by "FDO"
// (section .note.dlopen). Without a window or drawing no game starts; the
// others only leave their service out.
#define HOST_DLOPEN_ENTRY(feature, description, priority, soname)                                        \
  "{\"feature\":\"" feature "\",\"description\":\"" description "\",\"priority\":\"" priority "\"," \
  "\"soname\":[\"" soname "\"]}"
#define HOST_DLOPEN_JSON                                                                            \
  "[" HOST_DLOPEN_ENTRY("window", "The game window, input and dialogs", "required", HOST_SONAME_SDL) "," \
  HOST_DLOPEN_ENTRY("drawing", "Drawing through OpenGL", "required", HOST_SONAME_GL) ","                  \
  HOST_DLOPEN_ENTRY("sound", "Sound through OpenAL", "recommended", HOST_SONAME_OPENAL) ","              \
  HOST_DLOPEN_ENTRY("sound-files", "Sound files read for OpenAL", "recommended", HOST_SONAME_ALUT) ","   \
  HOST_DLOPEN_ENTRY("http", "HTTP requests of games", "recommended", HOST_SONAME_CURL) ","               \
  HOST_DLOPEN_ENTRY("zip", "Zip archives unpacked by games", "suggested", HOST_SONAME_ZIP) "]"
struct SDlopenNote {
  uint32_t nameSize;
  uint32_t descriptionSize;
  uint32_t type;
  char name[4];
  char description[(sizeof HOST_DLOPEN_JSON + 3) / 4 * 4];
};
[[gnu::used, gnu::retain, gnu::section(".note.dlopen"), gnu::aligned(4)]] const SDlopenNote kDlopenNote = {
    4, sizeof HOST_DLOPEN_JSON, 0x407c0c0a, "FDO", HOST_DLOPEN_JSON};
}  // namespace

bool CHostLibrary::Open() {
  std::call_once(m_once, [this] { OpenOnce(); });
  return m_opened.load(std::memory_order_acquire);
}

namespace {
// `soname` in the running executable's folder, into `path`; false with errno set.
bool PathBesideExecutable(const char* soname, char* path, size_t size) {
  ssize_t n = readlink("/proc/self/exe", path, size);
  if (n < 0) return false;
  if (size_t(n) >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  while (n > 0 && path[n - 1] != '/') --n;
  if (std::snprintf(path + n, size - size_t(n), "%s", soname) >= int(size - size_t(n))) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}
}  // namespace

STARTUP_CODE void CHostLibrary::OpenOnce() {
  void* handle = nullptr;
  const char* reason = nullptr;
  if (m_place == EHostLibraryPlace::BesideExecutable) {
    char path[PATH_MAX];
    if (PathBesideExecutable(m_soname, path, sizeof path))
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    else
      reason = std::strerror(errno);
  } else {
    handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle && !reason) reason = dlerror();
  size_t i = 0;
  for (; handle && i < m_count; ++i) {
    dlerror();
    void* address = dlsym(handle, m_functions[i].name);
    if (!address) {
      reason = dlerror();
      if (!reason) reason = "a function resolved to null";
      break;
    }
    // Function and object pointers have one size and form on this platform.
    std::memcpy(m_functions[i].slot, &address, sizeof address);
  }
  if (!reason) {
    m_opened.store(true, std::memory_order_release);
    return;
  }
  // A half-filled table must not be called: clear what was resolved.
  void* none = nullptr;
  for (size_t j = 0; j < m_count; ++j) std::memcpy(m_functions[j].slot, &none, sizeof none);
  if (handle) {
    std::snprintf(m_error, sizeof m_error, "Cannot use %s for %s: it lacks %s (%s)", m_soname, m_purpose,
                  m_functions[i].name, reason);
    dlclose(handle);
  } else {
    std::snprintf(m_error, sizeof m_error, "Cannot load %s for %s: %s", m_soname, m_purpose,
                  reason ? reason : "unknown reason");
  }
  std::fprintf(stderr, "%s\n", m_error);
}

#endif
