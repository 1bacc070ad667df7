/*
 * Checks how IniFile parses text, looks values up, edits them and writes them back. Text goes in
 * through OpenFromString or from a named file, and Serialise gives the document back in a fixed
 * form: CRLF line ends, with sections and keys in the reverse of their source order. Lookups fit
 * that order, as they find the last of several equal names. The file tests use the save and game
 * folders of GameFoldersTest.
 */
#include "Files/Base/IniFile.h"

#include <string>

#include "Platform/MemoryManager.h"
#include "support/GameFolders.h"

namespace {

class IniFileTest : public GameFoldersTest {};

std::string SerialiseText(IniFile& ini) {
  char* text = ini.Serialise();
  // Serialise hands over a block that the caller must free, so the text is copied first.
  std::string r = text;
  MEM_FREE(text);
  return r;
}

// Text as read, and the document written back out.
TEST_F(IniFileTest, ParseGoldens) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "[a]\r\nk=v\r\n"},
      {"keys before the first section", "x=1\ny=2\n[a]\nk=v\n", "[a]\r\nk=v\r\n"},
      {"quoted, commented, trailing blanks",
       "[s]\nq=\"hello world\"   ; note\np=plain ; note\nc='single' more text\nt=tail  \t\n",
       "[s]\r\nt=tail\r\nc=\"single\"\r\np=plain\r\nq=\"hello world\"\r\n"},
      {"quoted to the line's last quote, blanks kept", "[s]\nk=\"  say \"hi\"  \" ; note\nj='it's'\n",
       "[s]\r\nj=\"it's\"\r\nk=\"  say \"hi\"  \"\r\n"},
      {"nothing after '=' on its line", "[s]\na=\nb=   ; only a comment\nc=3\n", "[s]\r\nc=3\r\n"},
      {"comment line ending in LF", "[s]\n# comment\nkey=1\n", "[s]\r\nkey=1\r\n"},
      {"reverse order", "[a]\nx=1\ny=2\n[b]\nz=3\n", "[b]\r\nz=3\r\n[a]\r\ny=2\r\nx=1\r\n"},
      {"'=' last byte", "[a]\nk=", "[a]\r\nk=\r\n"},
      {"unclosed section ends the document", "[a]\nk=1\n[b\nz=2\n", "[a]\r\nk=1\r\n"},
      {"key trimmed, empty key", "[a]\n  key name  =v\n=e\n", "[a]\r\n=e\r\nkey name=v\r\n"},
      {"line without '=' joins the next key", "[a]\njunk\nk=v\n", "[a]\r\njunk\nk=v\r\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    IniFile ini(nullptr, false);
    ini.OpenFromString(c.text);
    EXPECT_EQ(SerialiseText(ini), c.want) << c.what;
    // TextSize counts the bytes of the serialised form, with CRLF and without the terminator, not
    // those of the source.
    EXPECT_EQ(ini.TextSize(), static_cast<int32_t>(strlen(c.want))) << c.what;
  }
}

TEST_F(IniFileTest, LookupsFindTheLastOfAName) {
  IniFile ini(nullptr, false);
  ini.OpenFromString("[s]\nk=first\n[t]\nn=12abc\n[s]\nk=second\nk=third\n");
  EXPECT_STREQ(ini.ReadString("s", "k", "def"), "third");
  EXPECT_EQ(ini.FindSection("s"), ini.Sections());
  EXPECT_STREQ(ini.ReadString("S", "k", "def"), "def");
  // Reading the number stops at the letters: 12abc gives 12, not the default.
  EXPECT_EQ(ini.ReadInt("t", "n", -1), 12);
  EXPECT_EQ(ini.ReadInt("t", "missing", -1), -1);
  // Deleting takes the entry a lookup would find, so the next older one shows through: third, then
  // second, and first once the later [s] is gone.
  EXPECT_TRUE(ini.DeleteKey("s", "k"));
  EXPECT_STREQ(ini.ReadString("s", "k", "def"), "second");
  EXPECT_TRUE(ini.DeleteSection("s"));
  EXPECT_STREQ(ini.ReadString("s", "k", "def"), "first");
  EXPECT_FALSE(ini.DeleteSection("nope"));
  EXPECT_FALSE(ini.DeleteKey("t", "nope"));
}

TEST_F(IniFileTest, WrittenValuesReadBackBareAndAreQuotedInTheFile) {
  {
    // The inner block destroys this object before the file is read back.
    IniFile ini("cfg.ini", false);
    EXPECT_TRUE(ini.WriteString("game", "k", "5"));
    EXPECT_STREQ(ini.ReadString("game", "k", ""), "5");
    EXPECT_EQ(ini.ReadInt("game", "k", 0), 5);
    EXPECT_TRUE(ini.WriteString("game", "empty", nullptr));
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_TRUE(ini.IsDirty());
    // This reserved pair is a command: it writes the file at once and adds no section.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
  }
  EXPECT_EQ(TempFolder::ReadFile(save_ + "/cfg.ini"), "[game]\r\nempty=\r\nk=\"5\"\r\n");
  IniFile again("cfg.ini", true);
  EXPECT_STREQ(again.ReadString("game", "k", ""), "5");
  EXPECT_NE(Log().find("cfg.ini file contents: [game]"), std::string::npos);
  EXPECT_FALSE(again.IsDirty()) << "reading writes nothing";
}

TEST_F(IniFileTest, ReadsTheSaveAreaFirstThenTheGameFolder) {
  TempFolder::WriteFile(game_ + "/options.ini", "[DEFAULT]\nDebug=1\n");
  IniFile fromGame("options.ini", false);
  EXPECT_EQ(fromGame.ReadInt("DEFAULT", "Debug", 0), 1);
  // 18 is the text's length in bytes: 10 for the section line and 8 for the key line.
  ASSERT_TRUE(LoadSave_WriteSaveFile("options.ini", "[DEFAULT]\nDebug=2\n", 18));
  IniFile fromSave("options.ini", false);
  EXPECT_EQ(fromSave.ReadInt("DEFAULT", "Debug", 0), 2);
  IniFile missing("missing.ini", false);
  EXPECT_EQ(missing.Sections(), nullptr);
}

TEST_F(IniFileTest, FailedWriteKeepsTheDocumentDirty) {
  IniFile ini("/etc/refused.ini", false);
  ini.WriteString("a", "b", "c");
  char* text = ini.Serialise();
  MEM_FREE(text);
  // Producing the text is not saving it, so the dirty mark stays.
  EXPECT_TRUE(ini.IsDirty());
}

}  // namespace
