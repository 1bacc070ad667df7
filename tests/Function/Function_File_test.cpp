/*
 * Calls the file built-ins by name against a game folder and a save folder, then checks the files,
 * the return values and the log. Reading looks in the save folder first and then in the game
 * folder, while writing, deleting and renaming touch only the save folder. The suites share one
 * fixture under several names. Binary and text files are used through numbered slots, the legacy
 * calls through one implied file. Closing a file comes before reading it back from disk. The last
 * test fixes the order of the function table.
 */
#include <unistd.h>

#include "Function/FileTest.h"

using FileBinaryTest = FileAreaTest;
using FileTextTest = FileAreaTest;
using FileLegacyTest = FileAreaTest;
using FileFolderTest = FileAreaTest;
using FileMiscTest = FileAreaTest;

// --------------------------------------------------------------- binary files

TEST_F(FileBinaryTest, ThirtyOneSlotsThenTheMaximumIsReported) {
  // Slots are numbered from 1 to 31, and a failed open gives -1. After slot 7 is closed the next
  // open gets 7 again, since it is the only free one.
  for (int i = 1; i <= 31; ++i) EXPECT_EQ(Call("file_bin_open", {("f" + std::to_string(i)).c_str(), 1}).Real(), i);
  EXPECT_EQ(Call("file_bin_open", {"one_more", 1}).Real(), -1);
  EXPECT_TRUE(Logged("Cannot open another file (maximum exceeded)."));
  Call("file_bin_close", {7});
  EXPECT_EQ(Call("file_bin_open", {"again", 1}).Real(), 7);
}

TEST_F(FileBinaryTest, ReadWriteModeCreatesOrKeepsTheFile) {
  Val slot = Call("file_bin_open", {"new.bin", 2});
  ASSERT_EQ(slot.Real(), 1);
  // Only the low byte is stored: 300 becomes 44. The write further down replaces that third byte.
  for (int b : {1, 2, 300}) Call("file_bin_write_byte", {slot, b});
  EXPECT_EQ(Call("file_bin_size", {slot}).Real(), 3);
  Call("file_bin_seek", {slot, 1});
  EXPECT_EQ(Call("file_bin_read_byte", {slot}).Real(), 2);
  // Reading and writing share one position: after the seek to 1 and one read it stands at 2, so
  // the next write goes over the third byte instead of extending the file.
  EXPECT_EQ(Call("file_bin_position", {slot}).Real(), 2);
  Call("file_bin_write_byte", {slot, 255.5});  // rounds half to even: 256 -> low byte 0
  Call("file_bin_close", {slot});
  // The length is given because the expected text ends in a zero byte, which a plain literal would
  // drop.
  EXPECT_EQ(TempFolder::ReadFile(Save("new.bin")), std::string("\x01\x02\x00", 3));

  slot = Call("file_bin_open", {"new.bin", 2});  // existing: not truncated
  EXPECT_EQ(Call("file_bin_size", {slot}).Real(), 3);
  EXPECT_EQ(Call("file_bin_read_byte", {slot}).Real(), 1);
}

