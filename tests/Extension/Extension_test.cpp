/*
 * Writes small game files in memory, loads them through the chunk reader and checks what the
 * extension calls make of their packages. Load comes first, then Extension_Prepare makes the
 * functions callable, and after that CallDll reaches them by index and Run by name from a script.
 * Native functions live in the library at TESTEXT_PATH, whose folder the fixture makes the game's
 * own. Packages, libraries and the loaded file are global state, so they are freed after each
 * test, and between the loads of a test that loads several files.
 */
#include "Files/Extension/Extension_Main.h"
#include "Files/Code/Code_Services.h"

#include <string>
#include <vector>

#include "Files/Runner/Runner_Form.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_DLL.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/DsTest.h"
#include "support/ScriptWorld.h"

using namespace AssetWriter;

namespace {

constexpr uint32_t kString = 1, kReal = 2;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name and
// Folder is empty.
std::string Library() {
  std::string p = TESTEXT_PATH;
  return p.substr(p.rfind('/') + 1);
}
// Keeps the trailing slash, because SetUp appends "game.dat" directly.
std::string Folder() {
  std::string p = TESTEXT_PATH;
  return p.substr(0, p.rfind('/') + 1);
}

SExtensionFunction Fn(const std::string& name, uint32_t index, const std::string& symbol,
                      std::vector<uint32_t> args, uint32_t result = kReal) {
  SExtensionFunction f;
  f.name = name;
  f.index = index;
  f.externalName = symbol;
  f.argTypes = std::move(args);
  f.resultType = result;
  return f;
}

class ExtensionTest : public script_world::ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    Platform_SetGameFilePath((Folder() + "game.dat").c_str());
    Chunk_ClearLoaders();
    Extension_Install();
  }
  // The image goes after Form_Free and the base class last, the reverse of SetUp.
  void TearDown() override {
    Extension_Free();
    DLL_FreeAll();
    Chunk_ClearLoaders();
    Form_Free();
    if (image_ != nullptr) Form_FreeImage(image_);
    Platform_SetGameFilePath(nullptr);
    Platform_FreeFolders();
    ScriptWorldTest::TearDown();
  }

  // The image is kept in image_ for TearDown to free. A second Load overwrites that pointer, so a
  // test that loads again must free the first image itself.
  bool Load(const std::vector<SExtensionPackage>& packages) {
    CWriter w;
    SGen8 h;
    h.version = 14;
    h.roomOrder = {0};
    WriteGEN8(w, h);
    WriteEXTN(w, packages);
    std::vector<uint8_t> bytes = w.Finish();
    uint32_t length = 0;
    image_ = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
    return image_ != nullptr && Chunk_PreScan(image_, length) && Chunk_Dispatch(image_, length);
  }

  // A package of the test library's functions, indices 0 to 4 and 7.
  static std::vector<SExtensionPackage> Standard() {
    SExtensionPackage p;
    p.tag = "tag";
    p.name = "pkg";
    SExtensionFile lib;
    lib.name = Library();
    // Both names must match entries in the function list below (indices 5 and 6); they are looked
    // up by name when the init and final functions run.
    lib.initName = "ext_init";
    lib.finalName = "ext_final";
    // ext_sum16 and ext_wide share one symbol and differ only in the declared count, 16 against
    // 20, so a different result comes from the count alone.
    lib.functions = {Fn("ext_zero", 0, "t_zero", {}), Fn("ext_sd", 1, "t_sd", {kString, kReal}),
                     Fn("ext_echo", 2, "t_echo", {kString}, kString),
                     Fn("ext_sum16", 3, "t_sum16", std::vector<uint32_t>(16, kReal)),
                     Fn("ext_wide", 4, "t_sum16", std::vector<uint32_t>(20, kReal)),
                     Fn("ext_init", 5, "t_init", {}), Fn("ext_final", 6, "t_final", {})};
    SExtensionFile other;
    other.name = "thing.js";
    other.kind = 4;
    other.functions = {Fn("ext_other", 7, "", {kReal})};
    p.files = {lib, other};
    return {p};
  }

  // The result starts at -99, so a call that writes nothing can be told from one that writes 0.
  // The call itself must return true; indices that are refused have to be tried on
  // Extension_CallDLL directly.
  double CallDll(int32_t index, std::vector<Val> args, std::string* text = nullptr) {
    std::vector<ScriptValue> raw = RawValues(args);
    Val r(-99);
    EXPECT_TRUE(Extension_CallDLL(index, int32_t(raw.size()), raw.data(), r.get()));
    if (text) *text = r.Str();
    return r.Real();
  }

  uint8_t* image_ = nullptr;
};

