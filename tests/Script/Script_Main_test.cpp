#include "Files/Script/Script_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "support/LeakCheck.h"

namespace {
// A small asset image holding a SCPT chunk: names and entries live in the
// image, offsets count from its first byte.
struct ScriptImage {
  // Four leading bytes keep names and entries away from offset 0, which Build writes for an empty
  // slot.
  std::vector<uint8_t> image{0, 0, 0, 0};
  std::vector<uint8_t> payload;

  // Returns the offset of the stored text, terminator included: a first "outer" lands at 4 and
  // takes 6 bytes, so the next item starts at 10.
  uint32_t AddText(const char* text) {
    uint32_t at = uint32_t(image.size());
    image.insert(image.end(), text, text + strlen(text) + 1);
    return at;
  }
  // Appends low byte first: 0x40000000 becomes 00 00 00 40.
  void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  }
  // name null leaves the slot empty.
  // A text, when given, is stored in the image and its offset becomes the word.
  void Build(const std::vector<std::pair<const char*, uint32_t>>& scripts,
             const std::vector<const char*>& texts = {}) {
    std::vector<uint32_t> offsets;
    for (auto& s : scripts) {
      if (!s.first) {
        offsets.push_back(0);
        continue;
      }
      uint32_t name = AddText(s.first);
      // Every earlier slot, empty or not, has pushed one offset, so the size is this slot's index.
      // When texts is not empty it needs an item for each named slot's index, and s.second is
      // ignored.
      uint32_t word = texts.empty() ? s.second : AddText(texts[offsets.size()]);
      // Taken after both strings are appended, since they move the end of the image. For {"inner",
      // 1} the name is at 4 and the entry at 10.
      uint32_t at = uint32_t(image.size());
      Put32(image, name);
      Put32(image, word);
      offsets.push_back(at);
    }
    Put32(payload, uint32_t(offsets.size()));
    for (uint32_t o : offsets) Put32(payload, o);
  }
  // Pointers are taken here, after Build, because growing a vector can move its bytes.
  bool Load() { return Script_Load(payload.data(), uint32_t(payload.size()), image.data(), uint32_t(image.size())); }
};

// --- A native "compiled game": script 0 calls script 1 with one argument.
std::vector<std::string> g_Trace;

std::string Describe(const ScriptValue* v) {
  if (v->Kind() == VALUE_STRING) return v->str ? v->str : "";
  return std::to_string(int(v->real));
}

ScriptValue* Outer(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc, ScriptValue** args) {
  // args[2] is read even when fewer arguments were passed; the expected traces want it to read as
  // 0.
  g_Trace.push_back("outer argc=" + std::to_string(argc) + " a0=" + Describe(args[0]) + " a2=" + Describe(args[2]));
  ScriptValue arg;
  Value_SetReal(&arg, 7);
  // The outcome is ignored on purpose: where slot 1 is empty the call fails, and the trace line
  // after it must still be written.
  Script_Execute(1, self, other, 1, result, &arg);
  g_Trace.push_back("outer after a0=" + Describe(&g_ScriptArguments[0]) + " count=" +
                    std::to_string(VM_ArgumentCount));
  return result;
}

// Overwrites the global argument slot, so a caller whose arguments were not put back would trace
// "leaked?".
ScriptValue* Inner(CInstance*, CInstance*, ScriptValue* result, int32_t argc, ScriptValue** args) {
  g_Trace.push_back("inner argc=" + std::to_string(argc) + " a0=" + Describe(args[0]) + " a1=" + Describe(args[1]));
  Value_Free(&g_ScriptArguments[0]);
  Value_SetString(&g_ScriptArguments[0], "leaked?");
  Value_Free(result);
  Value_SetReal(result, 42);
  return result;
}

int g_EventRuns = 0;
void Event(CInstance*, CInstance*) { ++g_EventRuns; }

// An entry's second word picks the row here, whatever slot the script has: "inner" with word 1
// runs Inner from slot 2 as well as from slot 1.
const SCompiledFunction kFunctions[] = {
    {"lcl_Script_outer", Outer, nullptr},
    {"lcl_Script_inner", Inner, nullptr},
    {"lcl_Object_thing_Create_0", nullptr, Event},
};

