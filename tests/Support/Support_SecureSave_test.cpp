/*
 * Saves maps to files and loads them back, checking that a load succeeds only when the file's
 * header fits the present machine id and key. A file starts with an 80-character header, followed
 * by the map's data; a load gives the id of a new map, or -1. The machine id is read from a file
 * that the fixture writes, so a test can switch machines by rewriting it. That path, the key and
 * the container tables are global state, which the fixture resets after each test.
 */
#include "Files/Support/Support_SecureSave.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Function/Function_DS.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Machine.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"

namespace {

class SecureSaveTest : public GameFoldersTest {
 protected:
  static Val Call(BuiltinRoutine fn, std::initializer_list<Val> args) { return CallRoutine(fn, args); }
  static void SetUpTestSuite() {
    // Grow the map and list tables once, so growing them reads as no leak.
    std::vector<Val> maps, lists;
    // The 64 maps and 64 lists have to be alive together to make the tables grow, so they are
    // destroyed in separate loops afterwards.
    for (int i = 0; i < 64; ++i) {
      maps.push_back(Call(F_DsMapCreate, {}));
      lists.push_back(Call(F_DsListCreate, {}));
    }
    for (Val& id : maps) Call(F_DsMapDestroy, {id});
    for (Val& id : lists) Call(F_DsListDestroy, {id});
  }
  void SetUp() override {
    GameFoldersTest::SetUp();
    SetMachine("4c1d0e2f9a8b7c6d5e4f3a2b1c0d9e8f");
  }
  void TearDown() override {
    // Passing null drops the path into this test's folder and a key the test may have set, so
    // neither carries over to the next test.
    Platform_SetMachineIdPath(nullptr);
    SecureSave_SetKey(nullptr);
    for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyById(i);
    for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyById(i);
    GameFoldersTest::TearDown();
  }
  void SetMachine(const char* id) {
    std::string path = root_ / "machine-id";
    // The unnamed stream closes at the end of this statement, so the id is fully written before
    // the platform is pointed at the file.
    std::ofstream(path) << id << "\n";
    Platform_SetMachineIdPath(path.c_str());
  }
  std::string ReadSaved(const char* name) {
    // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string.
    std::ifstream in(save_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteSaved(const char* name, const std::string& bytes) {
    std::ofstream(save_ + "/" + name, std::ios::binary) << bytes;
  }
};

TEST_F(SecureSaveTest, HeaderIsTwoInterleavedDigestsOfThisMachine) {
  char* a = SecureSave_MakeHeader();
  char* b = SecureSave_MakeHeader();
  // The copy outlives the freeing of a, and is compared below after the machine and the key have
  // changed.
  std::string header = a;
  // Two calls on the same machine must agree, or a saved file could not be recognised later.
  EXPECT_EQ(header, b);
  EXPECT_EQ(header.size(), 80u);
  EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(SecureSave_CheckHeader(a));
  MemoryManager::Free(a);
  MemoryManager::Free(b);

  SetMachine("another machine");
  char* c = SecureSave_MakeHeader();
  EXPECT_NE(header, c);
  EXPECT_FALSE(SecureSave_CheckHeader(header.c_str()));
  MemoryManager::Free(c);

  // The key is a setting; its default gives the same header as before.
  SetMachine("4c1d0e2f9a8b7c6d5e4f3a2b1c0d9e8f");
  SecureSave_SetKey("another key");
  EXPECT_FALSE(SecureSave_CheckHeader(header.c_str()));
  SecureSave_SetKey(SECURE_SAVE_DEFAULT_KEY);
  EXPECT_TRUE(SecureSave_CheckHeader(header.c_str()));
}

TEST_F(SecureSaveTest, RoundTripWithANestedMap) {
  Val map = Call(F_DsMapCreate, {});
  Val inner = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {inner, "hp", 42});
  Call(F_DsMapAdd, {map, "name", "Ada \"the\" marble"});
  Call(F_DsMapAddMap, {map, "stats", inner});
  EXPECT_EQ(Call(F_DsMapSecureSave, {map, "saves/slot1.dat"}).Real(), 0);

  std::string file = ReadSaved("saves/slot1.dat");
  ASSERT_GT(file.size(), 80u);
  char* header = SecureSave_MakeHeader();
  EXPECT_EQ(file.substr(0, 80), header);
  MemoryManager::Free(header);

  Val back = Call(F_DsMapSecureLoad, {"saves/slot1.dat"});
  ASSERT_GE(back.Real(), 0);
  // The saved map is still alive, so the loaded one must have an id of its own. The same holds for
  // the nested map below, whose stored id may not be the old one.
  EXPECT_NE(back.Real(), map.Real());
  EXPECT_EQ(Call(F_DsMapFindValue, {back, "name"}).Str(), "Ada \"the\" marble");
  Val stats("stats");
  const DsMapEntry* e = DsMap_Get(int32_t(back.Real()))->Find(stats.get());
  ASSERT_NE(e, nullptr);
  // The mark must survive the file: it tells a nested map from a plain number.
  EXPECT_EQ(e->value.kind, VALUE_MARK_MAP);
  EXPECT_NE(e->value.real, inner.Real());
  EXPECT_EQ(Call(F_DsMapFindValue, {Call(F_DsMapFindValue, {back, "stats"}), "hp"}).Real(), 42);
}

TEST_F(SecureSaveTest, ForeignAlteredShortAndMissingFilesGiveMinusOne) {
  Val map = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {map, "k", 1});
  Call(F_DsMapSecureSave, {map, "m.dat"});
  std::string good = ReadSaved("m.dat");
  // The untouched file loads, so each -1 below comes from the change made just before it.
  ASSERT_GE(Call(F_DsMapSecureLoad, {"m.dat"}).Real(), 0);

  // Tries the first, a middle and the last header character. Each is swapped for another hex
  // digit, so the header still looks well formed and fails only by its value.
  for (size_t at : {size_t(0), size_t(39), size_t(79)}) {
    std::string bad = good;
    bad[at] = bad[at] == '0' ? '1' : '0';
    WriteSaved("m.dat", bad);
    EXPECT_EQ(Call(F_DsMapSecureLoad, {"m.dat"}).Real(), -1) << "byte " << at;
  }
  // One byte short of a whole header.
  WriteSaved("m.dat", good.substr(0, 79));
  EXPECT_EQ(Call(F_DsMapSecureLoad, {"m.dat"}).Real(), -1);
  // The header is right here, so the refusal has to come from the data after it.
  WriteSaved("m.dat", good.substr(0, 80) + "!!!!");
  EXPECT_EQ(Call(F_DsMapSecureLoad, {"m.dat"}).Real(), -1);
  EXPECT_EQ(Call(F_DsMapSecureLoad, {"nothing-here.dat"}).Real(), -1);

  // Puts the good bytes back, so that only the machine differs.
  WriteSaved("m.dat", good);
  SetMachine("a different machine");
  EXPECT_EQ(Call(F_DsMapSecureLoad, {"m.dat"}).Real(), -1);
}

}  // namespace
