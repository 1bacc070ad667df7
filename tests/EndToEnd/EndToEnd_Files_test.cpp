// The file families in games a user runs: started from the home folder that
// holds the save folder ($XDG_DATA_HOME under it), one run writes and a second
// run reads back exactly what was written. A run killed in the middle of its
// saves leaves every file whole, and the next start clears the unfinished
// copies; a save that does not fit keeps the old file, says so and the game
// goes on.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zip.h>

#include <string>
#include <vector>

#include "Graphics_API/Graphics_Image.h"
#include "Sound/MpegToneFile.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameFromHome.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

constexpr char kGameName[] = "FilesProbe";

// One check of a family: statements to run, then an expression whose text form
// the game prints as "R<n>=<text>"; what the built-ins give by their rules.
struct SRow {
  std::string code;
  std::string expression;
  std::string expected;
};

std::string RowsCode(const std::vector<SRow>& rows) {
  std::string code;
  for (size_t i = 0; i < rows.size(); ++i) {
    code += rows[i].code + "\n";
    if (!rows[i].expression.empty())
      code += "show_debug_message(\"R" + std::to_string(i) + "=\" + string(" + rows[i].expression + "));\n";
  }
  return code;
}

void ExpectRows(const SRunResult& r, const std::vector<SRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].expression.empty()) continue;
    EXPECT_TRUE(r.Printed("R" + std::to_string(i) + "=" + rows[i].expected))
        << rows[i].code << " " << rows[i].expression << " should give " << rows[i].expected << "\n"
        << r.Describe();
  }
}

// A user's home folder: the working folder of every run and the parent of the
// save area, as when the game is started from a terminal at ~.
class FilesFromHome : public GameFromHome {
 protected:
  FilesFromHome() : GameFromHome(kGameName, "obj_files", 6) {}

  SRunResult Run(const std::vector<SRow>& rows, SRunOptions o) {
    SRunResult r = RunGame(Game(RowsCode(rows) + "show_debug_message(\"done\");"), o);
    EXPECT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("done")) << r.Describe();
    ExpectRows(r, rows);
    return r;
  }
  SRunResult Run(const std::vector<SRow>& rows) { return Run(rows, Options()); }
};

// Names in a folder tree that carry the engine's temporary mark.
void FindTemporary(const std::string& folder, std::vector<std::string>* found) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) FindTemporary(path, found);
    else if (name.size() == 18 && name.compare(0, 12, ".tolva-part-") == 0) found->push_back(path);
  }
  closedir(d);
}

std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& scratch) {
  int error = 0;
  zip_t* z = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return "";
  for (const auto& e : entries) {
    if (!e.first.empty() && e.first.back() == '/') {
      zip_dir_add(z, e.first.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* src = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
    zip_file_add(z, e.first.c_str(), src, ZIP_FL_ENC_UTF_8);
  }
  if (zip_close(z) != 0) return "";
  return TempFolder::ReadFile(scratch);
}

// An archive whose entries are stored or deflated as asked; an entry marked
// so keeps its bytes whole but carries a wrong check sum (in its local header
// and in the central directory alike; its sum must be the only one of its
// value).
struct SZipEntry {
  std::string name, body;
  int32_t method;
  bool wrongSum;
};

std::string ZipWithSums(const std::vector<SZipEntry>& entries, const std::string& scratch) {
  int error = 0;
  zip_t* z = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return "";
  for (const SZipEntry& e : entries) {
    zip_int64_t i = zip_file_add(z, e.name.c_str(), zip_source_buffer(z, e.body.data(), e.body.size(), 0), 0);
    if (i < 0 || zip_set_file_compression(z, zip_uint64_t(i), e.method, 0) != 0) return "";
  }
  if (zip_close(z) != 0) return "";
  std::string bytes = TempFolder::ReadFile(scratch);
  z = zip_open(scratch.c_str(), ZIP_RDONLY, &error);
  if (!z) return "";
  for (size_t i = 0; i < entries.size(); ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) != 0 || st.comp_method != entries[i].method) bytes.clear();
    if (!entries[i].wrongSum || bytes.empty()) continue;
    const char sum[4] = {char(st.crc), char(st.crc >> 8), char(st.crc >> 16), char(st.crc >> 24)};
    int patched = 0;
    for (const auto& header : {std::make_pair(std::string("PK\x03\x04"), size_t(14)),
                               std::make_pair(std::string("PK\x01\x02"), size_t(16))})
      for (size_t at = bytes.find(header.first); at != std::string::npos; at = bytes.find(header.first, at + 1))
        if (bytes.compare(at + header.second, 4, sum, 4) == 0) {
          bytes[at + header.second] = char(bytes[at + header.second] ^ 0x5A);
          ++patched;
        }
    if (patched != 2) bytes.clear();
  }
  zip_discard(z);
  return bytes;
}

// ---------------------------------------------------------------- text files

TEST_F(FilesFromHome, TextFilesWrittenAreReadBackByTheNextRun) {
  Run({
      {"f = file_text_open_write(\"notes/a.txt\"); file_text_write_string(f, \"hello\");"
       "file_text_write_real(f, 2.5); file_text_writeln(f); file_text_write_string(f, \"second\");"
       "file_text_close(f);",
       "f >= 1", "1"},
      // Appending continues the file; nothing is written before the close.
      {"f = file_text_open_append(\"notes/a.txt\"); file_text_writeln(f); file_text_write_string(f, \"third\");",
       "file_exists(\"notes/a.txt\")", "1"},
      {"file_text_close(f);", "", ""},
      {"file_open_write(\"old.txt\"); file_write_string(\"abc\"); file_writeln(); file_write_real(3); file_close();"
       "file_open_append(\"old.txt\"); file_writeln(); file_write_string(\"z\"); file_close();",
       "", ""},
  });
  // Exactly the bytes written, in the save folder, with no leftover beside them.
  EXPECT_EQ(TempFolder::ReadFile(Save("notes/a.txt")), "hello2.5 \nsecond\nthird");
  EXPECT_EQ(TempFolder::ReadFile(Save("old.txt")), "abc\n    3.0000\nz");
  std::vector<std::string> temps;
  FindTemporary(Save(), &temps);
  EXPECT_TRUE(temps.empty()) << temps[0];

  Run({
      {"f = file_text_open_read(\"notes/a.txt\");", "f >= 1", "1"},
      {"", "file_text_read_string(f)", "hello2.5 "},
      {"", "file_text_eoln(f)", "1"},
      {"", "string_length(file_text_readln(f))", "1"},
      {"", "file_text_read_string(f)", "second"},
      {"file_text_readln(f);", "file_text_read_string(f)", "third"},
      {"", "file_text_eof(f)", "1"},
      {"file_text_close(f); g = file_text_open_from_string(\"  12.5x\");", "file_text_read_real(g)", "12.50"},
      {"file_text_close(g);", "file_text_open_read(\"missing.txt\")", "-1"},
      // The legacy string read consumes the line end it stops at; the number scan does not.
      {"file_open_read(\"old.txt\");", "file_read_string()", "abc"},
      {"", "file_read_real()", "3"},
      {"", "string_length(file_readln())", "1"},
      {"", "file_read_string()", "z"},
      {"", "file_eof()", "1"},
      {"file_close();", "", ""},
  });
}

