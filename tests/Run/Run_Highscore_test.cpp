/*
 * Checks the highscore table: the order of its places, the bytes of its file, and what reading a
 * damaged file leaves behind. The table is global, so SetUp and TearDown create and free it around
 * each test. A file is a magic, its total length, and then per place a name length, the padded
 * name and the score. Damage is made by cutting up or building such bytes by hand.
 */
#include "Files/Run/Run_Highscore.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/DsTest.h"
#include "support/TempFolder.h"

namespace {

class HighscoreTest : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    Score_Init();
  }
  void TearDown() override {
    Score_Free();
    DsTest::TearDown();
  }
  static std::vector<int32_t> Scores() {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= SCORE_PLACES; ++i) out.push_back(Score_GetValue(i));
    return out;
  }
  // Gives the four bytes of a number with the lowest first, as the file stores them.
  static std::string Le(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  }
  TempFolder dir_;
};

TEST_F(HighscoreTest, AddKeepsDescendingOrderWithEqualScoresAhead) {
  Score_Add("a", 50);
  Score_Add("b", 70);
  Score_Add("c", 60);
  EXPECT_EQ(Scores(), (std::vector<int32_t>{70, 60, 50, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(Score_GetName(4), "<nobody>");
  Score_Add("d", 50);
  // An equal score goes behind the one already there: "a" keeps place 3 and "d" gets place 4.
  EXPECT_STREQ(Score_GetName(3), "a");
  EXPECT_STREQ(Score_GetName(4), "d");
  EXPECT_TRUE(Score_Changed());

  Score_Clear();
  // Writing the file resets the changed flag, so the check below sees only the effect of the next
  // add. A score of -5 is lower than the 0 of the empty places and does not get in.
  Score_WriteFile((dir_ / "x").c_str());
  Score_Add("neg", -5);
  EXPECT_FALSE(Score_Changed());
  EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0));
}

TEST_F(HighscoreTest, FileLayoutAndRoundTrip) {
  std::string path = dir_ / "hiscore.dat";
  Score_WriteFile(path.c_str());
  std::string bytes = TempFolder::ReadFile(path);
  // The header takes 8 bytes. Each of the 10 empty places takes 4 for the length, 8 for "<nobody>"
  // and 4 for the score, so 8 + 10 * 16 = 168.
  ASSERT_EQ(bytes.size(), 168u);
  EXPECT_EQ(bytes.substr(0, 8), "HISC" + Le(168));

  Score_Add("ab", 9);
  Score_Add("abcd", 7);
  Score_Add(nullptr, 5);
  Score_WriteFile(path.c_str());
  EXPECT_FALSE(Score_Changed());
  bytes = TempFolder::ReadFile(path);
  // Names are filled up with 0xF0 to a multiple of four, but the stored length stays 2. "abcd"
  // needs no filling, and a null name has length 0 and no text.
  EXPECT_EQ(bytes.substr(8, 12), Le(2) + "ab\xF0\xF0" + Le(9));
  EXPECT_EQ(bytes.substr(20, 12), Le(4) + "abcd" + Le(7));
  EXPECT_EQ(bytes.substr(32, 8), Le(0) + Le(5));

  Score_Clear();
  Score_ReadFile(path.c_str());
  EXPECT_EQ(Scores(), (std::vector<int32_t>{9, 7, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(Score_GetName(1), "ab");
  EXPECT_STREQ(Score_GetName(2), "abcd");
  EXPECT_EQ(Score_GetName(3), nullptr);
  EXPECT_STREQ(Score_GetName(4), "<nobody>");
}

TEST_F(HighscoreTest, DamagedFilesAreRefused) {
  std::string path = dir_ / "hiscore.dat";
  Score_Add("keep", 42);
  Score_WriteFile(path.c_str());
  const std::string good = TempFolder::ReadFile(path);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // null: refused silently
  } cases[] = {
      {"empty", "", nullptr},
      {"foreign magic", "HISX" + good.substr(4), nullptr},
      {"stored length past the end", good.substr(0, 4) + Le(1000) + good.substr(8), "damaged"},
      {"cut inside an entry", good.substr(0, 4) + Le(20) + good.substr(8, 12), "cut short"},
      {"name length past the end", "HISC" + Le(12) + Le(200), "cut short"},
      {"first name too long", "HISC" + Le(12) + Le(300), "read up to there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Score_Clear();
    Score_Add("before", 1);
    TempFolder::WriteFile(path, c.bytes);
    ConsoleText().clear();
    Score_ReadFile(path.c_str());
    // The table filled before the read must still be there, so a refused file changes nothing.
    EXPECT_EQ(Scores(), (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(Score_GetName(1), "before");
    if (c.message) {
      EXPECT_NE(ConsoleText().find(c.message), std::string::npos) << ConsoleText();
    }
  }
  Score_ReadFile((dir_ / "missing").c_str());
  EXPECT_STREQ(Score_GetName(1), "before");
}

TEST_F(HighscoreTest, ALongNameLaterOnKeepsTheEarlierPlaces) {
  std::string path = dir_ / "hiscore.dat";
  std::string bytes = "HISC" + Le(0) + Le(1) + "z\xF0\xF0\xF0" + Le(77) + Le(257) + Le(0);
  // The length was written as 0 at first and is patched here, once the total size is known.
  bytes.replace(4, 4, Le(uint32_t(bytes.size())));
  TempFolder::WriteFile(path, bytes);
  Score_Add("two", 3);
  Score_Add("one", 4);
  Score_ReadFile(path.c_str());
  EXPECT_STREQ(Score_GetName(1), "z");
  EXPECT_EQ(Score_GetValue(1), 77);
  // The read replaced "one" at place 1 and stopped at the name of length 257, so place 2 still
  // holds its earlier entry.
  EXPECT_STREQ(Score_GetName(2), "two");
  EXPECT_FALSE(Score_Changed());
}

}  // namespace