TEST_F(FileBinaryTest, ReadModeServesTheGameFolderAndNeverWritesIt) {
  TempFolder::WriteFile(Game("data.bin"), "AB");
  Val slot = Call("file_bin_open", {"data.bin", 0});
  ASSERT_GT(slot.Real(), 0);
  // The refused write must not move the position either, so the next read still returns the first
  // byte, A.
  Call("file_bin_write_byte", {slot, 'Z'});  // a read slot does not write
  EXPECT_EQ(Call("file_bin_read_byte", {slot}).Real(), 'A');
  EXPECT_EQ(Call("file_bin_read_byte", {slot}).Real(), 'B');
  // Clearing the log makes sure the message found below comes from reading past the end, which
  // returns 0.
  Log().clear();
  EXPECT_EQ(Call("file_bin_read_byte", {slot}).Real(), 0);
  EXPECT_TRUE(Logged("Error reading byte."));

  // Rewriting and read-write opens write into the save folder.
  Call("file_bin_rewrite", {slot});
  // The rewrite turned the read slot into an empty, writable file in the save folder. That is why
  // the save copy holds only Q, while the game folder still has AB.
  Call("file_bin_write_byte", {slot, 'Q'});
  Call("file_bin_close", {slot});
  EXPECT_EQ(TempFolder::ReadFile(Game("data.bin")), "AB");
  EXPECT_EQ(TempFolder::ReadFile(Save("data.bin")), "Q");

  TempFolder::WriteFile(Game("other.bin"), "xy");
  // Opening a game folder file for read and write first brings its content into the save folder.
  // Seeking to 2 and writing z therefore gives xyz there, and the original stays xy.
  slot = Call("file_bin_open", {"other.bin", 2});
  Call("file_bin_seek", {slot, 2});
  Call("file_bin_write_byte", {slot, 'z'});
  Call("file_bin_close", {slot});
  EXPECT_EQ(TempFolder::ReadFile(Game("other.bin")), "xy");
  EXPECT_EQ(TempFolder::ReadFile(Save("other.bin")), "xyz");
}

TEST_F(FileBinaryTest, MisusedSlotsAreReported) {
  // No slot is open in this test, so each call has to report its misuse. The numbers include 0, 32
  // and -1, just outside the valid range of 1 to 31.
  struct Case {
    const char* builtin;
    std::vector<Val> args;
    const char* message;
  } cases[] = {
      {"file_bin_close", {5}, "Trying to close unopened file."},
      {"file_bin_rewrite", {0}, "Trying to rewrite unopened file."},
      {"file_bin_position", {32}, "File is not opened."},
      {"file_bin_size", {-1}, "File is not opened."},
      {"file_bin_seek", {3, 0}, "File is not opened."},
      {"file_bin_read_byte", {1}, "File is not opened."},
      {"file_bin_write_byte", {1, 1}, "File is not opened."},
  };
  for (auto& c : cases) {
    // Several cases expect the same message, so the log is cleared to keep an earlier one from
    // answering for a later one.
    Log().clear();
    CallNamed(c.builtin, c.args);
    EXPECT_TRUE(Logged(c.message)) << c.builtin;
  }
  EXPECT_EQ(Call("file_bin_open", {"missing.bin", 0}).Real(), -1);
  EXPECT_TRUE(Logged("Error opening binary file missing.bin\n"));
}

// --------------------------------------------------------------- text files

TEST_F(FileTextTest, StringsStopBeforeTheLineEndAndReadlnTakesIt) {
  // The first line ends in CR LF and the last has no line end. Reading a string stops before the
  // CR, eoln then answers 1, and readln returns the rest of the line, here just the CR LF. After
  // "cd" the end is reached, and further reads give empty text.
  TempFolder::WriteFile(Game("lines.txt"), "ab\r\ncd");
  Val f = Call("file_text_open_read", {"lines.txt"});
  ASSERT_EQ(f.Real(), 1);
  EXPECT_EQ(Call("file_text_read_string", {f}).Str(), "ab");
  EXPECT_EQ(Call("file_text_eoln", {f}).Real(), 1);
  EXPECT_EQ(Call("file_text_readln", {f}).Str(), "\r\n");
  EXPECT_EQ(Call("file_text_read_string", {f}).Str(), "cd");
  EXPECT_EQ(Call("file_text_eof", {f}).Real(), 1);
  EXPECT_EQ(Call("file_text_read_string", {f}).Str(), "");
  EXPECT_EQ(Call("file_text_readln", {f}).Str(), "");
  Call("file_text_close", {f});
}

