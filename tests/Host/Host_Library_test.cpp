// Platform libraries opened by soname on first use (Host/Linux/Host_Library);
// with TOLVA_LINK_LIBRARIES nothing is opened at run time.
#include <elf.h>
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Host/Linux/Host_Library.h"

// Named so that decltype can take its type. An unevaluated operand needs no definition, so the
// program links although nothing defines this function.
extern "C" int tolva_function_no_library_has(int);
extern "C" double t_zero(void);

#ifndef TOLVA_LINK_LIBRARIES
namespace {
// One list expands twice: into the member pointers of SZlib and into the entries of the function
// array, so the two cannot drift apart. The count 2 given to CHostLibrary is written by hand and
// must follow the list.
#define ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
struct SZlib {
  ZLIB_FUNCTIONS(HOST_LIBRARY_MEMBER)
};

TEST(HostLibrary, RealLibraryResolvesItsTableOnceFromManyThreads) {
  SZlib table;
// The list passes one argument to X, so this wrapper supplies the local table that
// HOST_LIBRARY_ENTRY needs as well.
#define ENTRY(name) HOST_LIBRARY_ENTRY(table, name)
  const SHostLibraryFunction functions[] = {ZLIB_FUNCTIONS(ENTRY)};
  CHostLibrary library("libz.so.1", "compression", functions, 2);
  EXPECT_EQ(table.crc32, nullptr) << "nothing is opened before the first use";
  std::vector<std::thread> threads;
  // char rather than bool, because vector<bool> packs neighbouring flags into one word and eight
  // threads writing there would race. The vector has its full size before the first thread starts,
  // so no element moves.
  std::vector<char> answers(8, 0);
  // The index is captured by value because the loop changes it while earlier threads may still be
  // running; the rest is shared by reference.
  for (size_t i = 0; i < answers.size(); ++i) threads.emplace_back([&, i] { answers[i] = library.Open(); });
  // Joining before the checks makes the writes of the threads visible here and ends their use of
  // the locals.
  for (auto& t : threads) t.join();
  for (char a : answers) EXPECT_TRUE(a);
  EXPECT_STREQ(library.Error(), "");
  ASSERT_NE(table.crc32, nullptr);
  const Bytef text[] = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for the digits 1 to 9. The length 9 leaves out
  // the terminating zero of the array.
  EXPECT_EQ(table.crc32(0, text, 9), 0xCBF43926u);
  EXPECT_STREQ(table.zlibVersion(), zlibVersion());
}

// A missing library, or one without a listed function, fails with a message
// naming the library and the loader's reason, and leaves no half-filled table.
TEST(HostLibrary, MissingLibraryOrFunctionFailsClearlyWithAnEmptyTable) {
  // zlibVersion comes first and does exist in libz, so in the second case a resolved pointer may
  // precede the failing one; both must still be null afterwards.
  struct STable {
    decltype(&::zlibVersion) zlibVersion = nullptr;
    decltype(&::tolva_function_no_library_has) tolva_function_no_library_has = nullptr;
  };
  struct SCase {
    const char* soname;
    // Both fragments must occur in the error: the library with its purpose, then the reason. The
    // first row fails at loading, the second at looking up a function.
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

// A library beside the executable is opened from the executable's folder
// (this test's own: the test library is built beside it); one missing there
// fails with the path the loader tried.
TEST(HostLibrary, LibraryBesideTheExecutableOpensFromItsFolder) {
  struct STable {
    decltype(&::t_zero) t_zero = nullptr;
  } table, none;
  const SHostLibraryFunction functions[] = {HOST_LIBRARY_ENTRY(table, t_zero)};
  CHostLibrary library("libtestext.so", "testing", functions, 1, EHostLibraryPlace::BesideExecutable);
  ASSERT_TRUE(library.Open()) << library.Error();
  EXPECT_EQ(table.t_zero(), 42.0);

  const SHostLibraryFunction noFunctions[] = {HOST_LIBRARY_ENTRY(none, t_zero)};
  CHostLibrary absent("libtolva-absent.so", "testing", noFunctions, 1, EHostLibraryPlace::BesideExecutable);
  EXPECT_FALSE(absent.Open());
  // readlink writes no terminator. The zeroed buffer and the size less one keep the path a valid C
  // string.
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // Keeps the text up to and including the last slash: /a/b/test gives /a/b/.
  std::string folder(exe, std::strrchr(exe, '/') + 1);
  // rfind with position 0 can match at the start alone, so a result of 0 means the error begins
  // with this text. The loader's own reason after the colon is left open.
  EXPECT_EQ(std::string(absent.Error()).rfind("Cannot load libtolva-absent.so for testing: " + folder +
                                              "libtolva-absent.so: ", 0),
            0u)
      << absent.Error();
  EXPECT_EQ(none.t_zero, nullptr);
}

// The executable records the libraries it opens at run time where packaging
// tools read them: a .note.dlopen section holding one note (owner "FDO", type
// 0x407c0c0a) whose JSON array names each library's feature, priority and soname.
TEST(HostLibrary, TheExecutableRecordsItsRunTimeLibrariesInAnElfNote) {
  std::ifstream file("/proc/self/exe", std::ios::binary);
  std::vector<char> elf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GE(elf.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, elf.data(), sizeof header);
  ASSERT_LE(header.e_shoff + uint64_t(header.e_shnum) * sizeof(Elf64_Shdr), elf.size());
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), elf.data() + header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
  // Section names are offsets into this string table, whose index the ELF header gives; at()
  // throws if that index is out of range.
  const Elf64_Shdr& names = sections.at(header.e_shstrndx);
  const Elf64_Shdr* note = nullptr;
  for (const Elf64_Shdr& section : sections)
    if (std::strcmp(elf.data() + names.sh_offset + section.sh_name, ".note.dlopen") == 0) note = &section;
  ASSERT_NE(note, nullptr) << "no .note.dlopen section";
  EXPECT_EQ(note->sh_type, uint32_t(SHT_NOTE));
  ASSERT_LE(note->sh_offset + note->sh_size, elf.size());
  Elf64_Nhdr nhdr;
  // The 4 is room for the owner name with its terminator, which is read before the descriptor's
  // length is checked.
  ASSERT_GE(note->sh_size, sizeof nhdr + 4);
  std::memcpy(&nhdr, elf.data() + note->sh_offset, sizeof nhdr);
  const char* owner = elf.data() + note->sh_offset + sizeof nhdr;
  EXPECT_EQ(nhdr.n_type, 0x407c0c0au);
  // The size counts the terminating zero. Four bytes need no padding, so the JSON starts right
  // behind the name, at 12 + 4 = 16 bytes into the note.
  ASSERT_EQ(nhdr.n_namesz, 4u);
  EXPECT_STREQ(owner, "FDO");
  ASSERT_LE(sizeof nhdr + 4 + nhdr.n_descsz, note->sh_size);
  // Built from a length, so the string keeps the descriptor's final zero byte and the next check
  // can see it.
  std::string text(owner + 4, nhdr.n_descsz);
  ASSERT_EQ(text.back(), '\0');
  json_object* all = json_tokener_parse(text.c_str());
  ASSERT_TRUE(all && json_object_is_type(all, json_type_array)) << text;
  // Collects the names in the note's order with a space after each, hence the trailing space in
  // the expected text. A library added to the note must be added there at the same place.
  std::string sonames;
  for (size_t i = 0; i < json_object_array_length(all); ++i) {
    json_object* entry = json_object_array_get_idx(all, i);
    json_object *feature, *priority, *soname;
    ASSERT_TRUE(json_object_object_get_ex(entry, "feature", &feature) &&
                json_object_object_get_ex(entry, "priority", &priority) &&
                json_object_object_get_ex(entry, "soname", &soname) && json_object_is_type(soname, json_type_array))
        << text;
    std::string p = json_object_get_string(priority);
    EXPECT_TRUE(p == "required" || p == "recommended" || p == "suggested") << p;
    for (size_t k = 0; k < json_object_array_length(soname); ++k)
      sonames += std::string(json_object_get_string(json_object_array_get_idx(soname, k))) + " ";
  }
  // The entries and fields fetched above are borrowed from the array, so this one release frees
  // them too; nothing may use them after it.
  json_object_put(all);
  EXPECT_EQ(sonames, HOST_SONAME_SDL " " HOST_SONAME_GL " " HOST_SONAME_OPENAL " " HOST_SONAME_ALUT " " HOST_SONAME_CURL
                     " " HOST_SONAME_ZIP " ");
}
}  // namespace
#endif