// ---------------------------------------------------------------- binary files

TEST_F(FilesFromHome, BinaryFilesWrittenAreReadBackByTheNextRun) {
  Run({
      {"f = file_bin_open(\"bin/data.bin\", 1); file_bin_write_byte(f, 1); file_bin_write_byte(f, 2);"
       "file_bin_write_byte(f, 255);",
       "file_bin_position(f)", "3"},
      {"file_bin_close(f); f = file_bin_open(\"bin/data.bin\", 2);", "file_bin_size(f)", "3"},
      {"file_bin_seek(f, 3); file_bin_write_byte(f, 7);", "file_bin_size(f)", "4"},
      {"file_bin_close(f); f = file_bin_open(\"bin/re.bin\", 1); file_bin_write_byte(f, 5);"
       "file_bin_rewrite(f); file_bin_write_byte(f, 6); file_bin_close(f);",
       "", ""},
  });
  EXPECT_EQ(TempFolder::ReadFile(Save("bin/data.bin")), std::string("\x01\x02\xff\x07", 4));
  EXPECT_EQ(TempFolder::ReadFile(Save("bin/re.bin")), "\x06");
  Run({
      {"f = file_bin_open(\"bin/data.bin\", 0);", "file_bin_size(f)", "4"},
      {"", "file_bin_read_byte(f)", "1"},
      {"file_bin_seek(f, 2);", "file_bin_read_byte(f)", "255"},
      {"", "file_bin_read_byte(f)", "7"},
      {"", "file_bin_position(f)", "4"},
      {"file_bin_close(f); f = file_bin_open(\"bin/re.bin\", 0);", "file_bin_read_byte(f)", "6"},
      {"file_bin_close(f);", "file_bin_open(\"bin/none.bin\", 0)", "-1"},
  });
}

// ---------------------------------------------------------------- names that can never be written

// A writer that hands out a handle refuses at once a name whose file could
// never be made (no file name, a folder, a name longer than a file name may
// be); and every family maps names with one length limit, so what is written
// is found and read back, and what is too long is refused alike everywhere.
TEST_F(FilesFromHome, NamesThatCanNeverBeWrittenAreRefusedWhenOpened) {
  const std::string tooLongLeaf = std::string(300, 'n') + ".txt";
  // Folders of 200 bytes each: no part is longer than a file name may be.
  auto deep = [](size_t total) {
    std::string name;
    while (name.size() + 210 < total) name += std::string(200, 'd') + "/";
    return name + std::string(total - name.size() - 4, 'f') + ".txt";
  };
  const std::string fits = deep(900), tooLong = deep(1008);
  ASSERT_LT(Save(fits).size(), 1024u);
  ASSERT_GT(Save(tooLong).size(), 1024u);
  auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
  const std::string longest(254, 'l');
  SRunResult r = Run({
      {"", "file_text_open_write(\"\")", "-1"},
      {"", "file_text_open_write(\".\")", "-1"},
      {"", "file_text_open_write(\"trailing.txt/\")", "-1"},
      {"", "file_text_open_write(" + quoted(tooLongLeaf) + ")", "-1"},
      {"", "file_text_open_append(" + quoted(tooLongLeaf) + ")", "-1"},
      {"", "file_text_open_append(\"sub/\")", "-1"},
      {"", "file_bin_open(" + quoted(tooLongLeaf) + ", 1)", "-1"},
      {"", "file_bin_open(\"trailing.bin/\", 2)", "-1"},
      {"", "file_bin_open(\"\", 1)", "-1"},
      // One limit: a name that fits is written, found and read back; a longer one is refused by every family.
      {"f = file_text_open_write(" + quoted(fits) + "); file_text_write_string(f, \"deep\"); file_text_close(f);",
       "file_exists(" + quoted(fits) + ")", "1"},
      {"f = file_text_open_read(" + quoted(fits) + ");", "file_text_read_string(f)", "deep"},
      {"file_text_close(f);", "file_text_open_write(" + quoted(tooLong) + ")", "-1"},
      {"b = buffer_create(1, 1, 1); buffer_save(b, " + quoted(tooLong) + ");", "file_exists(" + quoted(tooLong) + ")",
       "0"},
      {"", "file_text_open_read(" + quoted(tooLong) + ")", "-1"},
      // A name as long as a file name may be is written by every writer.
      {"f = file_text_open_write(" + quoted(longest + "t") + "); file_text_write_string(f, \"edge\"); file_text_close(f);"
       "f = file_text_open_read(" + quoted(longest + "t") + ");",
       "file_text_read_string(f)", "edge"},
      {"file_text_close(f); bf = file_bin_open(" + quoted(longest + "b") + ", 1); file_bin_write_byte(bf, 7);"
       "file_bin_close(bf); bf = file_bin_open(" + quoted(longest + "b") + ", 0);",
       "file_bin_read_byte(bf)", "7"},
      {"file_bin_close(bf); buffer_save(b, " + quoted(longest + "u") + ");", "file_exists(" + quoted(longest + "u") + ")",
       "1"},
      {"ini_open(" + quoted(longest + "i") + "); ini_write_string(\"s\", \"k\", \"v\"); ini_close(); ini_open(" +
           quoted(longest + "i") + ");",
       "ini_read_string(\"s\", \"k\", \"none\")", "v"},
      {"ini_close();", "file_copy(" + quoted(longest + "t") + ", " + quoted(longest + "c") + ")", "0"},
  });
  EXPECT_EQ(TempFolder::ReadFile(Save(longest + "c")), "edge");
  // Each refusal at open says which file and why, once.
  struct SLine {
    std::string name, reason;
  };
  const SLine lines[] = {{tooLongLeaf, "File name too long"}, {"trailing.txt/", "Is a directory"},
                         {"sub/", "Is a directory"}, {"trailing.bin/", "Is a directory"}};
  for (const SLine& l : lines) {
    std::string line = "Cannot write " + Save(l.name) + ": " + l.reason;
    size_t at = r.output.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line << "\n" << r.Describe();
  }
  EXPECT_EQ(TempFolder::ReadFile(Save(fits)), "deep");
  struct stat st;
  EXPECT_NE(stat(Save("trailing.txt").c_str(), &st), 0);
  EXPECT_NE(stat(Save("trailing.bin").c_str(), &st), 0);
  std::vector<std::string> temps;
  FindTemporary(Save(), &temps);
  EXPECT_TRUE(temps.empty()) << temps[0];
}

