// Platform libraries opened by soname on first use (Host/Linux/Host_Library).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Host/Linux/Host_Library.h"

extern "C" int tolva_function_no_library_has(int);

namespace {
#define ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
struct SZlib {
  ZLIB_FUNCTIONS(HOST_LIBRARY_MEMBER)
};

TEST(HostLibrary, RealLibraryResolvesItsTableOnceFromManyThreads) {
  SZlib table;
#define ENTRY(name) HOST_LIBRARY_ENTRY(table, name)
  const SHostLibraryFunction functions[] = {ZLIB_FUNCTIONS(ENTRY)};
  CHostLibrary library("libz.so.1", "compression", functions, 2);
  EXPECT_EQ(table.crc32, nullptr) << "nothing is opened before the first use";
  std::vector<std::thread> threads;
  std::vector<char> answers(8, 0);
  for (size_t i = 0; i < answers.size(); ++i) threads.emplace_back([&, i] { answers[i] = library.Open(); });
  for (auto& t : threads) t.join();
  for (char a : answers) EXPECT_TRUE(a);
  EXPECT_STREQ(library.Error(), "");
  ASSERT_NE(table.crc32, nullptr);
  const Bytef text[] = "123456789";
  EXPECT_EQ(table.crc32(0, text, 9), 0xCBF43926u);
  EXPECT_STREQ(table.zlibVersion(), zlibVersion());
}

// A missing library, or one without a listed function, fails with a message
// naming the library and the loader's reason, and leaves no half-filled table.
TEST(HostLibrary, MissingLibraryOrFunctionFailsClearlyWithAnEmptyTable) {
  struct STable {
    decltype(&::zlibVersion) zlibVersion = nullptr;
    decltype(&::tolva_function_no_library_has) tolva_function_no_library_has = nullptr;
  };
  struct SCase {
    const char* soname;
    const char* said[2];
  } cases[] = {
      {"libtolva-absent.so.9", {"Cannot load libtolva-absent.so.9 for testing", "No such file"}},
      {"libz.so.1", {"Cannot use libz.so.1 for testing", "tolva_function_no_library_has"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.soname);
    STable table;
    const SHostLibraryFunction functions[] = {HOST_LIBRARY_ENTRY(table, zlibVersion)
                                                  HOST_LIBRARY_ENTRY(table, tolva_function_no_library_has)};
    CHostLibrary library(c.soname, "testing", functions, 2);
    EXPECT_FALSE(library.Open());
    EXPECT_FALSE(library.Open()) << "the second use answers as the first";
    std::string error = library.Error();
    for (const char* part : c.said) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_EQ(table.zlibVersion, nullptr);
    EXPECT_EQ(table.tolva_function_no_library_has, nullptr);
  }
}

// A library carried as bytes opens from an in-memory file named after it;
// a second image is a library of its own (the loader would answer a path it
// has loaded with that library); bytes the loader refuses fail with the name
// and the loader's reason.
TEST(HostLibrary, LibraryImagesOpenFromMemoryOrFailClearly) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&crc32), &info), 0);
  std::vector<unsigned char> image;
  {
    std::ifstream file(info.dli_fname, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(image.empty()) << info.dli_fname;
  SZlib table;
  const SHostLibraryFunction functions[] = {ZLIB_FUNCTIONS(ENTRY)};
  CHostLibrary library("libtolva-image-test.so", "compression", functions, 2, image.data(),
                       image.data() + image.size());
  ASSERT_TRUE(library.Open()) << library.Error();
  const Bytef text[] = "123456789";
  EXPECT_EQ(table.crc32(0, text, 9), 0xCBF43926u);

  const unsigned char junk[] = "not a shared object";
  SZlib none;
#define NONE_ENTRY(name) HOST_LIBRARY_ENTRY(none, name)
  const SHostLibraryFunction noFunctions[] = {ZLIB_FUNCTIONS(NONE_ENTRY)};
  CHostLibrary refused("libtolva-junk.so", "testing", noFunctions, 2, junk, junk + sizeof junk);
  EXPECT_FALSE(refused.Open());
  EXPECT_NE(std::string(refused.Error()).find("Cannot load libtolva-junk.so for testing: "), std::string::npos)
      << refused.Error();
  EXPECT_EQ(none.crc32, nullptr);

  std::ifstream maps("/proc/self/maps");
  std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("memfd:libtolva-image-test.so"), std::string::npos);
}
}  // namespace
