#include "Files/IO/LoadSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Run/Run_Folders.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"
#include "support/GameFolders.h"

namespace {

class LoadSaveTest : public GameFoldersTest {
 protected:
  std::string Bundle(const std::string& name) {
    char out[2048];
    LoadSave_BundleFileName(out, sizeof(out), name.c_str());
    return out;
  }
  std::string Save(const std::string& name) {
    char out[2048];
    LoadSave_SaveFileName(out, sizeof(out), name.c_str());
    return out;
  }

};

TEST_F(LoadSaveTest, FoldersFollowTheGameFileAndXdg) {
  EXPECT_EQ(std::string(Platform_GetGameFolder()), game_ + "/");
  EXPECT_EQ(std::string(Platform_GetSaveFolder()), save_ + "/");
  EXPECT_EQ(std::string(WorkingDirectory_Get()), game_ + "/");
  EXPECT_NE(Log().find("####!!!!$$$$$$ pwd - "), std::string::npos);
  // A game name that would leave the data folder gives no save folder.
  for (const char* bad : {"..", "a/../../x", ""}) {
    Platform_SetGameName(bad);
    EXPECT_EQ(Platform_GetSaveFolder(), nullptr) << bad;
    EXPECT_EQ(Save("f.txt"), "") << bad;
  }
}

TEST_F(LoadSaveTest, BundleMapping) {
  LoadSave_AddOpenWhitelist((root_.Path() + "/other/Picked.TXT").c_str());
  struct Case {
    std::string name, want;
  } cases[] = {
      {"f.txt", game_ + "/f.txt"},
      {"sub/f.txt", game_ + "/sub/f.txt"},
      {"./sub/../f.txt", game_ + "/f.txt"},
      {game_ + "/sub/f.txt", game_ + "/sub/f.txt"},
      {save_ + "/f.txt", ""},                  // the save folder is not readable this way
      {"../game2/f.txt", ""},                  // a sibling whose name starts alike
      {"../../../../../etc/passwd", ""},
      {root_.Path() + "/other/Picked.TXT", root_.Path() + "/other/Picked.TXT"},  // picked
      {root_.Path() + "/other/picked.txt", ""},  // another spelling is another file on this disk
      {root_.Path() + "/other/unpicked.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Bundle(c.name), c.want) << c.name;
  char out[8];
  LoadSave_BundleFileName(out, sizeof(out), "f.txt");
  EXPECT_STREQ(out, "") << "a path that does not fit is refused, not cut";
  LoadSave_BundleFileName(out, sizeof(out), nullptr);
  EXPECT_STREQ(out, "");
}

TEST_F(LoadSaveTest, BundleMappingFromAnotherCurrentFolder) {
  ASSERT_EQ(chdir(root_.Path().c_str()), 0);
  EXPECT_EQ(Bundle("sub/f.txt"), game_ + "/sub/f.txt");       // relative names land in the game folder
  EXPECT_EQ(Bundle(game_ + "/f.txt"), game_ + "/f.txt");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(Bundle(game_ + "/sub/g.txt"), game_ + "/sub/g.txt");  // through the working directory
}

// Started from a folder that holds the save folder (the home folder, or /), a
// path already inside the save folder is itself: mapping it again changes nothing.
TEST_F(LoadSaveTest, SaveMappingFromAFolderAboveTheSaveFolder) {
  for (const std::string& cwd : {root_.Path(), std::string("/")}) {
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(Save(save_ + "/notes/a.txt"), save_ + "/notes/a.txt") << cwd;
    EXPECT_EQ(Save(Save("notes/a.txt")), Save("notes/a.txt")) << cwd;
    EXPECT_EQ(Save(game_ + "/b.txt"), save_ + "/b.txt") << cwd;  // through the working directory
  }
  ASSERT_EQ(chdir(root_.Path().c_str()), 0);
  EXPECT_EQ(Save("c.txt"), save_ + "/c.txt");
  // Files the user picked in a dialog below that folder stay where they are.
  std::string picked = root_.Path() + "/docs/out.sav";
  LoadSave_AddSaveWhitelist(picked.c_str(), false);
  LoadSave_AddOpenWhitelist((root_.Path() + "/docs/in.png").c_str());
  Log().clear();
  EXPECT_EQ(Save(picked), picked);
  EXPECT_EQ(Bundle(root_.Path() + "/docs/in.png"), root_.Path() + "/docs/in.png");
  EXPECT_EQ(Log(), "");
}

// Started from a sub-folder of the game folder (a launcher's), relative names
// are taken from there, as from any other starting folder: one save area.
TEST_F(LoadSaveTest, MappingFromASubFolderOfTheGameFolder) {
  std::string sub = game_ + "/sub";
  mkdir(sub.c_str(), 0755);
  ASSERT_EQ(chdir(sub.c_str()), 0);
  struct Case {
    std::string name, save, bundle;
  } cases[] = {
      {"a.txt", save_ + "/a.txt", game_ + "/a.txt"},
      {"d/a.txt", save_ + "/d/a.txt", game_ + "/d/a.txt"},
      {"../b.txt", save_ + "/b.txt", game_ + "/b.txt"},             // through the working directory
      {game_ + "/c.txt", save_ + "/c.txt", game_ + "/c.txt"},       // a full path keeps its place
      {sub + "/c.txt", save_ + "/sub/c.txt", game_ + "/sub/c.txt"},
      {save_ + "/e.txt", save_ + "/e.txt", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Save(c.name), c.save) << c.name;
    EXPECT_EQ(Bundle(c.name), c.bundle) << c.name;
  }
}

// The one lookup for reading: the save area's file first, then the game folder's.
TEST_F(LoadSaveTest, FindFileLooksInTheSaveAreaThenTheGameFolder) {
  TempFolder::WriteFile(game_ + "/both.txt", "game");
  TempFolder::WriteFile(game_ + "/shipped.txt", "game");
  ASSERT_TRUE(LoadSave_WriteSaveFile("both.txt", "save", 4));
  char path[2048];
  ASSERT_EQ(chdir(root_.Path().c_str()), 0);
  ASSERT_TRUE(LoadSave_FindFile(path, sizeof path, "both.txt"));
  EXPECT_EQ(std::string(path), save_ + "/both.txt");
  ASSERT_TRUE(LoadSave_FindFile(path, sizeof path, (save_ + "/both.txt").c_str()));
  EXPECT_EQ(std::string(path), save_ + "/both.txt");
  ASSERT_TRUE(LoadSave_FindFile(path, sizeof path, "shipped.txt"));
  EXPECT_EQ(std::string(path), game_ + "/shipped.txt");
  EXPECT_FALSE(LoadSave_FindFile(path, sizeof path, "absent.txt"));
  EXPECT_STREQ(path, "");
}

// Unfinished copies are named by the engine's mark and six letters or digits;
// only those go, whatever else looks alike.
TEST_F(LoadSaveTest, LeftoversOfAKilledSaveAreRemovedAtStart) {
  for (const std::string& folder : {root_.Path() + "/data", save_, save_ + "/deep"}) mkdir(folder.c_str(), 0755);
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {{".tolva-part-Ab12Cd", true},           {"deep/.tolva-part-000000", true},
               {"a.txt", false},                       {".tolva-part-", false},
               {".tolva-part-12345", false},           {".tolva-part-1234567", false},
               {".tolva-part-Ab-2Cd", false},          {"a.txt.tolva-part-Ab12Cd", false},
               {"x.tolva-part-Ab12Cd", false},         {"e.txt.ABCDEF", false}};
  for (const Case& c : cases) TempFolder::WriteFile(save_ + "/" + c.name, "x");
  LoadSave_RemoveLeftovers();
  for (const Case& c : cases) {
    struct stat st;
    EXPECT_EQ(stat((save_ + "/" + c.name).c_str(), &st) != 0, c.removed) << c.name;
  }
}

TEST_F(LoadSaveTest, SaveMapping) {
  std::string other = root_.Path() + "/other";
  LoadSave_AddSaveWhitelist((other + "/Out.sav").c_str(), false);
  LoadSave_AddSaveWhitelist((game_ + "/picked.sav").c_str(), false);
  LoadSave_AddSaveWhitelist((root_.Path() + "/tempr").c_str(), true);
  struct Case {
    std::string name, want, log;
  } cases[] = {
      {"f.txt", save_ + "/f.txt", ""},
      {"sub/f.txt", save_ + "/sub/f.txt", ""},
      {save_ + "/x/y.txt", save_ + "/x/y.txt", ""},
      {other + "/Out.sav", other + "/Out.sav", ""},
      {other + "/out.sav", "", "Error! not allowing save with filename '" + other + "/out.sav'\n"},
      {game_ + "/picked.sav", save_ + "/picked.sav", "Warning! Save location - redirected to: '" + save_ + "/picked.sav'\n"},
      {root_.Path() + "/tempr/a/b.bin", root_.Path() + "/tempr/a/b.bin", ""},
      {root_.Path() + "/tempr2/b.bin", "", "Error! not allowing save with filename '" + root_.Path() + "/tempr2/b.bin'\n"},
      {"/etc/passwd", "", "Error! not allowing save with filename '/etc/passwd'\n"},
      {"../../../../../../etc/passwd", "", "Error! not allowing save with filename '/etc/passwd'\n"},
  };
  for (const Case& c : cases) {
    Log().clear();
    EXPECT_EQ(Save(c.name), c.want) << c.name;
    EXPECT_EQ(Log(), c.log) << c.name;
  }
}

TEST_F(LoadSaveTest, WholeFileReadWriteAndExistence) {
  const char bytes[] = {'a', 0, 'b'};
  EXPECT_FALSE(LoadSave_SaveFileExists("sub/d.bin"));
  ASSERT_TRUE(LoadSave_WriteSaveFile("sub/d.bin", bytes, 3));  // makes the save folder and sub
  EXPECT_TRUE(LoadSave_SaveFileExists("sub/d.bin"));
  EXPECT_FALSE(LoadSave_BundleFileExists("sub/d.bin"));
  int32_t size = -1;
  uint8_t* data = LoadSave_ReadSaveFile("sub/d.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(memcmp(data, bytes, 3), 0);
  MEM_FREE(data);

  TempFolder::WriteFile(game_ + "/empty.txt", "");
  data = LoadSave_ReadBundleFile("empty.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(MemoryManager::GetSize(data), 1);
  EXPECT_EQ(data[0], 0);
  MEM_FREE(data);

  EXPECT_EQ(LoadSave_ReadBundleFile("missing.txt", &size), nullptr);
  EXPECT_EQ(LoadSave_ReadBundleFile("sub", &size), nullptr) << "a folder is not a file";
  EXPECT_FALSE(LoadSave_BundleFileExists("sub"));
  EXPECT_FALSE(LoadSave_WriteSaveFile("/etc/refused.txt", bytes, 3));
}

TEST_F(LoadSaveTest, ShortWriteIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  LoadSave_AddSaveWhitelist("/dev/full", false);
  const char bytes[100] = {};
  EXPECT_FALSE(LoadSave_WriteSaveFile("/dev/full", bytes, sizeof(bytes)));
}

}  // namespace