// ---------------------------------------------------------------- files, folders and names

TEST_F(FilesFromHome, FilesAndFoldersKeepTheirPlacesAcrossRuns) {
  Run({
      {"f = file_text_open_write(\"src.txt\"); file_text_write_string(f, \"payload\"); file_text_close(f);"
       "directory_create(\"saves/slot1\");",
       "directory_exists(\"saves/slot1\")", "1"},
      {"", "file_copy(\"src.txt\", \"saves/slot1/copy.txt\")", "0"},
      {"", "file_rename(\"saves/slot1/copy.txt\", \"saves/slot1/moved.txt\")", "1"},
      // Renaming never replaces: the source stays where it is.
      {"file_copy(\"src.txt\", \"gone.txt\");", "file_rename(\"gone.txt\", \"src.txt\")", "0"},
      {"", "file_delete(\"gone.txt\")", "1"},
      {"", "file_exists(\"gone.txt\")", "0"},
      {"", "file_copy(\"absent.txt\", \"x.txt\")", "-1"},
  });
  EXPECT_EQ(TempFolder::ReadFile(Save("saves/slot1/moved.txt")), "payload");
  Run({
      {"", "directory_exists(\"saves/slot1\")", "1"},
      {"", "file_exists(\"saves/slot1/moved.txt\")", "1"},
      {"", "file_exists(\"saves/slot1/copy.txt\")", "0"},
      {"", "file_find_first(\"saves/slot1/*.txt\", 0)", "moved.txt"},
      {"", "file_find_next()", ""},
      {"file_find_close();", "file_attributes(\"saves/slot1/moved.txt\", 1)", "0"},
      {"directory_destroy(\"saves\");", "directory_exists(\"saves\")", "0"},
      {"", "filename_name(\"a/b/c.txt\")", "c.txt"},
      {"", "filename_path(\"a/b/c.txt\")", "a/b"},
      {"", "filename_dir(\"a/b/c.txt\")", "a/b"},
      {"", "filename_ext(\"a/b/c.txt\")", ".txt"},
      {"", "filename_drive(\"a/b/c.txt\")", ""},
      {"", "filename_change_ext(\"a/b/c.txt\", \".dat\")", "a/b/c.dat"},
  });
}

// ---------------------------------------------------------------- ini files

// A value reads the same in the session that wrote it, after the file is
// opened again, and in the next run: blanks and quotes inside it included; a
// value ends before its first line break.
TEST_F(FilesFromHome, IniFilesWrittenAreReadBackByTheNextRun) {
  struct SValue {
    std::string key, code, reads;
  };
  const SValue values[] = {
      {"blanks", "\"  two  \"", "[  two  ]"},
      {"quoted", "\"say \" + chr(34) + \"hi\" + chr(34)", "[say \"hi\"]"},
      {"quotes", "chr(34) + chr(39) + chr(34)", "[\"'\"]"},
      {"comment", "\"a ; b # c\"", "[a ; b # c]"},
      {"lines", "\"one\" + chr(10) + \"[evil]\" + chr(13) + \"k=1\"", "[one]"},
  };
  std::vector<SRow> session, reopened, nextRun;
  for (const SValue& v : values) {
    std::string read = "\"[\" + ini_read_string(\"odd\", \"" + v.key + "\", \"none\") + \"]\"";
    session.push_back({"ini_write_string(\"odd\", \"" + v.key + "\", " + v.code + ");", read, v.reads});
    reopened.push_back({"", read, v.reads});
    nextRun.push_back({"", read, v.reads});
  }
  reopened.insert(reopened.begin(), SRow{"ini_close(); ini_open(\"conf/odd.ini\");", "ini_section_exists(\"evil\")", "0"});
  nextRun.insert(nextRun.begin(), SRow{"ini_open(\"conf/odd.ini\");", "ini_key_exists(\"odd\", \"k\")", "0"});
  session.insert(session.begin(), SRow{"ini_open(\"conf/odd.ini\");", "", ""});
  session.insert(session.end(), reopened.begin(), reopened.end());
  session.push_back({"ini_close();", "", ""});
  Run(session);
  Run(nextRun);

  Run({
      {"ini_open(\"conf/settings.ini\"); ini_write_string(\"player\", \"name\", \"Ada\");"
       "ini_write_real(\"player\", \"level\", 3); ini_write_string(\"gone\", \"k\", \"v\");",
       "ini_section_exists(\"gone\")", "1"},
      {"ini_section_delete(\"gone\");", "ini_section_exists(\"gone\")", "0"},
      {"ini_close();", "file_exists(\"conf/settings.ini\")", "1"},
  });
  Run({
      {"ini_open(\"conf/settings.ini\");", "ini_read_string(\"player\", \"name\", \"?\")", "Ada"},
      {"", "ini_read_real(\"player\", \"level\", 0)", "3"},
      {"", "ini_key_exists(\"player\", \"name\")", "1"},
      {"", "ini_section_exists(\"gone\")", "0"},
      {"ini_key_delete(\"player\", \"name\");", "ini_key_exists(\"player\", \"name\")", "0"},
      {"", "ini_read_string(\"player\", \"name\", \"dflt\")", "dflt"},
      {"ini_close(); ini_open_from_string(\"[a]\" + chr(10) + \"b=41\");", "ini_read_real(\"a\", \"b\", 0) + 1",
       "42"},
      {"", "ini_close() != \"\"", "1"},
  });
}

// Section and key names the file form would read back as other names are
// refused, writing nothing: a section name holding "]" would put its keys
// into another section, a key holding "=" would read back as another key.
TEST_F(FilesFromHome, IniNamesTheFileCannotHoldAreRefused) {
  SRunOptions o = Options();
  o.args.push_back("-noerrors");  // every refusal of the step is reported
  SRunResult r = Run({
      {"ini_open(\"conf/names.ini\"); ini_write_string(\"s]x\", \"k\", \"in\"); ini_write_string(\"s\", \"k=eq\", \"v\");"
       "ini_write_string(\"s\", \" pad\", \"v\"); ini_write_real(\"s\", \"#c\", 1); ini_write_string(\"s\", \"safe\", \"ok\");",
       "ini_section_exists(\"s]x\")", "0"},
      {"ini_close();", "", ""},
  }, o);
  EXPECT_NE(r.output.find("ini_write_string: refused section \"s]x\" key \"k\""), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("ini_write_real: refused section \"s\" key \"#c\""), std::string::npos) << r.Describe();
  Run({
      {"ini_open(\"conf/names.ini\");", "ini_read_string(\"s\", \"safe\", \"?\")", "ok"},
      {"", "ini_key_exists(\"s\", \"k\")", "0"},
      {"", "ini_key_exists(\"s\", \"pad\")", "0"},
  });
}