GameDescriptor MakeDescriptor() {
  GameDescriptor d = {};
  d.compiledFunctionCount = 3;
  d.compiledFunctions = kFunctions;
  return d;
}

class ScriptTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    g_Trace.clear();
    g_EventRuns = 0;
  }
  void TearDown() override {
    Script_FreeAll();
    Code_FreeAll();
    // The tests pass the address of a local descriptor, which is gone by the time this runs.
    Code_SetGameDescriptor(nullptr);
    Code_SetAssetData(nullptr, 0, nullptr, 0);
    Code_SetCompiler(nullptr);
    Code_SetTreeRunner(nullptr);
    g_Code_UseVM = true;
    Script_ResetArguments();  // the arguments and the count a test set
    Error_ResetState();
    g_ErrorPending = false;
    // The base class goes last, once scripts, code and arguments have been released.
    LeakCheckedTest::TearDown();
  }
};

TEST_F(ScriptTest, NativeScriptsRunByIndexWithNestedArgumentsSavedAndRestored) {
  GameDescriptor d = MakeDescriptor();
  Code_SetGameDescriptor(&d);
  ScriptImage img;
  img.Build({{"outer", 0}, {nullptr, 0}, {"inner", 1}});
  ASSERT_TRUE(img.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Script_FindIndex("inner"), 2);
  // Script 1 is an empty slot: the outer script's call of it fails quietly.
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_STREQ(Script_GetName(1), "<undefined>");

  // The caller's own arguments before the call.
  Value_SetString(&g_ScriptArguments[0], "caller");
  Value_SetReal(&g_ScriptArguments[2], 5);
  VM_ArgumentCount = 3;

  ScriptValue args[2];
  Value_SetReal(&args[0], 1);
  Value_SetReal(&args[1], 2);
  ScriptValue result;
  Value_SetReal(&result, 0);
  ASSERT_TRUE(Script_Execute(0, nullptr, nullptr, 2, &result, args));
  ASSERT_TRUE(Script_Execute(2, nullptr, nullptr, 1, &result, args));
  EXPECT_EQ(result.real, 42);

  // Slot 2 held 5 before the call, yet outer sees a2=0: arguments not passed do not show the
  // caller's values. Likewise inner sees a1=0, since argc 1 leaves out the 2 in args[1].
  std::vector<std::string> expected = {"outer argc=2 a0=1 a2=0", "outer after a0=1 count=2", "inner argc=1 a0=1 a1=0"};
  EXPECT_EQ(g_Trace, expected);
  EXPECT_STREQ(g_ScriptArguments[0].str, "caller");
  EXPECT_EQ(g_ScriptArguments[2].real, 5);
  EXPECT_EQ(VM_ArgumentCount, 3);
}

TEST_F(ScriptTest, NestedCallThroughTheTableRestoresTheCallersArguments) {
  GameDescriptor d = MakeDescriptor();
  Code_SetGameDescriptor(&d);
  ScriptImage img;
  img.Build({{"outer", 0}, {"inner", 1}});
  ASSERT_TRUE(img.Load());
  ASSERT_TRUE(Script_Prepare());
  ScriptValue arg, result;
  Value_SetString(&arg, "hello");
  Value_SetReal(&result, 0);
  ASSERT_TRUE(Script_Execute(0, nullptr, nullptr, 1, &result, &arg));
  // Inner gets the 7 and replaces slot 0, but outer finds "hello" and count 1 again afterwards.
  std::vector<std::string> expected = {"outer argc=1 a0=hello a2=0", "inner argc=1 a0=7 a1=0",
                                       "outer after a0=hello count=1"};
  EXPECT_EQ(g_Trace, expected);
  Value_Free(&arg);
}

