/*
 * Tests buffered file handles, which hold a file's contents in memory and move a position through
 * them. Opening prefers the save area's copy over the game's own file. Reads and writes then work
 * on the buffer, and closing a writable handle stores the buffer in the save area, leaving the
 * game's file as it was. The fixture writes files into either folder so that the tests can tell
 * the two apart.
 */
#include "Files/IO/LoadSaveFOpen.h"

#include <sys/stat.h>

#include <string>

#include "Files/Buffer/IBuffer.h"
#include "support/GameFolders.h"

namespace {

class BufferedFileTest : public GameFoldersTest {
 protected:
  void GameFile(const std::string& name, const std::string& bytes) { TempFolder::WriteFile(game_ + "/" + name, bytes); }
  // The save folder may not exist yet. mkdir's result is ignored, since an existing folder is fine
  // too.
  void SaveFile(const std::string& name, const std::string& bytes) {
    mkdir(save_.c_str(), 0755);
    TempFolder::WriteFile(save_ + "/" + name, bytes);
  }
  std::string Saved(const std::string& name) { return TempFolder::ReadFile(save_ + "/" + name); }
  static std::string Rest(SBufferedFile* f) {
    std::string s;
    while (!BufferedFile_Eof(f)) s += char(BufferedFile_ReadChar(f));
    return s;
  }
};

// The file is 7 bytes: a 3-byte mark, A, CR, LF and B. So "rt" starts at 3, behind the mark, and
// "a" starts at 7, the end.
TEST_F(BufferedFileTest, OpenModes) {
  GameFile("g.txt", "\xEF\xBB\xBF" "A\r\nB");
  struct Case {
    const char* mode;
    bool made;
    int32_t position;
    bool writable;
  } cases[] = {{"rt", true, 3, false}, {"r", true, 0, false}, {"rb", true, 0, false}, {"a", true, 7, true},
               {"r+", true, 0, true},  {"w", true, 0, true},  {"wt", true, 0, true}};
  // Closing a writable handle would put a copy in the save area, and later rows would open that
  // instead of the game's file. Each row clears the flag first.
  for (const Case& c : cases) {
    SBufferedFile* f = BufferedFile_Open("g.txt", c.mode);
    ASSERT_EQ(f != nullptr, c.made) << c.mode;
    EXPECT_EQ(BufferedFile_Tell(f), c.position) << c.mode;
    EXPECT_EQ(f->writable, c.writable) << c.mode;
    EXPECT_EQ(f->textMode, std::string(c.mode).find('t') != std::string::npos) << c.mode;
    f->writable = false;  // keep the file as it is
    BufferedFile_Close(f);
  }
  EXPECT_EQ(BufferedFile_Open("missing.txt", "r"), nullptr);
  EXPECT_EQ(BufferedFile_Open("../outside.txt", "r"), nullptr);
  // A byte-order mark alone is skipped only in text mode, and stays in the contents.
  SBufferedFile* f = BufferedFile_Open("g.txt", "rt");
  EXPECT_EQ(BufferedFile_ReadChar(f), 'A');
  EXPECT_EQ(f->contents->size, 7);
  BufferedFile_Close(f);
}

TEST_F(BufferedFileTest, CharactersLinesAndTheEnd) {
  GameFile("c.txt", "ab\r\nc");
  SBufferedFile* f = BufferedFile_Open("c.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(BufferedFile_Eoln(f));
  EXPECT_EQ(BufferedFile_ReadChar(f), 'a');
  EXPECT_EQ(BufferedFile_ReadChar(f), 'b');
  EXPECT_TRUE(BufferedFile_Eoln(f));
  EXPECT_EQ(BufferedFile_Tell(f), 2);  // Eoln does not move
  // Origin 2 counts back from the end: 5 bytes less 1 is 4, where the c stands.
  EXPECT_EQ(BufferedFile_Seek(f, 1, 2), 4);
  EXPECT_EQ(BufferedFile_ReadChar(f), 'c');
  EXPECT_TRUE(BufferedFile_Eof(f));
  EXPECT_TRUE(BufferedFile_Eoln(f));
  // Reading past the end returns 0xFF and still moves the position, from 5 to 6 and then 7.
  EXPECT_EQ(BufferedFile_ReadChar(f), 0xFF);
  EXPECT_EQ(BufferedFile_Tell(f), 6);
  EXPECT_EQ(BufferedFile_ReadChar(f), 0xFF);
  EXPECT_EQ(BufferedFile_Tell(f), 7);
  EXPECT_EQ(BufferedFile_Seek(f, 0, 0), 0);
  EXPECT_EQ(BufferedFile_Seek(f, 3, 1), 3);
  EXPECT_EQ(BufferedFile_Seek(f, 9, 3), 3);  // unknown origin
  // A seek before the start stops at 0.
  EXPECT_EQ(BufferedFile_Seek(f, -9, 1), 0);
  char block[8] = {};
  // The result counts bytes, not items: two items of 2 bytes give 4. One byte is left after that,
  // so asking for 8 gives 1 and then 0.
  EXPECT_EQ(BufferedFile_Read(block, 2, 2, f), 4);
  EXPECT_EQ(std::string(block, 4), "ab\r\n");
  EXPECT_EQ(BufferedFile_Read(block, 1, 8, f), 1);  // only what is there
  EXPECT_EQ(BufferedFile_Read(block, 1, 8, f), 0);
  BufferedFile_Close(f);
}

// The used count leaves out the leading white space, but the position includes it: "  12.5x" uses
// 4 and ends at 2 + 4 = 6. An exponent without digits is left unread, so "1e" uses 1. A lone sign
// is not consumed either, so "  -" stops at 2.
TEST_F(BufferedFileTest, NumbersTable) {
  struct Case {
    const char* text;
    int32_t used;
    double value;
    int32_t positionAfter;
  } cases[] = {
      {"  12.5x", 4, 12.5, 6},   {"-3e2 7", 4, -300, 4}, {"\t\n0x10", 4, 16, 6},   {"abc", 0, 0, 0},
      {"   ", 0, 0, 3},         {"", 0, 0, 0},          {"7", 1, 7, 1},           {"1e", 1, 1, 1},
      {"+.5e-1;", 6, 0.05, 6},  {"  -", 0, 0, 2},
  };
  for (const Case& c : cases) {
    GameFile("n.txt", c.text);
    SBufferedFile* f = BufferedFile_Open("n.txt", "r");
    ASSERT_NE(f, nullptr);
    // Starts at -1 so that an expected 0 shows the call stored a value even when it found no
    // number.
    double d = -1;
    EXPECT_EQ(BufferedFile_ReadNumber(f, &d), c.used) << c.text;
    EXPECT_DOUBLE_EQ(d, c.value) << c.text;
    EXPECT_EQ(BufferedFile_Tell(f), c.positionAfter) << c.text;
    BufferedFile_Close(f);
  }
}

TEST_F(BufferedFileTest, WritableHandlesWriteIntoTheSaveArea) {
  GameFile("log.txt", "0123456789");
  SBufferedFile* f = BufferedFile_Open("log.txt", "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(BufferedFile_Tell(f), 10);
  // Changes the buffer in memory; the save area gets the 15 bytes when the handle is closed.
  EXPECT_EQ(f->contents->WriteBlock("abcde", 1, 5), 5);
  BufferedFile_Close(f);
  EXPECT_EQ(Saved("log.txt"), "0123456789abcde");
  EXPECT_EQ(TempFolder::ReadFile(game_ + "/log.txt"), "0123456789");

  // The save area's copy is the one read back and appended to.
  f = BufferedFile_Open("log.txt", "a");
  ASSERT_NE(f, nullptr);
  f->contents->WriteBlock("!", 1, 1);
  BufferedFile_Close(f);
  EXPECT_EQ(Saved("log.txt"), "0123456789abcde!");

  // Closing also creates the missing folder inside the save area.
  f = BufferedFile_Open("new/w.txt", "w");
  ASSERT_NE(f, nullptr);
  f->contents->WriteBlock("xy", 1, 2);
  BufferedFile_Close(f);
  EXPECT_EQ(Saved("new/w.txt"), "xy");
  f = BufferedFile_Open("empty.txt", "w");
  BufferedFile_Close(f);
  EXPECT_EQ(Saved("empty.txt"), "");
  SaveFile("ro.txt", "keep");
  f = BufferedFile_Open("ro.txt", "r");
  f->contents->WriteBlock("XX", 1, 2);
  BufferedFile_Close(f);  // read-only: nothing written back
  EXPECT_EQ(Saved("ro.txt"), "keep");
}

// The path is used as given, without the save area, and a missing folder is a logged failure
// rather than created. /dev/full opens normally and refuses the data, so the failure has to be
// caught at the write or flush.
TEST_F(BufferedFileTest, WriteFileToAnExactPath) {
  std::string path = root_ / "exact.bin";
  EXPECT_TRUE(_WriteFile(path.c_str(), "abc", 3));
  EXPECT_EQ(TempFolder::ReadFile(path), "abc");
  EXPECT_FALSE(_WriteFile((root_ / "no/such/folder.bin").c_str(), "abc", 3));
  EXPECT_NE(Log().find("_WriteFile: "), std::string::npos);
  EXPECT_FALSE(_WriteFile("/dev/full", "abc", 3));  // a full disk is a failure
}

}  // namespace

// The length 8 leaves out the terminating zero. The number ends at 6 and x at 7, so the last byte
// is a lone CR, which counts as a line end without an LF.
TEST_F(BufferedFileTest, HandleOverMemory) {
  const char text[] = "  12.5x\r";
  SBufferedFile* f = BufferedFile_OpenMemory(text, 8);
  double d = 0;
  EXPECT_EQ(BufferedFile_ReadNumber(f, &d), 4);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(BufferedFile_ReadChar(f), 'x');
  EXPECT_TRUE(BufferedFile_Eoln(f));
  EXPECT_FALSE(BufferedFile_Open("absent.txt", "r"));
  BufferedFile_Close(f);
}