// An ini name outside the game's folders is refused once when it is opened
// (it reads as an empty document) and once when the changed document is
// closed, as any write of that name is.
TEST_F(FilesFromHome, AnIniNameOutsideTheFoldersIsRefusedOnceWhenOpened) {
  SRunResult r = Run({
      {"ini_open(\"/etc/passwd\"); show_debug_message(\"opened\");", "ini_section_exists(\"root\")", "0"},
      {"ini_write_string(\"a\", \"b\", \"c\"); ini_close();", "", ""},
  });
  const std::string refusal = "Error! not allowing save with filename '/etc/passwd'";
  size_t opened = r.output.find("opened"), first = r.output.find(refusal);
  ASSERT_NE(opened, std::string::npos) << r.Describe();
  EXPECT_LT(first, opened) << r.Describe();
  EXPECT_EQ(r.output.find(refusal, first + 1), r.output.find(refusal, opened)) << "refused twice at open\n"
                                                                              << r.Describe();
  EXPECT_NE(r.output.find(refusal, opened), std::string::npos) << "the close is refused too\n" << r.Describe();
}

// ---------------------------------------------------------------- buffers

TEST_F(FilesFromHome, BufferFilesWrittenAreReadBackByTheNextRun) {
  // Kinds: 1 grow; types: 1 unsigned 8-bit, 11 string.
  std::vector<SRow> saves = {
      {"b = buffer_create(8, 1, 1); buffer_write(b, 1, 7); buffer_write(b, 11, \"hi\");"
       "buffer_save(b, \"buf/one.bin\"); buffer_save_ext(b, \"buf/part.bin\", 1, 3);"
       "buffer_async_group_begin(\"slots\");",
       "buffer_async_group_option(\"showdialog\", 1)", "1"},
      {"", "buffer_async_group_option(\"savepadindex\", 2)", "0"},
      {"buffer_save_async(b, \"slot.bin\", 0, 4);", "buffer_async_group_end() >= 0", "1"},
      {"", "buffer_save_async(b, \"plain.bin\", 0, 2) >= 0", "1"},
  };
  SGame g = Game(RowsCode(saves), "",
                 "show_debug_message(\"saved \" + string(ds_map_find_value(async_load, \"status\")));");
  SRunResult r = RunGame(g, Options());
  ASSERT_TRUE(r.exited) << r.Describe();
  ExpectRows(r, saves);
  EXPECT_EQ(r.output.find("saved 0"), std::string::npos) << r.Describe();
  EXPECT_TRUE(r.Printed("saved 1")) << r.Describe();
  EXPECT_EQ(TempFolder::ReadFile(Save("buf/one.bin")), std::string("\x07hi\0\0\0\0\0", 8));
  EXPECT_EQ(TempFolder::ReadFile(Save("buf/part.bin")), std::string("hi\0", 3));
  // The group's folder lies under the save folder once; no group is "default".
  EXPECT_EQ(TempFolder::ReadFile(Save("slots/slot.bin")), std::string("\x07hi\0", 4));
  EXPECT_EQ(TempFolder::ReadFile(Save("default/plain.bin")), "\x07h");

  std::vector<SRow> rows = {
      {"b = buffer_load(\"buf/one.bin\");", "buffer_get_size(b)", "8"},
      {"", "buffer_read(b, 1)", "7"},
      {"", "buffer_read(b, 11)", "hi"},
      {"c = buffer_create(1, 1, 1); buffer_load_ext(c, \"buf/part.bin\", 2);", "buffer_peek(c, 2, 1)", "104"},
      {"buffer_load_partial(c, \"buf/one.bin\", 1, 2, 0);", "buffer_peek(c, 1, 1)", "105"},
      {"d = buffer_create(1, 1, 1); buffer_async_group_begin(\"slots\"); buffer_load_async(d, \"slot.bin\", 0, 4);"
       "buffer_async_group_end(); e = buffer_create(1, 1, 1); buffer_load_async(e, \"plain.bin\", 0, 2);",
       "", ""},
  };
  r = RunGame(Game(RowsCode(rows), "",
                   "show_debug_message(\"loaded \" + string(ds_map_find_value(async_load, \"status\")) + \" \""
                   " + string(buffer_peek(d, 0, 1)) + \" \" + string(buffer_peek(e, 1, 1)));"),
              Options());
  ExpectRows(r, rows);
  EXPECT_EQ(r.output.find("loaded 0"), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("loaded 1 7"), std::string::npos) << r.Describe();
}

// ---------------------------------------------------------------- highscores, secure maps, zip

TEST_F(FilesFromHome, HighscoresSecureMapsAndZipsAreReadBackByTheNextRun) {
  TempFolder scratch;
  SRunOptions o = Options();
  o.gameFiles = {{"pack.zip", ZipOf({{"a.txt", "A"}, {"dir/", ""}, {"dir/b.txt", "BB"}}, scratch / "p.zip")}};
  // The first run of a player: no save folder exists yet; the highscore table,
  // written at the end of the run, makes it.
  Run({
      // From the new nobody text on, clearing names the empty places with it.
      {"highscore_set_strings(\"Best\", \"---\", \"\"); highscore_clear();", "highscore_name(3)", "---"},
      {"highscore_add(\"Ada\", 300); highscore_add(\"Bob\", 100);", "highscore_name(1)", "Ada"},
      // The table's look and its dialog have no display here; the game goes on.
      {"highscore_set_background(-1); highscore_set_border(1); highscore_set_font(\"Arial\", 12, 0);"
       "highscore_set_colors(0, 0, 0); highscore_show(1); highscore_show_ext(1, -1, 1, 0, 0, \"\", 12);",
       "highscore_name(2)", "Bob"},
  });
  EXPECT_FALSE(TempFolder::ReadFile(Save("hiscore.dat")).empty());
  Run({
      {"", "highscore_name(1)", "Ada"},
      {"", "highscore_value(1)", "300"},
      {"", "highscore_value(2)", "100"},
      {"", "highscore_name(3)", "---"},
      {"m = ds_map_create(); ds_map_add(m, \"gold\", 42);", "ds_map_secure_save(m, \"vault.dat\")", "0"},
      {"", "zip_unzip(\"pack.zip\", \"unpacked\")", "3"},
  },
      o);
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/dir/b.txt")), "BB");
  Run({
      {"m = ds_map_secure_load(\"vault.dat\");", "ds_map_find_value(m, \"gold\")", "42"},
      {"f = file_text_open_read(\"unpacked/a.txt\");", "file_text_read_string(f)", "A"},
      {"file_text_close(f);", "file_exists(\"unpacked/dir/b.txt\")", "1"},
  });
}