TEST_F(FileTextTest, NumbersByteOrderMarksAndStrings) {
  // The literal is split because A is also a hex digit and would otherwise be read as part of the
  // last escape. The three bytes before it are the UTF-8 byte order mark, which must not turn up
  // in the text.
  TempFolder::WriteFile(Game("bom.txt"), "\xEF\xBB\xBF" "A");
  Val f = Call("file_text_open_read", {"bom.txt"});
  EXPECT_EQ(Call("file_text_read_string", {f}).Str(), "A");

  Val g = Call("file_text_open_from_string", {"  12.5x 7"});
  // The slot is 2 because the first file is still open; text held in memory takes a slot just like
  // a file.
  EXPECT_EQ(g.Real(), 2);
  // Leading blanks are skipped and the number ends at the first character that does not fit, so
  // 12.5 is read and "x 7" is left for the next call.
  EXPECT_DOUBLE_EQ(Call("file_text_read_real", {g}).Real(), 12.5);
  EXPECT_EQ(Call("file_text_read_string", {g}).Str(), "x 7");
  EXPECT_EQ(Call("file_text_read_real", {g}).Real(), 0);  // at the end: nothing to read

  // The save folder wins over the game folder.
  TempFolder::WriteFile(Game("both.txt"), "game");
  PutSave("both.txt", "save");
  Val h = Call("file_text_open_read", {"both.txt"});
  EXPECT_EQ(Call("file_text_readln", {h}).Str(), "save");

  EXPECT_EQ(Call("file_text_open_read", {"absent.txt"}).Real(), -1);
  EXPECT_TRUE(Logged("ERROR!!! :: Failed to open file: absent.txt\n"));
  EXPECT_EQ(Call("file_text_open_read", {3}).Real(), -1);
  EXPECT_TRUE(Logged("ERROR!!! :: wrong type for filename\n"));
}

TEST_F(FileTextTest, WritesLandInTheSaveFolder) {
  Val f = Call("file_text_open_write", {"sub/out.txt"});
  ASSERT_GT(f.Real(), 0);
  EXPECT_TRUE(Logged("Output file is " + Save("sub/out.txt")));
  // A real is followed by a space and a string by nothing, so 1.5, x and 3 come out as "1.5 x3".
  // The legacy writer formats reals differently.
  Call("file_text_write_real", {f, 1.5});
  Call("file_text_write_string", {f, "x"});
  Call("file_text_write_string", {f, 3});  // any other value in its text form
  Call("file_text_writeln", {f});
  Call("file_text_close", {f});
  EXPECT_EQ(TempFolder::ReadFile(Save("sub/out.txt")), "1.5 x3\n");
  EXPECT_FALSE(Exists(Game("sub/out.txt")));
}

TEST_F(FileTextTest, AppendContinuesACopyOfAGameFolderFile) {
  TempFolder::WriteFile(Game("log.txt"), "one\n");
  // Appending must not touch the game folder, so the existing content is copied to the save folder
  // first and the new text goes after it there.
  Val f = Call("file_text_open_append", {"log.txt"});
  Call("file_text_write_string", {f, "two"});
  Call("file_text_close", {f});
  EXPECT_EQ(TempFolder::ReadFile(Save("log.txt")), "one\ntwo");
  EXPECT_EQ(TempFolder::ReadFile(Game("log.txt")), "one\n");
}

TEST_F(FileTextTest, SlotMisuseIsReported) {
  // A slot works in one direction only: r is open for reading and w for writing, and each is then
  // used the wrong way round.
  Val r = Call("file_text_open_from_string", {"a"});
  Val w = Call("file_text_open_write", {"w.txt"});
  Log().clear();
  Call("file_text_write_string", {r, "x"});
  EXPECT_TRUE(Logged("File not opened for writing."));
  Call("file_text_read_string", {w});
  EXPECT_TRUE(Logged("File is not opened for reading."));
  Call("file_text_eof", {0});
  EXPECT_TRUE(Logged("File is not opened for reading."));
  Call("file_text_close", {32});
  EXPECT_TRUE(Logged("Trying to close unexisting text file."));
  // Slots 1 and 2 are still held by r and w, so this loop takes the remaining 29 and the next open
  // has to fail.
  for (int i = 3; i <= 31; ++i) Call("file_text_open_from_string", {"x"});
  EXPECT_EQ(Call("file_text_open_from_string", {"x"}).Real(), -1);
  EXPECT_TRUE(Logged("Cannot open another file (maximum exceeded)."));
}

// --------------------------------------------------------------- the legacy file