TEST_F(ExtensionTest, ChunkIsReadAndDllFunctionsAreCalled) {
  ASSERT_TRUE(Load(Standard()));
  ASSERT_EQ(Extension_PackageCount(), 1);
  CExtensionPackage* p = Extension_GetPackage(0);
  EXPECT_STREQ(p->name, "pkg");
  EXPECT_STREQ(p->tag, "tag");
  ASSERT_EQ(p->fileCount, 2);
  CExtensionFunction* wide = p->FindFunctionById(4);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetArgCount(), 20);  // the first 16 types are kept
  // Position 17 lies beyond the 16 kept types and still reads as a real.
  EXPECT_EQ(wide->GetArgType(17), kReal);

  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_HighestIndex(), 7);
  EXPECT_EQ(CallDll(0, {}), 42);
  // Fits 1000 times the text length plus the number: 4 * 1000 + 2.
  EXPECT_EQ(CallDll(1, {"abcd", 2}), 4002);
  std::string text;
  CallDll(2, {"hi"}, &text);
  EXPECT_EQ(text, "hi");
  std::vector<Val> sixteen(16, Val(1));
  // Sixteen ones give 136 = 1 + 2 + ... + 16, the sum when each argument is weighted by its
  // position.
  EXPECT_EQ(CallDll(3, sixteen), 136);
  EXPECT_EQ(CallDll(4, sixteen), 0);   // more than 16 arguments: never defined
  EXPECT_EQ(CallDll(1, {2, 2}), 0);    // a number where a text is declared
  EXPECT_EQ(CallDll(7, {1}), -99);     // not callable here: the result is untouched
  Val r;
  // One past the highest index, 7, and one below 0: both are refused with false instead of giving
  // a zero result.
  EXPECT_FALSE(Extension_CallDLL(8, 0, nullptr, r.get()));
  EXPECT_FALSE(Extension_CallDLL(-1, 0, nullptr, r.get()));

  int32_t id = -1;
  ASSERT_TRUE(Function_Find("ext_echo", &id));
  EXPECT_EQ(id, FUNCTION_EXTENSION_BASE + 2);
  EXPECT_EQ(Function_GetArgCount(id), 1);
  EXPECT_EQ(Function_GetArgCount(FUNCTION_EXTENSION_BASE + 40), -100);
  // The caller owns the returned name and has to release it.
  char* name = Extension_FunctionName(3);
  EXPECT_STREQ(name, "ext_sum16");
  MEM_FREE(name);
}

TEST_F(ExtensionTest, ScriptsReachTheFunctionsOnBothExecutors) {
  ASSERT_TRUE(Load(Standard()));
  ASSERT_TRUE(Extension_Prepare());
  for (bool vm : {false, true}) {
    // 3 * 1000 + 5 from ext_sd, plus 42 from ext_zero.
    EXPECT_EQ(Run("return ext_sd('abc', 5) + ext_zero()", false, vm), "3047") << vm;
    EXPECT_EQ(Run("return ext_echo('x' + 'y')", false, vm), "xy") << vm;
  }
  // The compiler checks the declared count.
  EXPECT_NE(Run("return ext_sd('abc')").find("COMPILE:"), std::string::npos);
}

TEST_F(ExtensionTest, InitialisationAndFinalisationFunctions) {
  ASSERT_TRUE(Load(Standard()));
  ASSERT_TRUE(Extension_Prepare());
  // The library's counters are read before and after each walk, so the test depends on the
  // difference and not on calls counted earlier.
  int32_t inits = DLL_Define(Library().c_str(), "t_inits", 0, 0, nullptr, false);
  int32_t finals = DLL_Define(Library().c_str(), "t_finals", 0, 0, nullptr, false);
  Val before, after;
  DLL_Call(inits, 0, nullptr, before.get());
  EXPECT_TRUE(Extension_RunInitFunctions());
  DLL_Call(inits, 0, nullptr, after.get());
  EXPECT_EQ(after.Real(), before.Real() + 1);
  DLL_Call(finals, 0, nullptr, before.get());
  EXPECT_TRUE(Extension_RunFinalFunctions());
  DLL_Call(finals, 0, nullptr, after.get());
  EXPECT_EQ(after.Real(), before.Real() + 1);
}

TEST_F(ExtensionTest, MissingInitialisationFunctionStopsTheWalk) {
  std::vector<SExtensionPackage> packages = Standard();
  packages[0].files[0].initName = "nowhere";
  ASSERT_TRUE(Load(packages));
  // Preparation does not check the name; the failure shows only when the init functions run.
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_FALSE(Extension_RunInitFunctions());
  EXPECT_STREQ(Error_GetLastMessage(), "Could not locate initialization function nowhere");
}

