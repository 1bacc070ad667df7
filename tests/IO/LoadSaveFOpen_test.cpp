#include "Files/IO/LoadSaveFOpen.h"

#include "Files/Buffer/IBuffer.h"

#include "support/GameFolders.h"

using BufferedFileTest = GameFoldersTest;

TEST_F(BufferedFileTest, CharactersNumbersAndTheEnd) {
  const char text[] = "  12.5x\r";
  SBufferedFile* f = BufferedFile_OpenMemory(text, 8);
  double d = 0;
  EXPECT_EQ(BufferedFile_ReadNumber(f, &d), 4);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(BufferedFile_Tell(f), 6);
  EXPECT_FALSE(BufferedFile_Eoln(f));
  EXPECT_EQ(BufferedFile_ReadChar(f), 'x');
  EXPECT_TRUE(BufferedFile_Eoln(f));
  // The white space before a number is consumed even when none follows.
  EXPECT_EQ(BufferedFile_ReadNumber(f, &d), 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(BufferedFile_Tell(f), 8);
  EXPECT_EQ(BufferedFile_ReadChar(f), 0xFF);
  EXPECT_EQ(BufferedFile_Tell(f), 9);
  EXPECT_TRUE(BufferedFile_Eof(f));
  EXPECT_EQ(BufferedFile_Seek(f, 2, 2), 6);
  EXPECT_EQ(BufferedFile_Seek(f, 5, 7), 6);
  BufferedFile_Close(f);
}

TEST_F(BufferedFileTest, ByteOrderMarkAndAppend) {
  TempFolder::WriteFile(game_ + "/bom.txt", "\xEF\xBB\xBF" "A");
  SBufferedFile* f = BufferedFile_Open("bom.txt", "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(BufferedFile_Tell(f), 3);
  EXPECT_EQ(BufferedFile_ReadChar(f), 'A');
  BufferedFile_Close(f);
  EXPECT_EQ(BufferedFile_Open("absent.txt", "r"), nullptr);

  TempFolder::WriteFile(game_ + "/ten.bin", "0123456789");
  f = BufferedFile_Open("ten.bin", "a");
  EXPECT_EQ(BufferedFile_Tell(f), 10);
  f->contents->WriteBlock("abcde", 1, 5);
  BufferedFile_Close(f);
  EXPECT_EQ(TempFolder::ReadFile(save_ + "/ten.bin"), "0123456789abcde");
  EXPECT_EQ(TempFolder::ReadFile(game_ + "/ten.bin"), "0123456789");
}
