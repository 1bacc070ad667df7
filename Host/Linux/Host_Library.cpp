#include "Host/Linux/Host_Library.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>

#include "Platform/StartupCode.h"

bool CHostLibrary::Open() {
  std::call_once(m_once, [this] { OpenOnce(); });
  return m_opened.load(std::memory_order_acquire);
}

namespace {
// Writes the image to a new in-memory file: its descriptor, or -1 with errno set.
int ImageFile(const char* name, const unsigned char* image, const unsigned char* end) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  for (const unsigned char* at = image; fd >= 0 && at < end;) {
    ssize_t n = write(fd, at, static_cast<size_t>(end - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      close(fd);
      fd = -1;
      errno = error;
      break;
    }
    at += n;
  }
  return fd;
}
}  // namespace

STARTUP_CODE void CHostLibrary::OpenOnce() {
  void* handle = nullptr;
  const char* reason = nullptr;
  // The loader knows a library by its path, and answers a path it has
  // loaded with that library: an image's descriptor stays open while its
  // library is, so no later image gets the same path.
  int fd = -1;
  if (m_image == nullptr) {
    handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
  } else {
    fd = ImageFile(m_soname, m_image, m_imageEnd);
    if (fd < 0) {
      reason = std::strerror(errno);
    } else {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    }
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
  if (fd >= 0) close(fd);
  std::fprintf(stderr, "%s\n", m_error);
}
