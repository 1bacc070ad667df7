/*
 * Checks how code entries are added, looked up by index and run, for each source they can come
 * from: text in the asset image, native routines in a game descriptor, and bytecode with optional
 * debug information. A test first installs its source with one of the Code_Set calls, then adds
 * entries with Code_Add and inspects what Code_GetByIndex returns. The sources and mode flags are
 * global, so the fixture puts them back after each test. The last tests build code straight from
 * text and delete it themselves.
 */
#include "Files/Code/Code_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "support/LeakCheck.h"

namespace {
int g_Runs = 0;
CInstance* g_SeenSelf = nullptr;
void Event(CInstance* self, CInstance*) {
  ++g_Runs;
  g_SeenSelf = self;
}

// Code_Add's argument is a position in this table, so 1 picks the Step routine. Both rows share
// Event, which is why the tests tell them apart by name.
const SCompiledFunction kFunctions[] = {
    {"lcl_Object_a_Create_0", nullptr, Event},
    {"lcl_Object_a_Step_0", nullptr, Event},
};

// Appends the lowest byte first: 0xAABBCCDD is stored as DD CC BB AA.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

class CodeTest : public LeakCheckedTest {
 protected:
  void SetUp() override { g_Runs = 0; }
  // Entries are freed before the data they may point into is withdrawn. The base class comes last,
  // so its check runs once everything here has been released.
  void TearDown() override {
    Code_FreeAll();
    Code_SetGameDescriptor(nullptr);
    Code_SetAssetData(nullptr, 0, nullptr, 0);
    Code_SetCompiler(nullptr);
    g_Code_UseVM = true;
    Error_ResetState();
    g_ErrorPending = false;
    LeakCheckedTest::TearDown();
  }
};

// A game stored as text has no code entries: each word is the file offset of
// the code's text, read from there; -1 holds a place with no code.
TEST_F(CodeTest, AGameStoredAsTextReadsEachCodeAtItsOffset) {
  // The first text starts at offset 4 and its zero is at 10, so the second starts at 11. sizeof
  // counts the literal's own final zero, which ends the second text inside the image.
  static const uint8_t image[] = "....x = 1;\0y = 2;";
  Code_SetAssetData(image, sizeof image, nullptr, 0);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Code_Add(i % 2 ? 11 : 4, false), i);
  // A place without code still uses up an index, so later entries keep their numbers.
  ASSERT_EQ(Code_Add(-1, false), 20);
  EXPECT_EQ(Code_GetByIndex(20), nullptr);
  ASSERT_NE(Code_GetByIndex(0), nullptr);
  EXPECT_STREQ(Code_GetByIndex(0)->sourceText, "x = 1;");
  ASSERT_NE(Code_GetByIndex(19), nullptr);
  EXPECT_STREQ(Code_GetByIndex(19)->sourceText, "y = 2;");
}

TEST_F(CodeTest, CompiledModeBindsNativeRoutinesByIndex) {
  GameDescriptor d = {};
  d.compiledFunctionCount = 2;
  d.compiledFunctions = kFunctions;
  Code_SetGameDescriptor(&d);

  EXPECT_EQ(Code_Add(-1, false), 0);
  EXPECT_EQ(Code_GetByIndex(0), nullptr);
  ASSERT_EQ(Code_Add(1, false), 1);
  EXPECT_EQ(Code_Add(7, false), 2);  // the list grows past the entry count
  CCode* code = Code_GetByIndex(1);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code->name, "lcl_Object_a_Step_0");
  EXPECT_TRUE(code->compiled);
  // Only the entries for 1 and 7 made an object; the -1 place counts for nothing here.
  EXPECT_EQ(Code_LiveCount(), 2);

  ScriptValue result;
  Value_SetReal(&result, 0);
  // Event merely records the pointer, so any distinct non-null address can stand for the instance.
  CInstance* self = reinterpret_cast<CInstance*>(&d);
  EXPECT_TRUE(Code_Execute(self, nullptr, code, &result));
  EXPECT_EQ(g_Runs, 1);
  EXPECT_EQ(g_SeenSelf, self);
  // An index outside the table binds nothing and runs nothing.
  CCode* unbound = Code_GetByIndex(2);
  EXPECT_EQ(unbound->compiledFunction, nullptr);
  EXPECT_TRUE(Code_Execute(self, nullptr, unbound, &result));
  EXPECT_EQ(g_Runs, 1);

  // Without the virtual machine, native code has no tree to walk.
  g_Code_UseVM = false;
  EXPECT_FALSE(Code_ExecuteQuiet(self, self, code, &result));
  EXPECT_NE(strstr(Error_GetText(), "This is not a program."), nullptr);
  EXPECT_STREQ(result.str, "ERROR");
  // The failed run replaced the number in result with a string, which has to be released.
  Value_Free(&result);
}

