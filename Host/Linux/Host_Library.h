// A platform library opened by its soname on first use, with a table of its
// functions resolved by name. Executables link none of these libraries, so a
// program that never draws, plays sound, unzips or makes an HTTP request never
// maps them (nor their own dependencies) at all.
//
// A library's table is a struct with one member per function, each named and
// typed after the library's own declaration, listed once with an X-macro:
//
//   #define HOST_CURL_FUNCTIONS(X) X(curl_easy_init) X(curl_easy_cleanup)
//   struct SHostCurl { HOST_CURL_FUNCTIONS(HOST_LIBRARY_MEMBER) };
//
// and opened through a CHostLibrary whose entries are made with
// HOST_LIBRARY_ENTRY(table, name). Call sites read `Curl.curl_easy_init()`.
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>

#define HOST_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;

struct SHostLibraryFunction {
  const char* name;
  void* slot;  // the table member's address: where the resolved address goes
};

#define HOST_LIBRARY_ENTRY(table, name) SHostLibraryFunction{#name, &(table).name},

class CHostLibrary {
 public:
  // `purpose` names what the library serves, for the message ("HTTP requests").
  CHostLibrary(const char* soname, const char* purpose, const SHostLibraryFunction* functions, size_t count)
      : m_soname(soname), m_purpose(purpose), m_functions(functions), m_count(count) {}
  // A library carried inside the executable: the bytes of a shared object,
  // opened from an anonymous in-memory file named `name`, so the executable
  // stays one self-contained file.
  CHostLibrary(const char* name, const char* purpose, const SHostLibraryFunction* functions, size_t count,
               const unsigned char* image, const unsigned char* imageEnd)
      : m_soname(name), m_purpose(purpose), m_functions(functions), m_count(count), m_image(image),
        m_imageEnd(imageEnd) {}
  CHostLibrary(const CHostLibrary&) = delete;
  CHostLibrary& operator=(const CHostLibrary&) = delete;

  // Opens the library and resolves every function the first time it is
  // asked, from any thread; later calls answer the first call's result. On
  // failure every table member stays null, and the message naming the
  // library and the loader's reason goes to the standard error once.
  bool Open();
  // That message, or "" while the library is open or not yet asked for.
  const char* Error() const { return m_error; }
  // True once opened; never opens (for questions that need no library when
  // nothing opened it yet, such as whether a subsystem started).
  bool IsOpen() const { return m_opened.load(std::memory_order_acquire); }
  const char* Soname() const { return m_soname; }

 private:
  void OpenOnce();
  const char* m_soname;
  const char* m_purpose;
  const SHostLibraryFunction* m_functions;
  size_t m_count;
  const unsigned char* m_image = nullptr;
  const unsigned char* m_imageEnd = nullptr;
  std::once_flag m_once;
  std::atomic<bool> m_opened{false};
  char m_error[512] = "";
};