TEST_F(FileLegacyTest, WritesAndReadsTheOneFile) {
  Call("file_open_write", {"legacy.txt"});
  Call("file_write_real", {1.5});
  Call("file_writeln", {});
  Call("file_write_string", {"ab\r\ncd\n"});
  Call("file_close", {});
  // The legacy real is padded to ten characters with four decimals: four blanks and 1.5000.
  // Strings are written unchanged, including the CR.
  EXPECT_EQ(TempFolder::ReadFile(Save("legacy.txt")), "    1.5000\nab\r\ncd\n");

  Call("file_open_read", {"legacy.txt"});
  EXPECT_DOUBLE_EQ(Call("file_read_real", {}).Real(), 1.5);
  // Only the line end is left after the number. Unlike file_text_readln, which returned CR LF
  // above, the legacy reader swallows a CR on the way, so the line after "ab" also ends in a bare
  // LF.
  EXPECT_EQ(Call("file_readln", {}).Str(), "\n");
  EXPECT_EQ(Call("file_read_string", {}).Str(), "ab");  // the CR is consumed
  EXPECT_EQ(Call("file_readln", {}).Str(), "\n");
  EXPECT_EQ(Call("file_readln", {}).Str(), "cd\n");
  EXPECT_EQ(Call("file_read_string", {}).Str(), "");
  EXPECT_EQ(Call("file_eof", {}).Real(), 1);
  Log().clear();
  // The file is open, but for reading, so the write is refused. After the close, reading and
  // asking for the end are refused too, and an open that failed leaves nothing open for readln.
  Call("file_write_string", {"x"});
  EXPECT_TRUE(Logged("File not opened for writing."));
  Call("file_close", {});
  Call("file_read_real", {});
  EXPECT_TRUE(Logged("File not opened for reading."));
  Call("file_eof", {});
  EXPECT_TRUE(Logged("File is not opened for reading."));
  Call("file_open_read", {"absent.txt"});
  Call("file_readln", {});
  EXPECT_TRUE(Logged("File not opened for reading."));
}

// --------------------------------------------------------------- refusals

// Names that leave the game and save folders open nothing and write nothing.
TEST_F(FileFolderTest, NamesOutsideTheFoldersAreRefused) {
  TempFolder::WriteFile(root_ / "outside.txt", "secret");
  const std::string outside = root_ / "outside.txt";
  // Three ways out are tried: a step to the parent, an absolute path, and a path that enters a
  // subfolder before climbing above the start.
  const std::string names[] = {"../outside.txt", outside, "sub/../../outside.txt"};
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Call("file_exists", {n.c_str()}).Real(), 0);
    EXPECT_EQ(Call("file_text_open_read", {n.c_str()}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {n.c_str(), 0}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {n.c_str(), 1}).Real(), -1);
    EXPECT_EQ(Call("file_text_open_write", {n.c_str()}).Real(), -1);
    EXPECT_TRUE(Logged("Error! not allowing save with filename"));
    EXPECT_EQ(Call("file_text_open_append", {n.c_str()}).Real(), -1);
    EXPECT_EQ(Call("file_delete", {n.c_str()}).Real(), 0);
    EXPECT_EQ(Call("file_copy", {"x", n.c_str()}).Real(), -1);
    EXPECT_EQ(Call("file_copy", {n.c_str(), "copy.txt"}).Real(), -1);
    // The legacy open returns nothing to check here, so the refusal is shown by what follows: the
    // write changes nothing and the read gives empty text.
    Call("file_open_write", {n.c_str()});
    Call("file_write_string", {"overwritten"});
    Call("file_open_read", {n.c_str()});
    EXPECT_EQ(Call("file_read_string", {}).Str(), "");
    Call("directory_create", {(n + "_dir").c_str()});
    // Asks to remove the folder that holds everything in this test; if that worked, the check on
    // the next line would not find its file.
    Call("directory_destroy", {root_.Path().c_str()});
    EXPECT_EQ(TempFolder::ReadFile(outside), "secret");
  }
  EXPECT_FALSE(Exists(root_ / "outside.txt_dir"));
  EXPECT_FALSE(Exists(Save("copy.txt")));
}

