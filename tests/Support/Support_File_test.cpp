#include "Files/Support/Support_File.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"
#include "support/Zombies.h"

namespace {

class SupportFileTest : public LeakCheckedTest {
 protected:
  // Start-up's wait pump ends a wait once no game runs: these waits run to the program's end.
  void SetUp() override {
    LeakCheckedTest::SetUp();
    File_SetWaitPump(nullptr);
  }
};

std::string Take(char* s) {
  std::string r = s ? s : "<null>";
  MEM_FREE(s);
  return r;
}

TEST_F(SupportFileTest, PathParts) {
  struct Case {
    const char *path, *dir, *name, *ext;
  } cases[] = {
      {"a/b\\c", "a/b", "c", ""},
      {"a\\b/c", "a", "b/c", ""},
      {"\\x", "", "x", ""},
      {"x", "", "x", ""},
      {"/d/f.txt", "/d", "f.txt", ".txt"},
      {"/d.e/f", "/d.e", "f", ""},
      {"f.tar.gz", "", "f.tar.gz", ".gz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(File_GetDirectoryName(c.path)), c.dir) << c.path;
    EXPECT_EQ(Take(File_GetFileName(c.path)), c.name) << c.path;
    EXPECT_EQ(Take(File_GetExtension(c.path)), c.ext) << c.path;
    EXPECT_EQ(Take(File_GetDrive(c.path)), "") << c.path;
  }
  char one[] = "/", two[] = "/a/";
  Path_StripTrailingBackslash(one);
  Path_StripTrailingBackslash(two);
  EXPECT_STREQ(one, "/");
  EXPECT_STREQ(two, "/a");
}

TEST_F(SupportFileTest, CreateAndDeleteTrees) {
  TempFolder root;
  std::string deep = root / "a/b/c/";
  EXPECT_TRUE(Directory_CreateRecursive(deep.c_str()));
  EXPECT_TRUE(Directory_Exists((root / "a/b/c").c_str()));
  EXPECT_TRUE(Directory_CreateRecursive("/"));
  EXPECT_FALSE(Directory_CreateRecursive(""));
  File_CreateParentDirectories((root / "p/q/file.txt").c_str());
  EXPECT_TRUE(Directory_Exists((root / "p/q").c_str()));
  EXPECT_FALSE(File_Exists((root / "p/q").c_str()));
  // Relative paths are made below the current folder, one level or several;
  // '\\' is no separator here (a game's names are mapped before they come).
  {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
    EXPECT_TRUE(Directory_CreateRecursive("single"));
    EXPECT_TRUE(Directory_CreateRecursive("r1/r2/"));
    File_CreateParentDirectories("f1/f2/file.txt");
    File_CreateParentDirectories("f3\\file.txt");
    EXPECT_TRUE(Directory_CreateRecursive("b1\\b2"));
    ASSERT_EQ(chdir(old), 0);
  }
  EXPECT_TRUE(Directory_Exists((root / "single").c_str()));
  EXPECT_TRUE(Directory_Exists((root / "r1/r2").c_str()));
  EXPECT_TRUE(Directory_Exists((root / "f1/f2").c_str()));
  EXPECT_FALSE(Directory_Exists((root / "f3").c_str()));
  EXPECT_FALSE(Directory_Exists((root / "b1").c_str()));
  EXPECT_TRUE(Directory_Exists((root / "b1\\b2").c_str()));

  // A tree holding a read-only file and links to a folder and a file outside.
  TempFolder outside;
  TempFolder::WriteFile(outside / "keep.txt", "keep");
  TempFolder::WriteFile(root / "a/b/ro.txt", "x");
  chmod((root / "a/b/ro.txt").c_str(), 0444);
  ASSERT_EQ(symlink(outside.Path().c_str(), (root / "a/link").c_str()), 0);
  ASSERT_EQ(symlink((outside / "keep.txt").c_str(), (root / "a/b/flink").c_str()), 0);
  EXPECT_TRUE(File_Exists((root / "a/b/ro.txt").c_str()));
  EXPECT_FALSE(Directory_DeleteRecursive((root / "a/link").c_str())) << "a link is never followed";
  EXPECT_TRUE(Directory_DeleteRecursive((root / "a").c_str()));
  EXPECT_FALSE(Directory_Exists((root / "a").c_str()));
  EXPECT_EQ(TempFolder::ReadFile(outside / "keep.txt"), "keep");
  EXPECT_FALSE(Directory_DeleteRecursive((root / "missing").c_str()));
}

TEST_F(SupportFileTest, TempFolderIsPrivateAndNoneWhenCreationFails) {
  TempFolder base;
  ASSERT_TRUE(File_SetTempDirectory(base.Path().c_str()));
  std::string temp = Take(File_GetTempDirectory());
  EXPECT_EQ(temp.rfind(base.Path() + "/lc_ttt_", 0), 0u) << temp;
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  TempFolder::WriteFile(temp + "/f", "x");
  File_DeleteTempDirectory();
  EXPECT_FALSE(Directory_Exists(temp.c_str()));
  EXPECT_EQ(File_GetTempDirectory(), nullptr);

  EXPECT_FALSE(File_SetTempDirectory((base / "no/such/folder").c_str()));
  EXPECT_EQ(File_GetTempDirectory(), nullptr);
  File_DeleteTempDirectory();
}

TEST_F(SupportFileTest, FindFirstAttributeRule) {
  TempFolder root;
  TempFolder::WriteFile(root / "a.txt", "");
  TempFolder::WriteFile(root / "b.dat", "");
  TempFolder::WriteFile(root / "ro.txt", "");
  chmod((root / "ro.txt").c_str(), 0444);
  mkdir((root / "dir.txt").c_str(), 0755);
  // A save in progress is not listed; a name only like it is.
  TempFolder::WriteFile(root / ".tolva-part-Ab12Cd", "");
  TempFolder::WriteFile(root / ".tolva-part-mine", "");
  TempFolder other;
  TempFolder::WriteFile(other / "a.txt", "");
  TempFolder::WriteFile(other / "c.txt", "");
  struct Case {
    std::string p1, p2;
    double mask;
    std::set<std::string> want;
  } cases[] = {
      {root / "*.*", "", 0, {"a.txt", "b.dat", "ro.txt", ".tolva-part-mine"}},
      {root / "*.txt", "", 16, {"a.txt", "ro.txt", "dir.txt"}},
      {root / "*", "", 1, {"ro.txt"}},
      {root / "*.txt", other / "*.txt", 0, {"a.txt", "ro.txt", "c.txt"}},  // a name in both is listed once
      {root / "nothing*", "", 0, {}},
      {root / "*", "", 1e300, {"a.txt", "b.dat", "ro.txt", ".tolva-part-mine"}},  // out of range reads as 0
  };
  for (const Case& c : cases) {
    FileNameList list;
    File_FindFirst(&list, c.p1.c_str(), c.p2.c_str(), c.mask);
    std::set<std::string> got;
    for (int i = 0; i < list.count; ++i) got.insert(list.names[i]);
    EXPECT_EQ(got, c.want) << c.p1 << " mask " << c.mask;
    list.Clear();
  }
  EXPECT_EQ(File_GetAttributes((root / "dir.txt").c_str()), kFileAttrDirectory);
  EXPECT_EQ(File_GetAttributes((root / "ro.txt").c_str()), kFileAttrReadOnly);
  EXPECT_EQ(File_GetAttributes((root / "missing").c_str()), 0);
}

TEST_F(SupportFileTest, ProgramsGetAnArgumentVectorNotAShell) {
  TempFolder root;
  // Shell syntax in the arguments stays literal file names.
  ASSERT_TRUE(File_RunProgram("touch", "\"a b\" c;d $(x)", root.Path().c_str(), true));
  EXPECT_TRUE(File_Exists((root / "a b").c_str()));
  EXPECT_TRUE(File_Exists((root / "c;d").c_str()));
  EXPECT_TRUE(File_Exists((root / "$(x)").c_str()));
  EXPECT_FALSE(File_RunProgram("no-such-program-here", nullptr, nullptr, true));
  EXPECT_FALSE(File_RunProgram(nullptr, nullptr, nullptr, false));
}

// However many children a game starts without waiting, those that have ended
// are reaped by the next start: none stays a zombie.
TEST_F(SupportFileTest, ChildrenBeyondSixtyFourAreReaped) {
  // All 80 run at once, so none can be reaped while the others start.
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(File_RunProgram("sleep", "2", nullptr, false));
  // Waits for them to end (a loaded machine may take longer than their two seconds).
  for (int i = 0; i < 600 && ZombieChildren(getpid()) < 80; ++i) usleep(100000);
  EXPECT_GE(ZombieChildren(getpid()), 70);
  ASSERT_TRUE(File_RunProgram("true", nullptr, nullptr, false));
  EXPECT_LE(ZombieChildren(getpid()), 1);  // the one just started may have ended already
  for (int i = 0; i < 600 && ZombieChildren(getpid()) < 1; ++i) usleep(100000);
  File_KeepChild(0);  // reaps the last one
  EXPECT_EQ(ZombieChildren(getpid()), 0);
}

}  // namespace

namespace {

// A whole-file write either replaces the file completely or leaves the old
// one as it was; devices are written in place, never replaced.
TEST_F(SupportFileTest, WholeFileWritesNeverLeaveHalfAFile) {
  TempFolder root;
  std::string file = root / "save.dat";
  TempFolder::WriteFile(file, "old contents");
  ASSERT_TRUE(File_WriteWhole(file.c_str(), "new", 3));
  EXPECT_EQ(TempFolder::ReadFile(file), "new");

  // A write that cannot finish keeps the old file and leaves no temporary
  // one: here a child whose files may hold 4 KB, as on a full disk.
  std::string big(8192, 'b');
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(File_WriteWhole(file.c_str(), big.data(), int32_t(big.size())) ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(TempFolder::ReadFile(file), "new");

  // The temporary name does not grow with the file's: the longest name the
  // file system takes is written, new or replaced; a longer one is refused
  // before anything is made.
  std::string longest = root / std::string(255, 'n');
  ASSERT_TRUE(File_WriteWhole(longest.c_str(), "first", 5));
  ASSERT_TRUE(File_WriteWhole(longest.c_str(), "second", 6));
  EXPECT_EQ(TempFolder::ReadFile(longest), "second");
  errno = 0;
  EXPECT_FALSE(File_WriteWhole((root / std::string(256, 'n')).c_str(), "x", 1));
  EXPECT_EQ(errno, ENAMETOOLONG);
  DIR* d = opendir(root.Path().c_str());
  ASSERT_NE(d, nullptr);
  size_t names = 0;
  while (dirent* e = readdir(d)) names += File_IsDotEntry(e->d_name) ? 0 : 1;
  closedir(d);
  EXPECT_EQ(names, 2u) << "save.dat and the longest name only";

  // A device is written directly: a full disk is a failure, and /dev/full stays a device.
  EXPECT_FALSE(File_WriteWhole("/dev/full", "x", 1));
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_FALSE(File_WriteWhole(nullptr, "x", 1));
}

}  // namespace
