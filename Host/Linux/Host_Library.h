// A platform library opened by its soname on first use, with a table of its
// functions resolved by name. Executables link none of these libraries, so a
// program that never draws, plays sound, unzips or makes an HTTP request never
// maps them (nor their own dependencies) at all. Built with the CMake switch
// TOLVA_LINK_LIBRARIES they are linked normally instead: the same table then
// names the library's own functions, called directly, and opening only
// answers true (for sanitizer, valgrind and debugger sessions, and
// distributions that prefer it).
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

// The libraries opened at run time. Host_Library.cpp records them in the
// executable's .note.dlopen note, where packaging tools read them.
#define HOST_SONAME_SDL "libSDL2-2.0.so.0"
#define HOST_SONAME_GL "libOpenGL.so.0"
#define HOST_SONAME_CURL "libcurl.so.4"
#define HOST_SONAME_ZIP "libzip.so.4"
#define HOST_SONAME_OPENAL "libopenal.so.1"
#define HOST_SONAME_ALUT "libalut.so.0"
// Our Box2D module, a file beside the executable (Host_LibraryBox2D.cpp).
#define HOST_MODULE_BOX2D "libtolvabox2d.so"

struct SHostLibraryFunction {
  const char* name;
  void* slot;  // the table member's address: where the resolved address goes
};

#ifdef TOLVA_LINK_LIBRARIES
#define HOST_LIBRARY_MEMBER(name) static constexpr decltype(&::name) name = &::name;
#define HOST_LIBRARY_ENTRY(table, name) SHostLibraryFunction{#name, nullptr},
#else
#define HOST_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define HOST_LIBRARY_ENTRY(table, name) SHostLibraryFunction{#name, &(table).name},
#endif

// Where the loader looks for the library.
enum class EHostLibraryPlace {
  System,            // the loader's own search, by soname
  BesideExecutable,  // the folder of the running executable (/proc/self/exe)
};

class CHostLibrary {
 public:
  // `purpose` names what the library serves, for the message ("HTTP requests").
  CHostLibrary(const char* soname, const char* purpose, const SHostLibraryFunction* functions, size_t count,
               EHostLibraryPlace place = EHostLibraryPlace::System)
      : m_soname(soname), m_purpose(purpose), m_functions(functions), m_count(count), m_place(place) {}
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
  EHostLibraryPlace m_place;
  std::once_flag m_once;
  std::atomic<bool> m_opened{false};
  char m_error[512] = "";
};