TEST_F(CodeTest, BytecodeEntriesPointIntoTheImageAndAreCheckedAgainstIt) {
  std::vector<uint8_t> image = {0, 0, 0, 0};
  uint32_t name = uint32_t(image.size());
  for (const char* c = "lcl_Script_a"; ; ++c) { image.push_back(uint8_t(*c)); if (!*c) break; }
  uint32_t good = uint32_t(image.size());
  // An entry is the name's offset, the length in bytes, then the bytecode itself, so the data
  // begins 8 bytes after the entry.
  Put32(image, name);
  Put32(image, 4);
  Put32(image, 0xAABBCCDD);
  uint32_t bad = uint32_t(image.size());
  Put32(image, 9999);   // name outside the image
  Put32(image, 1000);   // longer than what is left
  std::vector<uint8_t> chunk;
  // The chunk holds a count followed by one image offset per entry. The last offset lies far
  // beyond the image.
  Put32(chunk, 3);
  Put32(chunk, good);
  Put32(chunk, bad);
  Put32(chunk, 0x7FFFFFF0);
  Code_SetAssetData(image.data(), uint32_t(image.size()), chunk.data(), uint32_t(chunk.size()));
  EXPECT_EQ(Code_EntryCount(), 3);
  // One more than the chunk's three, so index 3 tests an entry past the count.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Code_Add(i, false), i);
  CCode* a = Code_GetByIndex(0);
  EXPECT_STREQ(a->name, "lcl_Script_a");
  ASSERT_NE(a->bytecode, nullptr);
  EXPECT_EQ(a->bytecode->size, 4);
  // The bytecode is not copied, so the image must stay in place for as long as the code is used.
  EXPECT_EQ(a->bytecode->data, image.data() + good + 8);
  // A bad entry, a bad offset and an index past the count each still give an object, but one with
  // neither name nor bytecode.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(Code_GetByIndex(i)->bytecode, nullptr) << i;
    EXPECT_EQ(Code_GetByIndex(i)->name, nullptr) << i;
  }
}

// The debug-information file gives code from the asset file its source text
// and line table; entries that do not fit in the file are left out.
TEST_F(CodeTest, DebugInformationGivesSourceAndLines) {
  std::vector<uint8_t> image = {0, 0, 0, 0};
  std::vector<uint8_t> chunk;
  Put32(chunk, 3);
  for (int i = 0; i < 3; ++i) {
    Put32(chunk, uint32_t(image.size()));
    Put32(image, 0);
    Put32(image, 4);
    Put32(image, 0);
  }
  Code_SetAssetData(image.data(), uint32_t(image.size()), chunk.data(), uint32_t(chunk.size()));
  // The debug file: two offset tables (lines, sources), one table of 4 words and one text.
  std::vector<uint8_t> debug(8, 0);
  // The line offsets take bytes 8 to 19 and the source offsets 20 to 31. After padding, the
  // table's word count is at 40, its words at 44 to 59 and the text at 60, which is where the
  // offsets 40 and 60 come from.
  uint32_t lines = uint32_t(debug.size());
  Put32(debug, 40);       // entry 0: its table
  Put32(debug, 0xFFFF);   // entry 1: outside the file
  Put32(debug, 40);       // entry 2: a table, but no source
  uint32_t sources = uint32_t(debug.size());
  Put32(debug, 60);
  Put32(debug, 60);
  Put32(debug, 0);
  while (debug.size() < 40) debug.push_back(0);
  Put32(debug, 4);
  for (uint32_t w : {0u, 0u, 8u, 6u}) Put32(debug, w);
  for (const char* c = "a = 1;\nb();\n";; ++c) {
    debug.push_back(uint8_t(*c));
    if (!*c) break;
  }
  Code_SetDebugInfo(debug.data(), uint32_t(debug.size()), debug.data() + lines, 12, debug.data() + sources, 12);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Code_Add(i, false), i);
  CCode* a = Code_GetByIndex(0);
  EXPECT_STREQ(a->sourceText, "a = 1;\nb();\n");
  ASSERT_NE(a->lineTable, nullptr);
  // The file gives the size in words and lineTable in bytes: 4 words make 16. The data starts at
  // 44, just past the count.
  EXPECT_EQ(a->lineTable->size, 16);
  EXPECT_EQ(a->lineTable->data, debug.data() + 44);
  // A bad line table offset costs the entry only its table; the source is still found.
  EXPECT_STREQ(Code_GetByIndex(1)->sourceText, "a = 1;\nb();\n");
  EXPECT_EQ(Code_GetByIndex(1)->lineTable, nullptr);
  // A source offset of 0 gives empty text rather than null, and the entry's line table is dropped
  // although its own offset is valid.
  EXPECT_STREQ(Code_GetByIndex(2)->sourceText, "");
  EXPECT_EQ(Code_GetByIndex(2)->lineTable, nullptr);
  // TearDown does not withdraw the debug data, so it is done here before the vector goes away, and
  // after the code whose line tables point into it.
  Code_FreeAll();
  Code_SetDebugInfo(nullptr, 0, nullptr, 0, nullptr, 0);
}

TEST_F(CodeTest, ConstantCodeNeedsNoInstanceAndNamesLoseTheirBlanks) {
  CCode* code = CCode::FromText("3", true);
  // The constant is filled in by hand and differs from the text "3", so getting "three" shows that
  // the stored value was returned and the text was not evaluated.
  code->kind = CODE_CONSTANT;
  code->compiled = 1;
  Value_SetString(&code->constant, "three");
  ScriptValue result;
  Value_SetReal(&result, 0);
  for (bool vm : {true, false}) {
    g_Code_UseVM = vm;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, &result));
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(result.str, "three");
  }
  Value_Free(&result);
  // Blank and tab each become an underscore.
  code->SetName("my event\t1");
  EXPECT_STREQ(code->name, "my_event_1");
  code->SetName("x");
  EXPECT_STREQ(code->name, "x");
  delete code;
}

// Accepts everything, so the refusal of the second Compile must come from Compile itself.
bool CompileOk(CCode*) { return true; }

TEST_F(CodeTest, CompilingTwiceIsRefused) {
  Code_SetCompiler(CompileOk);
  CCode* code = CCode::FromText("x = 1", false);
  EXPECT_TRUE(code->Compile("first"));
  EXPECT_FALSE(code->Compile("second"));
  EXPECT_NE(strstr(Error_GetText(), "Internal Error: Recompiling compiled code."), nullptr);
  delete code;
}
}  // namespace
