/*
 * Calls the ini and registry built-ins by name and checks their results, the messages they log and
 * the files in the save folder. One ini document is current at a time: reads and writes work on it
 * in memory, and closing it or opening another puts changes on disk. Registry values are found by
 * name without regard to case, while the ext forms neither store nor find anything. Both suites
 * are aliases of one fixture.
 */
#include "Function/FileTest.h"

using IniBuiltinTest = FileAreaTest;
using RegistryBuiltinTest = FileAreaTest;

TEST_F(IniBuiltinTest, WithoutADocument) {
  EXPECT_EQ(Call("ini_close", {}).Str(), "");
  // Reading without a document still returns the caller's default, besides logging the message.
  EXPECT_EQ(Call("ini_read_real", {"s", "k", 3}).Real(), 3);
  EXPECT_TRUE(Logged("Trying to read from undefined INI file"));
  struct Case {
    const char* builtin;
    std::vector<Val> args;
    const char* message;
  } cases[] = {
      {"ini_read_string", {"s", "k", "d"}, "Trying to read from undefined INI file"},
      {"ini_write_string", {"s", "k", "v"}, "Trying to read from undefined INI file"},
      {"ini_write_real", {"s", "k", 1}, "Trying to read from undefined INI file"},
      {"ini_key_exists", {"s", "k"}, "Trying to read from undefined INI file"},
      {"ini_section_exists", {"s"}, "Trying to read from undefined INI file"},
      {"ini_key_delete", {"s", "k"}, "Trying to change undefined INI file"},
      {"ini_section_delete", {"s"}, "Trying to change undefined INI file"},
  };
  for (auto& c : cases) {
    CallNamed(c.builtin, c.args);
    EXPECT_TRUE(Logged(c.message)) << c.builtin;
  }
  EXPECT_FALSE(Exists(save_));
}

TEST_F(IniBuiltinTest, ReadsDefaultsAndWrongTypes) {
  Call("ini_open_from_string", {"[s]\nk=4.5\nt=text\n"});
  EXPECT_EQ(Call("ini_read_real", {"s", "k", 0}).Real(), 4.5);
  EXPECT_EQ(Call("ini_read_real", {"s", "absent", 3}).Real(), 3);
  EXPECT_EQ(Call("ini_read_string", {"s", "t", "d"}).Str(), "text");
  // A numeric default is cut to a whole number before it becomes text, so 5.7 gives "5".
  EXPECT_EQ(Call("ini_read_string", {"s", "absent", 5.7}).Str(), "5");
  EXPECT_EQ(Call("ini_read_string", {"s", "absent", "dflt"}).Str(), "dflt");
  EXPECT_EQ(Call("ini_key_exists", {"s", "k"}).Real(), 1);
  EXPECT_EQ(Call("ini_section_exists", {"nope"}).Real(), 0);
  Log().clear();
  // A key that is not a string gives "", not the default "d", which is kept for missing keys.
  EXPECT_EQ(Call("ini_read_string", {"s", 1, "d"}).Str(), "");
  EXPECT_TRUE(Logged("ini_read_string wrong type of arguments"));
  // The key exists with 4.5, yet a default of the wrong type makes the whole call return 0.
  EXPECT_EQ(Call("ini_read_real", {"s", "k", "3"}).Real(), 0);
  EXPECT_TRUE(Logged("ini_read_real wrong type of arguments"));
  Call("ini_write_string", {"s", "k", 2});
  EXPECT_TRUE(Logged("Wrong argument types for ini_write_string"));
  Call("ini_write_real", {"s", "k", "2"});
  EXPECT_TRUE(Logged("Wrong argument types for ini_write_real"));
  Call("ini_key_delete", {"s", "k"});
  EXPECT_EQ(Call("ini_key_exists", {"s", "k"}).Real(), 0);
  Call("ini_section_delete", {"s"});
  EXPECT_EQ(Call("ini_section_exists", {"s"}).Real(), 0);
  // A document made from a string is never written.
  Call("ini_write_string", {"a", "b", "c"});
  // Closing returns the document's text, which is not empty because a key was just written.
  EXPECT_NE(Call("ini_close", {}).Str(), "");
  EXPECT_FALSE(Exists(save_));
}

TEST_F(IniBuiltinTest, ChangesAreWrittenOnCloseAndOnTheNextOpen) {
  Call("ini_open", {"a.ini"});
  Call("ini_write_real", {"s", "k", 1.5});
  EXPECT_EQ(Call("ini_read_real", {"s", "k", 0}).Real(), 1.5);
  Call("ini_open", {"b.ini"});  // a's changes reach the disk first
  // Reals are stored with six decimals in quotes, and lines end in CR LF; reading the key back as
  // text drops the quotes.
  EXPECT_EQ(TempFolder::ReadFile(Save("a.ini")), "[s]\r\nk=\"1.500000\"\r\n");
  Call("ini_close", {});
  EXPECT_FALSE(Exists(Save("b.ini")));  // unchanged: not written

  Call("ini_open", {"a.ini"});
  EXPECT_EQ(Call("ini_read_string", {"s", "k", ""}).Str(), "1.500000");
  Call("ini_close", {});

  Call("ini_open", {2});
  EXPECT_TRUE(Logged("invalid parameter"));
}

TEST_F(RegistryBuiltinTest, NamesIgnoreCaseAndExtFormsDoNothing) {
  Call("registry_write_string", {"Level", "x"});
  EXPECT_EQ(Call("registry_read_string", {"LEVEL"}).Str(), "x");
  Call("registry_write_real", {"score", 2.5});
  EXPECT_EQ(Call("registry_read_string", {"Score"}).Str(), "2.500000");
  EXPECT_EQ(Call("registry_read_real", {"score"}).Real(), 2.5);
  // Writing under another case replaces the existing value rather than adding a second one.
  Call("registry_write_string", {"level", "y"});
  EXPECT_EQ(Call("registry_read_string", {"Level"}).Str(), "y");
  // Many more names, to show that a late entry is still found once the store has grown.
  for (int i = 0; i < 100; ++i) Call("registry_write_real", {("n" + std::to_string(i)).c_str(), i});
  EXPECT_EQ(Call("registry_read_real", {"n99"}).Real(), 99);

  Call("registry_write_string_ext", {"key", "ext", "v"});
  Call("registry_write_real_ext", {"key", "ext", 1});
  Call("registry_set_root", {1});
  // Neither the ext writes nor the change of root made "ext" visible; the ext reads below likewise
  // miss "level" and "score", which do exist under their plain names.
  EXPECT_EQ(Call("registry_exists", {"ext"}).Real(), 0);
  EXPECT_EQ(Call("registry_exists_ext", {"key", "level"}).Real(), 0);
  EXPECT_EQ(Call("registry_read_string_ext", {"key", "level"}).Str(), "");
  EXPECT_EQ(Call("registry_read_real_ext", {"key", "score"}).Real(), 0);
  EXPECT_EQ(Call("registry_exists", {"absent"}).Real(), 0);
  EXPECT_EQ(Call("registry_read_string", {"absent"}).Str(), "");
  EXPECT_EQ(Call("registry_read_real", {"absent"}).Real(), 0);
}