TEST_F(ScriptTest, MoreThanSixteenArgumentsAreRefused) {
  GameDescriptor d = MakeDescriptor();
  Code_SetGameDescriptor(&d);
  ScriptImage img;
  img.Build({{"inner", 1}});
  ASSERT_TRUE(img.Load());
  ASSERT_TRUE(Script_Prepare());
  ScriptValue args[17];
  for (auto& a : args) Value_SetReal(&a, 1);
  ScriptValue result;
  Value_SetReal(&result, 0);
  // 17 is the first refused count; 16 passes below. The empty trace shows the refusal comes before
  // the native function runs.
  EXPECT_FALSE(Script_Execute(0, nullptr, nullptr, 17, &result, args));
  EXPECT_TRUE(g_Trace.empty());
  EXPECT_STREQ(Error_GetText(), "In script inner:\nWrong number of arguments to function or script.");
  EXPECT_TRUE(Script_Execute(0, nullptr, nullptr, 16, &result, args));
  EXPECT_FALSE(Script_Execute(5, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(ScriptTest, ScriptNamesResolveAsFunctionsAndConstants) {
  GameDescriptor d = MakeDescriptor();
  Code_SetGameDescriptor(&d);
  ScriptImage img;
  // "outer" appears twice, and the lookup gives the lower index, 1. As a function its id is 100000
  // + 1, as a constant it is the plain index.
  img.Build({{"inner", 1}, {"outer", 0}, {"outer", 0}});
  ASSERT_TRUE(img.Load());
  EXPECT_EQ(Script_FindIndex("outer"), 1);
  int32_t id = -1;
  EXPECT_TRUE(Function_Find("outer", &id));
  EXPECT_EQ(id, 100001);
  ScriptValue v = {};
  EXPECT_TRUE(ConstantFind("outer", &v));
  EXPECT_EQ(v.real, 1);
}

TEST_F(ScriptTest, ChunkOffsetsOutsideTheImageAreRefused) {
  ScriptImage img;
  img.Build({{"inner", 1}});
  // Byte 4 is the low byte of the first offset, after the 4-byte count. It turns 10 into 240,
  // while the image has 18 bytes.
  img.payload[4] = 0xF0;  // entry offset far past the image
  EXPECT_FALSE(img.Load());
  EXPECT_EQ(Script_Count(), 0);
  ScriptImage huge;
  // A count whose offsets would take 0x40000000 * 4 bytes, which wraps to 0 in 32 bits; the
  // payload holds nothing but the count.
  huge.Put32(huge.payload, 0x40000000u);
  EXPECT_FALSE(huge.Load());
}

// --- Scripts as text, run through a stand-in for the tree interpreter.
bool FakeCompile(CCode*) { return true; }

// Text "call N" runs script N; any other text fails with "boom".
bool FakeTree(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  const char* text = code->GetText();
  if (strncmp(text, "call ", 5) == 0) {
    if (Script_Execute(atoi(text + 5), self, other, 0, result, nullptr)) return true;
    g_ErrorPending = false;  // the interpreter passes the callee's text on
    // Copied so that Error_SetText never reads from the text it is replacing.
    char copy[1024];
    snprintf(copy, sizeof(copy), "%s", Error_GetText());
    Error_SetText(copy);
    return false;
  }
  Error_Compile(text, code->kind, 0, "boom");
  return false;
}

TEST_F(ScriptTest, NestedFailuresReadInScriptOncePerLevel) {
  Code_SetCompiler(FakeCompile);
  Code_SetTreeRunner(FakeTree);
  g_Code_UseVM = false;
  ScriptImage img;
  img.Build({{"outer", 0}, {"inner", 0}}, {"call 1", "fail"});
  ASSERT_TRUE(img.Load());
  ASSERT_TRUE(Script_Prepare());
  ScriptValue result;
  Value_SetReal(&result, 0);
  // Only a non-null instance pointer; FakeTree hands it on without reading it.
  CInstance* fakeSelf = reinterpret_cast<CInstance*>(&img);
  EXPECT_FALSE(Script_Execute(0, fakeSelf, fakeSelf, 0, &result, nullptr));
  EXPECT_STREQ(Error_GetText(),
               "In script outer:\nIn script inner:\nError in code at line 1:\n   fail\n\nat position 1: boom");
  // A failed run replaces the real 0 with a string, so the result has to be freed.
  ASSERT_EQ(result.Kind(), VALUE_STRING);
  EXPECT_STREQ(result.str, "ERROR");
  Value_Free(&result);
}
}  // namespace