// A symbolic link inside the save folder leads nowhere outside it: the rule
// holds for the real path, not only for the name.
TEST_F(FileFolderTest, LinksInTheSaveFolderDoNotLeadOutside) {
  TempFolder::WriteFile(root_ / "outside.txt", "secret");
  PutSave("own.txt", "mine");
  // One link leads to a whole folder and the other to a single file. Both names look as if they
  // lie inside the save folder, so a check of the name alone would let them through.
  ASSERT_EQ(symlink(root_.Path().c_str(), Save("out").c_str()), 0);
  ASSERT_EQ(symlink((root_ / "outside.txt").c_str(), Save("file.txt").c_str()), 0);
  const char* names[] = {"out/outside.txt", "file.txt"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Call("file_exists", {n}).Real(), 0);
    EXPECT_EQ(Call("file_text_open_read", {n}).Real(), -1);
    EXPECT_EQ(Call("file_text_open_write", {n}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {n, 2}).Real(), -1);
    EXPECT_EQ(Call("file_delete", {n}).Real(), 0);
    EXPECT_EQ(Call("file_copy", {"own.txt", n}).Real(), -1);
    EXPECT_EQ(Call("file_rename", {"own.txt", n}).Real(), 0);
    EXPECT_EQ(TempFolder::ReadFile(root_ / "outside.txt"), "secret");
  }
  EXPECT_EQ(Call("file_find_first", {"out/*", 0}).Str(), "");
  Call("file_find_close", {});
  // Removing "out" must not follow the link and empty the folder behind it.
  Call("directory_destroy", {"out"});
  EXPECT_TRUE(Exists(root_ / "outside.txt"));
  EXPECT_TRUE(Logged("leads outside the game's folders"));
  // own.txt was the source of every copy and rename above, so it also has to come through the
  // refusals unchanged.
  EXPECT_EQ(TempFolder::ReadFile(Save("own.txt")), "mine");
}

// Copying a file onto itself keeps it; renaming onto a name in use fails and
// keeps both files.
TEST_F(FileFolderTest, CopyOntoItselfAndRenameOntoAnotherKeepTheFiles) {
  PutSave("a.txt", "first");
  PutSave("b.txt", "second");
  // A copy that emptied its target before reading would lose the content here. Note the return
  // values: file_copy gives 0 for success and -1 for failure, while file_rename gives 1 for
  // success and 0 for failure.
  EXPECT_EQ(Call("file_copy", {"a.txt", "a.txt"}).Real(), 0);
  EXPECT_EQ(TempFolder::ReadFile(Save("a.txt")), "first");
  EXPECT_EQ(Call("file_rename", {"a.txt", "b.txt"}).Real(), 0);
  EXPECT_EQ(TempFolder::ReadFile(Save("a.txt")), "first");
  EXPECT_EQ(TempFolder::ReadFile(Save("b.txt")), "second");
  EXPECT_EQ(Call("file_rename", {"a.txt", "c.txt"}).Real(), 1);
  EXPECT_EQ(TempFolder::ReadFile(Save("c.txt")), "first");
}

// --------------------------------------------------------------- files and folders

TEST_F(FileFolderTest, DeleteRenameAndCopyStayInTheSaveFolder) {
  TempFolder::WriteFile(Game("game.txt"), "g");
  // Existence covers both folders, but deleting only the save folder, so a file can exist and
  // still not be deletable.
  EXPECT_EQ(Call("file_exists", {"game.txt"}).Real(), 1);
  EXPECT_EQ(Call("file_delete", {"game.txt"}).Real(), 0);
  EXPECT_TRUE(Exists(Game("game.txt")));

  // The source may come from the game folder, while the target goes to the save folder, where its
  // folder "dir" is made on the way.
  EXPECT_EQ(Call("file_copy", {"game.txt", "dir/copy.txt"}).Real(), 0);
  EXPECT_EQ(TempFolder::ReadFile(Save("dir/copy.txt")), "g");
  EXPECT_EQ(Call("file_rename", {"dir/copy.txt", "dir/moved.txt"}).Real(), 1);
  EXPECT_EQ(Call("file_exists", {"dir/copy.txt"}).Real(), 0);
  EXPECT_EQ(Call("file_rename", {"game.txt", "x.txt"}).Real(), 0);  // not in the save folder
  EXPECT_EQ(Call("file_delete", {"dir/moved.txt"}).Real(), 1);
  EXPECT_FALSE(Exists(Save("dir/moved.txt")));

  EXPECT_EQ(Call("file_copy", {"absent", "y"}).Real(), -1);
  EXPECT_TRUE(Logged("Unable to open source file absent\n"));
}