// Names longer than the file's reader takes (256 bytes) are kept cut to it,
// before a character rather than through it: the next run reads back every
// place, the long name's and the long nobody text's among them.
TEST_F(FilesFromHome, LongHighscoreNamesAreCutSoTheNextRunReadsEveryPlace) {
  Run({
      {"highscore_set_strings(\"Best\", string_repeat(chr(8364), 100), \"\"); highscore_clear();"
       "highscore_add(\"first\", 300); highscore_add(string_repeat(\"n\", 300), 200); highscore_add(\"third\", 100);",
       "string_byte_length(highscore_name(2))", "256"},
      {"", "string_byte_length(highscore_name(10))", "255"},
  });
  Run({
      {"", "highscore_name(1) + \" \" + string(highscore_value(1))", "first 300"},
      {"", "highscore_name(2) == string_repeat(\"n\", 256)", "1"},
      {"", "highscore_value(2)", "200"},
      {"", "highscore_name(3) + \" \" + string(highscore_value(3))", "third 100"},
      {"", "highscore_name(10) == string_repeat(chr(8364), 85)", "1"},
  });
}

// A score past the table's 32 bits is kept at its limit, and the next run
// reads it back; it never wraps to a negative score that cannot enter.
TEST_F(FilesFromHome, ScoresPastThirtyTwoBitsEnterTheTableAtTheLimit) {
  Run({
      {"highscore_clear(); highscore_add(\"low\", 10); highscore_add(\"big\", 5000000000);",
       "highscore_name(1) + \" \" + string(highscore_value(1))", "big 2147483647"},
      {"highscore_add(\"under\", -5000000000);", "highscore_name(2) + \" \" + string(highscore_value(3))", "low 0"},
  });
  Run({{"", "highscore_name(1) + \" \" + string(highscore_value(1))", "big 2147483647"}});
}

// ---------------------------------------------------------------- saved games

// The first run saves the game; the second finds the file and loads it: the
// globals and the instance come back as they were saved.
TEST_F(FilesFromHome, ASavedGameIsLoadedByTheNextRun) {
  SGame g = Game(
      "if (file_exists(\"slot/save1.dat\")) { x = 5; global.gold = 0; steps = 100; game_load(\"slot/save1.dat\"); }"
      "else { global.gold = 42; x = 123; steps = 0; game_save(\"slot/save1.dat\"); }",
      "steps += 1; if (steps == 3) show_debug_message(\"now \" + string(global.gold) + \" \" + string(x));");
  SRunResult r = RunGame(g, Options());
  EXPECT_TRUE(r.Printed("now 42 123")) << r.Describe();
  struct stat st;
  ASSERT_EQ(stat(Save("slot/save1.dat").c_str(), &st), 0);
  r = RunGame(g, Options());
  EXPECT_TRUE(r.Printed("now 42 123")) << r.Describe();
}

// Started from its own folder, a sub-folder of it (a launcher's), the home
// folder or /, the game saves into the one save area and every start finds
// what the earlier ones saved: relative names, names under working_directory,
// saved games, and the engine's own files.
TEST_F(FilesFromHome, EveryStartingFolderSharesTheOneSaveArea) {
  const std::vector<std::string> starts = {".", "sub", home_.Path(), "/"};
  for (size_t i = 0; i < starts.size(); ++i) {
    std::vector<SRow> rows;
    for (size_t j = 0; j < i; ++j) {
      std::string n = std::to_string(j);
      rows.push_back({"f = file_text_open_read(\"a" + n + ".txt\"); t = file_text_read_string(f); file_text_close(f);",
                      "t", "run" + n});
      rows.push_back({"", "file_exists(working_directory + \"w" + n + ".txt\")", "1"});
      rows.push_back({"", "file_exists(\"g" + n + ".dat\")", "1"});
    }
    std::string n = std::to_string(i);
    rows.push_back({"f = file_text_open_write(\"a" + n + ".txt\"); file_text_write_string(f, \"run" + n + "\");"
                    "file_text_close(f); f = file_text_open_write(working_directory + \"w" + n + ".txt\");"
                    "file_text_close(f); game_save(\"g" + n + ".dat\");",
                    "", ""});
    SRunOptions o = Options();
    o.workingFolder = starts[i];
    SCOPED_TRACE("started from " + starts[i]);
    Run(rows, o);
    for (const char* name : {"a", "w", "g"}) {
      std::string file = Save(std::string(name) + n + (name[0] == 'g' ? ".dat" : ".txt"));
      EXPECT_EQ(access(file.c_str(), F_OK), 0) << file;
    }
  }
  EXPECT_EQ(access(Save("playerachievementcache.dat").c_str(), F_OK), 0);
  EXPECT_NE(access(Save("sub").c_str(), F_OK), 0) << "nothing lands in a folder named after where the game started";
}

// ---------------------------------------------------------------- music from the save folder

