#include "Host/Linux/Host_Library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Platform/StartupCode.h"

STARTUP_CODE bool CHostLibrary::Open() {
  std::call_once(m_once, [this] { OpenOnce(); });
  return m_opened.load(std::memory_order_acquire);
}

STARTUP_CODE void CHostLibrary::OpenOnce() {
  void* handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
  const char* reason = handle ? nullptr : dlerror();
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