TEST_F(FileFolderTest, FoldersAndTheDirectorySearch) {
  Call("directory_create", {"a/b"});
  EXPECT_TRUE(Exists(Save("a/b")));
  EXPECT_EQ(Call("directory_exists", {"a/b"}).Real(), 1);
  EXPECT_EQ(Call("directory_exists", {"sub"}).Real(), 1);  // in the game folder
  EXPECT_EQ(Call("directory_exists", {"none"}).Real(), 0);

  // This file lies one level down, so the pattern *.sav must not find it. a.sav is put in both
  // folders and has to be listed once.
  TempFolder::WriteFile(Save("a/one.sav"), "1");
  TempFolder::WriteFile(Game("a.sav"), "x");
  PutSave("a.sav", "y");
  TempFolder::WriteFile(Game("b.sav"), "x");
  std::vector<std::string> found;
  // An empty name ends the search. The order of the names is not fixed, hence the sort before
  // comparing.
  for (Val n = Call("file_find_first", {"*.sav", 0}); !n.Str().empty(); n = Call("file_find_next", {}))
    found.push_back(n.Str());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a.sav", "b.sav"}));
  // The result is the bare name without its folder. Folder b also lies in a, but attribute 0
  // leaves folders out; the next call passes 16 to include them.
  EXPECT_EQ(Call("file_find_first", {"a/*", 0}).Str(), "one.sav");
  EXPECT_EQ(Call("file_find_first", {"*", 16}).Str().empty(), false);
  Call("file_find_close", {});
  EXPECT_EQ(Call("file_find_next", {}).Str(), "");

  EXPECT_EQ(Call("file_attributes", {"a/b", 16}).Real(), 0);  // not a file to read
  EXPECT_EQ(Call("file_attributes", {"b.sav", 1}).Real(), 0);
  // Removing the write permission is what makes attribute 1, read-only, answer 1. Asking the same
  // file for attribute 2 still gives 0.
  chmod(Game("b.sav").c_str(), 0444);
  EXPECT_EQ(Call("file_attributes", {"b.sav", 1}).Real(), 1);
  EXPECT_EQ(Call("file_attributes", {"b.sav", 2}).Real(), 0);

  // The folder still holds one.sav and the folder b, so this removes a whole tree and not just an
  // empty folder.
  Call("directory_destroy", {"a"});
  EXPECT_FALSE(Exists(Save("a")));
}

// --------------------------------------------------------------- path parts, programs, parameters

TEST_F(FileMiscTest, PathParts) {
  // Only the part after the last dot counts as the extension: a.b.txt becomes a.b.png, and
  // f.tar.gz gives .gz. A new extension without a dot gets one, and an argument that is not a
  // string gives empty text. Folder parts may be split by either slash, and the folder comes back
  // without a separator at its end.
  struct Case {
    const char* builtin;
    std::vector<Val> args;
    const char* expected;
  } cases[] = {
      {"filename_change_ext", {"a.b.txt", ".png"}, "a.b.png"},
      {"filename_change_ext", {"readme", "png"}, "readme.png"},
      {"filename_change_ext", {"readme", 1}, ""},
      {"filename_dir", {"C:\\a\\b.txt"}, "C:\\a"},
      {"filename_path", {"C:\\a\\b.txt"}, "C:\\a"},
      {"filename_name", {"C:\\d\\f.txt"}, "f.txt"},
      {"filename_name", {"f.txt"}, "f.txt"},
      {"filename_ext", {"dir/f.tar.gz"}, ".gz"},
      {"filename_drive", {"C:\\x"}, ""},
  };
  for (auto& c : cases) {
    Val result = CallNamed(c.builtin, c.args);
    EXPECT_EQ(result.Str(), c.expected) << c.builtin;
  }
}