// Music the game keeps in its save folder (downloaded, say) plays like music
// shipped beside the game: its name goes through the same lookup.
TEST_F(FilesFromHome, Mp3MusicInTheSaveFolderPlays) {
  for (const std::string& folder : {home_ / ".local", Data(), Save()}) mkdir(folder.c_str(), 0755);
  ASSERT_TRUE(WriteMpegToneFile(Save("tune.mp3"), 8.0));
  // A file that cannot be opened ends the music at once; an 8-second tune still plays 10 frames on, however slow.
  SGame g = Game("snd = sound_add(\"tune.mp3\", 1, 0); sound_play(snd); steps = 0;"
                 "show_debug_message(\"playing \" + string(sound_isplaying(snd)));",
                 "steps += 1; if (steps == 10) show_debug_message(\"still \" + string(sound_isplaying(snd)));"
                 // Heard for two seconds or more (paced frames), or until it ends.
                 "if (steps > 10 && (!sound_isplaying(snd) || steps == 130)) game_end();");
  WaveCapture capture;  // the child inherits the configuration
  SRunOptions o = Options();
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  o.timeoutSeconds = 120;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("playing 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("still 1")) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the music is silent";
}

// ---------------------------------------------------------------- pictures and sounds from files

// A 16-bit mono PCM wave of a short tone.
std::string Wave(int samples) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (int i = 0; i < samples; ++i) data += u16(uint16_t(i % 20 < 10 ? 8000 : -8000));
  return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
         u32(16000) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

// Pictures and sounds the game keeps in its save folder are added from there,
// with the game started from the home folder.
TEST_F(FilesFromHome, SpritesBackgroundsAndSoundsAreAddedFromTheSaveFolder) {
  for (const std::string& folder : {home_ / ".local", Data(), Save()}) mkdir(folder.c_str(), 0755);
  std::vector<uint8_t> pixels(size_t(12) * 7 * 4, 0xFF);
  ASSERT_TRUE(PNG_WriteFile(Save("pic.png").c_str(), pixels.data(), 12, 7));
  TempFolder::WriteFile(Save("beep.wav"), Wave(800));
  SRunOptions o = Options();
  o.pixels = true;
  std::vector<SRow> rows = {
      {"s = sprite_add(\"pic.png\", 1, false, false, 0, 0);", "sprite_get_width(s)", "12"},
      {"", "sprite_get_height(s)", "7"},
      {"b = background_add(\"pic.png\", false, false);", "background_get_width(b)", "12"},
      {"", "sound_add(\"beep.wav\", 0, 1) >= 0", "1"},
      {"", "sound_add(\"none.wav\", 0, 1)", "-1"},
  };
  SRunResult r = RunGame(Game(RowsCode(rows) + "show_debug_message(\"done\");"), o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  EXPECT_TRUE(r.Printed("done")) << r.Describe();
  ExpectRows(r, rows);
}

// ---------------------------------------------------------------- killed in the middle of a save

// One family's save, killed while it writes: the run may write files of at
// most 64 KB, and a write past that raises SIGKILL in the game's own process,
// so the kill lands inside the new save's bytes every time, never before or
// after it. The old file must stay exactly as it was (an empty or cut file is
// the fault), and the unfinished copy beside it proves where the kill landed.
struct SKilledSave {
  const char* file;      // under the save folder
  std::string previous;  // the code that wrote the old file
  std::string save;      // the code of the save that is killed (more than 64 KB)
};

constexpr rlim_t kKillLimit = 64 * 1024;

TEST_F(FilesFromHome, AKillDuringSavesLeavesEveryFileWholeAndTheNextStartClearsTheRest) {
  const std::string pad = "pad = string_repeat(\"N\", 100000);";
  const std::vector<SKilledSave> saves = {
      {"k/text.txt", "f = file_text_open_write(\"k/text.txt\"); file_text_write_string(f, \"old text\"); file_text_close(f);",
       pad + "f = file_text_open_write(\"k/text.txt\"); file_text_write_string(f, pad); file_text_close(f);"},
      {"k/data.bin", "bf = file_bin_open(\"k/data.bin\", 1); file_bin_write_byte(bf, 9); file_bin_close(bf);",
       "bf = file_bin_open(\"k/data.bin\", 1); for (i = 0; i < 70000; i += 1) file_bin_write_byte(bf, 1);"
       "file_bin_close(bf);"},
      {"k/copy.txt", "file_copy(\"small.txt\", \"k/copy.txt\");", "file_copy(\"big.txt\", \"k/copy.txt\");"},
      {"k/buffer.bin", "b = buffer_create(3, 1, 1); buffer_write(b, 11, \"ol\"); buffer_save(b, \"k/buffer.bin\");",
       "b = buffer_create(100000, 1, 1); buffer_fill(b, 0, 1, 7, 100000); buffer_save(b, \"k/buffer.bin\");"},
      {"k/conf.ini", "ini_open(\"k/conf.ini\"); ini_write_string(\"s\", \"k\", \"old\"); ini_close();",
       pad + "ini_open(\"k/conf.ini\"); ini_write_string(\"s\", \"k\", pad); ini_close();"},
      {"k/vault.dat", "m = ds_map_create(); ds_map_add(m, \"k\", \"old\"); ds_map_secure_save(m, \"k/vault.dat\");",
       pad + "m = ds_map_create(); ds_map_add(m, \"k\", pad); ds_map_secure_save(m, \"k/vault.dat\");"},
  };
  auto withFiles = [this]() {
    SRunOptions o = Options();
    o.gameFiles = {{"small.txt", "old copy"}, {"big.txt", std::string(100000, 'B')}};
    return o;
  };
  // A first run writes every old file.
  std::string previous;
  for (const SKilledSave& s : saves) previous += s.previous;
  SRunResult first = RunGame(Game(previous + "show_debug_message(\"written\");"), withFiles());
  ASSERT_TRUE(first.Printed("written")) << first.Describe();
  std::vector<std::string> old;
  for (const SKilledSave& s : saves) {
    old.push_back(TempFolder::ReadFile(Save(s.file)));
    ASSERT_FALSE(old.back().empty()) << s.file;
  }

  for (const SKilledSave& s : saves) {
    SRunOptions o = withFiles();
    o.maxFrames = 20;
    o.onFrame = [](CFrame& frame) {
      if (frame.number == 1) {
        // The limit holds for every file the child writes: its standard output
        // and error may be a long log file of the test process, so they go.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
        signal(SIGXFSZ, [](int) { raise(SIGKILL); });
        rlimit limit{kKillLimit, kKillLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      return true;
    };
    SRunResult r = RunGame(Game("steps = 0;", "steps += 1; if (steps == 3) {" + s.save +
                                                  "show_debug_message(\"not killed\"); }"),
                           o);
    EXPECT_EQ(r.signal, SIGKILL) << s.file << "\n" << r.Describe();
    EXPECT_FALSE(r.Printed("not killed")) << s.file;
    // The kill came while the new bytes went into the copy beside the file.
    std::vector<std::string> temps;
    FindTemporary(Save(), &temps);
    bool cut = false;
    std::string found;
    for (const std::string& t : temps) {
      struct stat st;
      bool there = stat(t.c_str(), &st) == 0;
      found += t + (there ? " " + std::to_string(st.st_size) + " bytes\n" : " gone\n");
      if (t.compare(0, Save("k/.tolva-part-").size(), Save("k/.tolva-part-")) == 0 && there &&
          st.st_size == off_t(kKillLimit))
        cut = true;
    }
    EXPECT_TRUE(cut) << s.file << ": no unfinished copy of " << kKillLimit << " bytes beside it; found:\n"
                     << found << r.Describe();
    // Every file, the killed one and the ones killed before, is the old one, whole.
    for (size_t i = 0; i < saves.size(); ++i)
      EXPECT_TRUE(TempFolder::ReadFile(Save(saves[i].file)) == old[i])
          << saves[i].file << " changed when " << s.file << " was killed: "
          << TempFolder::ReadFile(Save(saves[i].file)).size() << " bytes, " << old[i].size() << " before";
  }

  // An unfinished copy of the engine's own stays until the next start; a
  // user's file that only looks alike is not the engine's.
  TempFolder::WriteFile(Save("k/.tolva-part-Ab12Cd"), "half");
  const std::vector<std::string> alike = {"k/mine.tolva-part-", "k/a.txt.tolva-part-Ab12Cd", "k/.tolva-part-Ab12C"};
  for (const std::string& name : alike) TempFolder::WriteFile(Save(name), "user's");
  Run({
      {"ini_open(\"k/conf.ini\");", "ini_read_string(\"s\", \"k\", \"none\")", "old"},
      {"ini_close(); m = ds_map_secure_load(\"k/vault.dat\");", "ds_map_find_value(m, \"k\")", "old"},
  });
  std::vector<std::string> temps;
  FindTemporary(Save(), &temps);
  EXPECT_TRUE(temps.empty()) << temps[0];
  for (const std::string& name : alike) EXPECT_EQ(TempFolder::ReadFile(Save(name)), "user's") << name;
  for (size_t i = 0; i < saves.size(); ++i) EXPECT_TRUE(TempFolder::ReadFile(Save(saves[i].file)) == old[i]) << saves[i].file;
}

// An entry whose name is refused (a drive letter, "..", a name too long for
// the save area, one that a link in the save area would lead outside, one a
// link already stands at) or cannot be made there (a part longer than a file
// name may be, a folder that an earlier entry made a file, a file where an
// earlier entry made a folder) is skipped with its
// log line; the entries after it are still written, one of the longest name a
// file may have too, and the answer is the entry count.
TEST_F(FilesFromHome, UnzipSkipsEntriesWhoseNamesAreRefusedAndWritesTheRest) {
  TempFolder scratch, outside;
  const std::string longest(255, 'w');
  TempFolder::WriteFile(outside / "target.txt", "keep");
  ASSERT_EQ(system(("mkdir -p '" + Save("unpacked") + "'").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), Save("unpacked/via").c_str()), 0);
  ASSERT_EQ(symlink((outside / "target.txt").c_str(), Save("unpacked/linked.txt").c_str()), 0);
  SRunOptions o = Options();
  o.gameFiles = {{"pack.zip", ZipOf({{"first.txt", "1"},
                                     {"C:/drive.txt", "d"},
                                     {"../up.txt", "u"},
                                     {std::string(1100, 'n') + ".txt", "n"},
                                     {"via/x.txt", "x"},
                                     {"linked.txt", "L"},
                                     {"plain", "a file"},
                                     {"plain/under.txt", "u"},
                                     {"folder/inner.txt", "i"},
                                     {"folder", "a file where a folder is"},
                                     {std::string(256, 'm'), "m"},
                                     {longest, "w"},
                                     {"last.txt", "z"}},
                                    scratch / "p.zip")}};
  SRunResult r = Run({{"", "zip_unzip(\"pack.zip\", \"unpacked\")", "13"}}, o);
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/first.txt")), "1");
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/plain")), "a file");
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/folder/inner.txt")), "i");
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/" + longest)), "w");
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/last.txt")), "z");
  struct stat st;
  EXPECT_NE(stat(Save("unpacked/C:").c_str(), &st), 0);
  EXPECT_NE(stat(Save("up.txt").c_str(), &st), 0);
  EXPECT_NE(stat((outside / "x.txt").c_str(), &st), 0);
  EXPECT_EQ(TempFolder::ReadFile(outside / "target.txt"), "keep");
  size_t refused = 0;
  for (size_t at = r.output.find("UNZIP: refusing entry"); at != std::string::npos;
       at = r.output.find("UNZIP: refusing entry", at + 1))
    ++refused;
  EXPECT_EQ(refused, 8u) << r.Describe();
  for (const char* line : {"UNZIP: refusing entry 'plain/under.txt': its name cannot be written in the save area (Not a directory)",
                           "UNZIP: refusing entry 'folder': its name cannot be written in the save area (Is a directory)",
                           "its name cannot be written in the save area (File name too long)"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.Describe();
  EXPECT_EQ(r.output.find("Failed to write"), std::string::npos) << r.Describe();
  std::vector<std::string> temps;
  FindTemporary(Save(), &temps);
  EXPECT_TRUE(temps.empty()) << temps[0];
}

// An archive named outside the game's folders is refused with one line that
// names it, once.
TEST_F(FilesFromHome, UnzipOfAnArchiveOutsideTheFoldersSaysSoOnce) {
  SRunResult r = Run({{"", "zip_unzip(\"/etc/passwd\", \"out\")", "0"}});
  EXPECT_TRUE(r.Printed("Unable to open /etc/passwd for decompression: the name leads outside the game's folders or "
                        "is too long"))
      << r.Describe();
  size_t lines = 0;
  for (size_t at = r.output.find("/etc/passwd"); at != std::string::npos; at = r.output.find("/etc/passwd", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.Describe();
  EXPECT_EQ(r.output.find("Unable to open  for"), std::string::npos) << r.Describe();
}

// An empty destination is the save folder itself: the entries are written
// there under their own names.
TEST_F(FilesFromHome, UnzipIntoAnEmptyDestinationWritesIntoTheSaveFolder) {
  TempFolder scratch;
  SRunOptions o = Options();
  o.gameFiles = {{"pack.zip", ZipOf({{"top.txt", "t"}, {"in/deep.txt", "d"}}, scratch / "p.zip")}};
  SRunResult r = Run({{"", "zip_unzip(\"pack.zip\", \"\")", "2"}}, o);
  EXPECT_EQ(TempFolder::ReadFile(Save("top.txt")), "t") << r.Describe();
  EXPECT_EQ(TempFolder::ReadFile(Save("in/deep.txt")), "d") << r.Describe();
  EXPECT_EQ(r.output.find("refusing entry"), std::string::npos) << r.Describe();
}

// An entry whose bytes do not match its check sum, stored or deflated, is
// skipped with its line and leaves nothing (an older file of its name stays);
// the entries after it are written.
TEST_F(FilesFromHome, UnzipSkipsAnEntryWhoseCheckSumIsWrong) {
  TempFolder scratch;
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i) + "\n";
  SRunOptions o = Options();
  o.gameFiles = {{"pack.zip", ZipWithSums({{"first.txt", "1", ZIP_CM_STORE, false},
                                          {"stored.txt", "stored bytes", ZIP_CM_STORE, true},
                                          {"deflated.txt", lines, ZIP_CM_DEFLATE, true},
                                          {"last.txt", lines + "end", ZIP_CM_DEFLATE, false}},
                                         scratch / "p.zip")}};
  ASSERT_FALSE(o.gameFiles[0].second.empty());
  ASSERT_EQ(system(("mkdir -p '" + Save("unpacked") + "'").c_str()), 0);
  TempFolder::WriteFile(Save("unpacked/deflated.txt"), "older");
  SRunResult r = Run({{"", "zip_unzip(\"pack.zip\", \"unpacked\")", "4"}}, o);
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/first.txt")), "1");
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/last.txt")), lines + "end");
  EXPECT_EQ(TempFolder::ReadFile(Save("unpacked/deflated.txt")), "older");
  struct stat st;
  EXPECT_NE(stat(Save("unpacked/stored.txt").c_str(), &st), 0);
  for (const char* name : {"unpacked/stored.txt", "unpacked/deflated.txt"}) {
    std::string line = "UNZIP: Failed to write compressed file entry :o (" + Save(name) + ": the archive's entry is damaged)";
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.Describe();
  }
  std::vector<std::string> temps;
  FindTemporary(Save(), &temps);
  EXPECT_TRUE(temps.empty()) << temps[0];
}

// ---------------------------------------------------------------- a save that does not fit

// The run may write files of at most 64 KB (a disk nearly full, made through
// the file-size limit); every family then tries a bigger save.
TEST_F(FilesFromHome, ASaveThatDoesNotFitKeepsTheOldFileSaysSoAndTheGameGoesOn) {
  const std::string big = std::string(100000, 'B');
  TempFolder scratch;
  SRunOptions o = Options();
  o.maxFrames = 12;
  o.gameFiles = {{"big.bin", big},
                 {"pack.zip", ZipOf({{"small.txt", "s"}, {"large.bin", big}, {"after.txt", "a"}}, scratch / "p.zip")}};
  o.onFrame = [](CFrame& frame) {
    if (frame.number == 1) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{64 * 1024, 64 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    return true;
  };
  std::string create =
      "steps = 0;"
      "f = file_text_open_write(\"full/text.txt\"); file_text_write_string(f, \"old text\"); file_text_close(f);"
      "b = buffer_create(3, 1, 1); buffer_write(b, 11, \"ol\"); buffer_save(b, \"full/buffer.bin\");"
      "ini_open(\"full/conf.ini\"); ini_write_string(\"s\", \"k\", \"old\"); ini_close();"
      "m = ds_map_create(); ds_map_add(m, \"k\", \"old\"); ds_map_secure_save(m, \"full/vault.dat\");"
      "file_copy(\"src.txt\", \"full/copy.bin\");"
      "bf = file_bin_open(\"full/data.bin\", 1); file_bin_write_byte(bf, 9); file_bin_close(bf);";
  std::string step =
      "steps += 1; if (steps == 5) {"
      " pad = string_repeat(\"N\", 100000);"
      " f = file_text_open_write(\"full/text.txt\"); file_text_write_string(f, pad); file_text_close(f);"
      " c = buffer_create(100000, 1, 1); buffer_save(c, \"full/buffer.bin\");"
      " ini_open(\"full/conf.ini\"); ini_write_string(\"s\", \"k\", pad); ini_close();"
      " ds_map_replace(m, \"k\", pad); show_debug_message(\"secure \" + string(ds_map_secure_save(m, \"full/vault.dat\")));"
      " show_debug_message(\"copy \" + string(file_copy(\"big.bin\", \"full/copy.bin\")));"
      " show_debug_message(\"unzip \" + string(zip_unzip(\"pack.zip\", \"full/unzipped\")));"
      " buffer_save_async(c, \"big.bin\", 0, 100000);"
      " bf = file_bin_open(\"full/data.bin\", 2); for (i = 0; i < 70000; i += 1) file_bin_write_byte(bf, 1);"
      " file_bin_close(bf);"
      "}"
      "if (steps == 8) show_debug_message(\"still going\");";
  o.gameFiles.push_back({"src.txt", "source"});
  SRunResult r = RunGame(Game(create, step, "show_debug_message(\"async \" + string(ds_map_find_value(async_load, \"status\")));"), o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("still going")) << r.Describe();
  // Results that can say failure do.
  EXPECT_TRUE(r.Printed("copy -1")) << r.Describe();
  EXPECT_TRUE(r.Printed("unzip 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("async 0")) << r.Describe();
  // The old files stay whole.
  EXPECT_EQ(TempFolder::ReadFile(Save("full/text.txt")), "old text");
  EXPECT_EQ(TempFolder::ReadFile(Save("full/buffer.bin")), std::string("ol\0", 3));
  EXPECT_NE(TempFolder::ReadFile(Save("full/conf.ini")).find("k=\"old\""), std::string::npos);
  EXPECT_EQ(TempFolder::ReadFile(Save("full/copy.bin")), "source");
  EXPECT_EQ(TempFolder::ReadFile(Save("full/data.bin")), "\x09");
  // Extraction stopped at the entry that did not fit, leaving nothing of it.
  EXPECT_EQ(TempFolder::ReadFile(Save("full/unzipped/small.txt")), "s");
  struct stat st;
  EXPECT_NE(stat(Save("full/unzipped/large.bin").c_str(), &st), 0);
  EXPECT_NE(stat(Save("full/unzipped/after.txt").c_str(), &st), 0);
  std::vector<std::string> temps;
  FindTemporary(Save(), &temps);
  EXPECT_TRUE(temps.empty()) << temps[0];
  // One line names each file and the reason.
  for (const char* name : {"full/text.txt", "full/buffer.bin", "full/conf.ini", "full/vault.dat", "full/copy.bin",
                           "full/unzipped/large.bin", "default/big.bin", "full/data.bin"}) {
    std::string line = Save(name) + ": File too large";
    size_t at = r.output.find(line);
    EXPECT_NE(at, std::string::npos) << name << "\n" << r.Describe();
    if (at != std::string::npos) {
      EXPECT_EQ(r.output.find(line, at + 1), std::string::npos) << name;
    }
  }
}

// The same limit set by the player's shell (`ulimit -f`), the engine started
// as a user starts it: the kernel's signal for a write past the limit would
// end the process mid-save; the save fails as above and the game goes on. A
// program the game starts still takes the signal's default action.
TEST(EndToEndFileSizeLimit, ASavePastTheShellsLimitFailsAndTheGameGoesOn) {
  TempFolder dir;
  SGame g;
  g.Place(g.AddObject("obj_save", {Event(kCreate, 0,
                                         "b = buffer_create(100000, buffer_fixed, 1); buffer_save(b, \"big.bin\");"
                                         "show_debug_message(\"after save\");"
                                         "execute_program(\"/bin/sh\", '-c \"grep SigIgn /proc/self/status > " +
                                             (dir / "child.txt") + "\"', true);"),
                                   Event(kStep, 0, "show_debug_message(\"step\");")}),
          0, 0);
  std::vector<uint8_t> game = Build(g);
  TempFolder::WriteFile(dir / "game.dat", std::string(game.begin(), game.end()));
  std::string command = "cd '" + dir.Path() + "' && ulimit -f 64 && XDG_DATA_HOME='" + dir.Path() +
                        "/data' SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=3 '" + RunnerExecutable() +
                        "' -game game.dat -noaudio 2>&1";
  int code = 0;
  std::string out = RunCommand(command, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("big.bin: File too large (the old file is kept)"), std::string::npos) << out;
  EXPECT_NE(out.find("after save"), std::string::npos) << out;
  EXPECT_NE(out.find("step"), std::string::npos) << out;
  const std::string child = TempFolder::ReadFile(dir / "child.txt");
  ASSERT_EQ(child.compare(0, 7, "SigIgn:"), 0) << child;
  EXPECT_EQ(std::stoull(child.substr(7), nullptr, 16) & (1ull << (SIGXFSZ - 1)), 0u) << child;
}

}  // namespace