TEST_F(ExtensionTest, DroppedEmptyAndSparsePackages) {
  // For a findable function, highest is also the index it must be found at.
  struct Case {
    std::vector<SExtensionPackage> packages;
    int32_t highest;
    const char* findable;  // null: none
  };
  // Its function has index 3, yet the highest index stays 0 and the name is not found: the whole
  // package is dropped.
  SExtensionPackage zarn;
  zarn.tag = "ZarnGames";
  zarn.name = "zarn";
  SExtensionFile f;
  f.name = Library();
  f.functions = {Fn("zarn_fn", 3, "t_zero", {})};
  zarn.files = {f};
  SExtensionPackage sparse;
  sparse.name = "sparse";
  SExtensionFile g;
  g.name = Library();
  g.functions = {Fn("only", 7, "t_zero", {})};
  sparse.files = {g};
  // An absent entry ahead of the sparse package, which must still be reached behind it.
  SExtensionPackage hole;
  hole.present = false;
  Case cases[] = {
      {{}, 0, nullptr},
      {{zarn}, 0, nullptr},
      {{hole, sparse}, 7, "only"},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(Load(c.packages));
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_HighestIndex(), c.highest);
    EXPECT_EQ(Extension_FindFunction("zarn_fn"), -1);
    if (c.findable) {
      EXPECT_EQ(Extension_FindFunction(c.findable), c.highest);
      EXPECT_EQ(CallDll(7, {}), 42);
      EXPECT_EQ(CallDll(3, {}), 0);  // an index without a function does nothing
    }
    // Load would overwrite image_, so everything is freed here. The loaders stay, since only SetUp
    // installs them, and the null keeps TearDown from freeing the image twice.
    Extension_Free();
    DLL_FreeAll();
    Form_Free();
    Form_FreeImage(image_);
    image_ = nullptr;
  }
}

TEST_F(ExtensionTest, ScriptFileFunctions) {
  SExtensionPackage p;
  p.name = "scripts";
  SExtensionFile file;
  file.name = "code.lcl";
  file.kind = 2;
  file.functions = {Fn("double_it", 0, "", {kReal}), Fn("failing", 1, "", {}), Fn("empty", 2, "", {})};
  p.files = {file};
  ASSERT_TRUE(Load({p}));
  CExtensionPackage* pkg = Extension_GetPackage(0);
  // The texts are set by hand between Load and Extension_Prepare, because preparation compiles and
  // then releases them. The third function gets none.
  pkg->FindFunctionById(0)->SetCodeText("return argument0 * 2");
  // Compiles, but fails when run, so preparation succeeds and the error can carry the function's
  // name.
  pkg->FindFunctionById(1)->SetCodeText("return noone.never_set");
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(pkg->FindFunctionById(0)->codeText, nullptr);  // released once compiled

  EXPECT_EQ(Run("return double_it(21)"), "42");
  std::string failed = Run("return failing()");
  EXPECT_NE(failed.find("In extension function failing: "), std::string::npos) << failed;
  // An empty text compiles nothing: found by name, the call fails.
  EXPECT_NE(Run("return empty()").find("ERROR:"), std::string::npos);
  // The bytecode path does not run script-file functions.
  Val r;
  EXPECT_FALSE(Extension_CallDLL(0, 0, nullptr, r.get()));
}

TEST_F(ExtensionTest, ScriptFileThatDoesNotCompileFailsPreparation) {
  SExtensionPackage p;
  p.name = "broken";
  SExtensionFile file;
  file.name = "code.lcl";
  file.kind = 2;
  file.functions = {Fn("bad", 0, "", {})};
  p.files = {file};
  ASSERT_TRUE(Load({p}));
  Extension_GetPackage(0)->FindFunctionById(0)->SetCodeText("return (");
  EXPECT_FALSE(Extension_Prepare());
  // Searching backwards from position 0 matches only at the very start, so 0 means the message
  // begins with this text.
  EXPECT_EQ(std::string(Error_GetLastMessage()).rfind("COMPILATION ERROR in extension package broken\n", 0), 0u);
}

TEST_F(ExtensionTest, RecordsOutsideTheFileAreSkipped) {
  CWriter w;
  SGen8 h;
  h.version = 14;
  h.roomOrder = {0};
  WriteGEN8(w, h);
  w.BeginChunk("EXTN");
  // Two entries: a zero offset for an absent package, then a record with an impossible file count.
  // Both still count as packages but read as null, and preparation has to step over them.
  w.U32(2);
  w.U32(0);
  Label rec = w.NewLabel();
  w.Ref(rec);
  w.Place(rec);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0x40000000u);  // a file count the file cannot hold
  w.EndChunk();
  std::vector<uint8_t> bytes = w.Finish();
  uint32_t length = 0;
  image_ = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
  ASSERT_TRUE(Chunk_PreScan(image_, length) && Chunk_Dispatch(image_, length));
  EXPECT_EQ(Extension_PackageCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Extension_GetPackage(i), nullptr);
  EXPECT_TRUE(Extension_Prepare());
}

}  // namespace