TEST_F(FileMiscTest, ParametersEnvironmentAndPrograms) {
  // The words the command-line parser hands over.
  Parameters_Clear();
  // The program's own name is word 0 and is counted, so four words give the valid indexes 0 to 3;
  // both -1 and 4 give empty text.
  for (const char* w : {"/bin/game", "-game", "my game.dat", "x"}) Parameters_Add(w);
  EXPECT_EQ(Call("parameter_count", {}).Real(), 4);
  EXPECT_EQ(Call("parameter_string", {2}).Str(), "my game.dat");
  EXPECT_EQ(Call("parameter_string", {-1}).Str(), "");
  EXPECT_EQ(Call("parameter_string", {4}).Str(), "");

  setenv("TOLVA_FILE_TEST", "v", 1);
  EXPECT_EQ(Call("environment_get_variable", {"TOLVA_FILE_TEST"}).Str(), "v");
  // The variable is removed again, which restores the environment and also checks that an unset
  // name gives empty text.
  unsetenv("TOLVA_FILE_TEST");
  EXPECT_EQ(Call("environment_get_variable", {"TOLVA_FILE_TEST"}).Str(), "");

  // The program "true" ends with status 0 and is named without a folder, so it has to be found by
  // a path search. A program that cannot be started gives -1 and a message.
  EXPECT_EQ(Call("execute_program", {"true", "", 1}).Real(), 0);
  EXPECT_EQ(Call("execute_program", {"/no/such/program", "", 1}).Real(), -1);
  EXPECT_TRUE(Logged("Cannot execute /no/such/program\n"));
}

// The registered names and argument counts, in their fixed order.
TEST_F(FileMiscTest, RegistrationOrder) {
  // A function's place in this list is its id, so adding or moving a name shifts the ids after it.
  // The list goes beyond files, because the registry, ini, http, json and zip functions are
  // registered in the same table.
  const std::pair<const char*, int> expected[] = {
      {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
      {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
      {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
      {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
      {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
      {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1},
      {"file_open_read", 1}, {"file_open_write", 1}, {"file_open_append", 1}, {"file_close", 0},
      {"file_read_string", 0}, {"file_read_real", 0}, {"file_readln", 0}, {"file_eof", 0},
      {"file_write_string", 1}, {"file_write_real", 1}, {"file_writeln", 0}, {"file_exists", 1},
      {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
      {"directory_create", 1}, {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0},
      {"file_find_close", 0}, {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1},
      {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2},
      {"execute_program", 3}, {"execute_shell", 2}, {"parameter_count", 0}, {"parameter_string", 1},
      {"environment_get_variable", 1}, {"registry_write_string", 2}, {"registry_write_real", 2},
      {"registry_read_string", 1}, {"registry_read_real", 1}, {"registry_exists", 1},
      {"registry_write_string_ext", 3}, {"registry_write_real_ext", 3}, {"registry_read_string_ext", 2},
      {"registry_read_real_ext", 2}, {"registry_exists_ext", 2}, {"registry_set_root", 1},
      {"ini_open_from_string", 1}, {"ini_open", 1}, {"ini_close", 0}, {"ini_read_string", 3},
      {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2},
      {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1}, {"http_post_string", 2}, {"http_get", 1},
      {"http_get_file", 2}, {"http_request", 4}, {"json_encode", 1}, {"json_decode", 1}, {"zip_unzip", 2},
  };
  // This has to stop the test when the counts differ, because the loop uses the table's count to
  // index the expected list and would otherwise run past its end.
  ASSERT_EQ(g_BuiltinFunctionCount, int32_t(std::size(expected)));
  for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
    EXPECT_STREQ(Function_GetName(i), expected[i].first);
    EXPECT_EQ(Function_GetArgCount(i), expected[i].second) << expected[i].first;
  }
}
