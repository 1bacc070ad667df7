#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

#include "Function/FileTest.h"

namespace {
// Builds an archive entry by entry; link entries carry a Unix link mode.
struct ZipEntry {
  std::string name;
  std::string body;
  bool folder = false;
  bool link = false;
};

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const ZipEntry& e : entries) {
    if (e.folder) {
      zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* src = zip_source_buffer(z, e.body.data(), e.body.size(), 0);
    zip_int64_t i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << e.name;
    if (e.link) zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}
}  // namespace

using ZipBuiltinTest = FileAreaTest;

TEST_F(ZipBuiltinTest, ExtractsFilesIntoTheSaveFolder) {
  WriteZip(Game("pack.zip"), {{"a.txt", "A"}, {"dir/", "", true}, {"dir/b.txt", "BB"}, {"c.bin", "C"}});
  EXPECT_EQ(Call("zip_unzip", {"pack.zip", "out"}).Real(), 4);
  EXPECT_EQ(TempFolder::ReadFile(Save("out/a.txt")), "A");
  EXPECT_EQ(TempFolder::ReadFile(Save("out/dir/b.txt")), "BB");
  EXPECT_EQ(TempFolder::ReadFile(Save("out/c.bin")), "C");
  EXPECT_FALSE(Exists(Game("out")));
}

TEST_F(ZipBuiltinTest, EntriesThatWouldLeaveTheFolderAreRefused) {
  WriteZip(Game("evil.zip"), {{"../up.txt", "x"},
                              {"ok/../../up2.txt", "x"},
                              {"/abs.txt", "x"},
                              {"link", "/etc/passwd", false, true},
                              {"good.txt", "g"}});
  EXPECT_EQ(Call("zip_unzip", {"evil.zip", "out"}).Real(), 5);
  EXPECT_EQ(TempFolder::ReadFile(Save("out/good.txt")), "g");
  EXPECT_FALSE(Exists(Save("up.txt")));
  EXPECT_FALSE(Exists(Save("up2.txt")));
  EXPECT_FALSE(Exists(Save("out/link")));
  EXPECT_FALSE(Exists(Save("out/abs.txt")));
  EXPECT_TRUE(Logged("UNZIP: refusing entry"));

  // A destination outside the save folder extracts nothing.
  EXPECT_EQ(Call("zip_unzip", {"evil.zip", (root_ / "elsewhere").c_str()}).Real(), 0);
  EXPECT_FALSE(Exists(root_ / "elsewhere"));
}

TEST_F(ZipBuiltinTest, ArgumentAndArchiveFailures) {
  EXPECT_EQ(Call("zip_unzip", {"a.zip"}).Real(), 0);
  EXPECT_TRUE(Logged("Wrong number of arguments to function or script."));
  EXPECT_EQ(Call("zip_unzip", {"a.zip", 1}).Real(), 0);
  EXPECT_TRUE(Logged("Wrong type of arguments to zip_unzip()"));
  TempFolder::WriteFile(Game("broken.zip"), "not a zip archive");
  EXPECT_EQ(Call("zip_unzip", {"broken.zip", "out"}).Real(), 0);
  EXPECT_TRUE(Logged("for decompression"));
}

// A damaged entry (its bytes do not match its check sum) leaves nothing under
// its name, not even an unfinished copy, and is skipped with its log line: an
// older file of that name stays as it was, and the entries after it are
// written.
TEST_F(ZipBuiltinTest, ADamagedEntryLeavesNothingAndTheRestAreWritten) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += std::to_string(i * 7919 % 10007) + ",";
  WriteZip(Game("damaged.zip"), {{"first.txt", "1"}, {"big.txt", body}, {"last.txt", "L"}});
  std::string bytes = TempFolder::ReadFile(Game("damaged.zip"));
  size_t at = bytes.find("big.txt");
  ASSERT_NE(at, std::string::npos);
  // Flip bytes well inside the compressed data that follows the local header.
  for (size_t i = at + 200; i < at + 260 && i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ 0x5A);
  TempFolder::WriteFile(Game("damaged.zip"), bytes);
  PutSave("keep", "");
  mkdir(Save("out").c_str(), 0755);
  PutSave("out/big.txt", "older");
  EXPECT_EQ(Call("zip_unzip", {"damaged.zip", "out"}).Real(), 3);
  EXPECT_EQ(TempFolder::ReadFile(Save("out/first.txt")), "1");
  EXPECT_EQ(TempFolder::ReadFile(Save("out/big.txt")), "older");
  EXPECT_EQ(TempFolder::ReadFile(Save("out/last.txt")), "L");
  EXPECT_TRUE(Logged("UNZIP: Failed to write compressed file entry :o"));
  DIR* d = opendir(Save("out").c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) EXPECT_EQ(std::string(e->d_name).find(".tolva-part-"), std::string::npos) << e->d_name;
  closedir(d);
}
