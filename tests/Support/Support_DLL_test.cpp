/*
 * Tests defining and calling functions of a shared library, both through the script functions
 * external_define, external_call and external_free and through the DLL_ functions beneath them. A
 * definition loads the library, adds an entry to a table and returns its index, which a call then
 * uses with an array of script values. The test library lies in the game folder, and its functions
 * give results that reveal the order and kinds of the arguments they received. Refused definitions
 * answer -1, while refused calls answer a real 0.
 */
#include "Files/Support/Support_DLL.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Misc.h"
#include "Support/ExtTest.h"

namespace {

class DllTest : public ExtTest {
 protected:
  // The function table is emptied and filled again so that Do can find the external_ functions by
  // name; the base set-up must come first, as it points the game folder at the library.
  void SetUp() override {
    ExtTest::SetUp();
    Function_FreeTable();
    InitMiscFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    ExtTest::TearDown();
  }
  Val Do(const char* name, const std::vector<Val>& args) { return CallNamed(name, args); }
  // Asks the library itself how often it was entered, which a result of 0 alone could not tell.
  // Reading the counter does not raise it, but each reading adds an entry to the definition table,
  // so it must stay out of tests that compare ids or DLL_Count.
  double Calls() {
    int32_t id = DLL_Define(LibraryName().c_str(), "t_calls", 0, 0, nullptr, false);
    Val r;
    DLL_Call(id, 0, nullptr, r.get());
    return r.Real();
  }
  int Reports(const std::string& message) { return TakeReports(message); }
};

TEST_F(DllTest, RealsFromNoneToSixteenArriveInOrder) {
  for (int n = 0; n <= 16; ++n) {
    std::string name = n == 0 ? "t_zero" : "t_sum" + std::to_string(n);
    std::vector<Val> define = {LibraryName().c_str(), name.c_str(), 0, 0, n};
    // One kind per argument, 0 for a number; the count before them must match how many follow.
    for (int i = 0; i < n; ++i) define.push_back(0);
    Val id = Do("external_define", define);
    ASSERT_GE(id.Real(), 0) << name;
    std::vector<Val> call = {id};
    double expected = n == 0 ? 42 : 0;
    for (int i = 0; i < n; ++i) {
      call.push_back(i + 1);
      // The library weights each argument by its position, so a swap shows: (1, 2) gives 1*1 + 2*2
      // = 5, but (2, 1) would give 4.
      expected += (i + 1) * (i + 1);
    }
    Val r = Do("external_call", call);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
    EXPECT_EQ(r.Real(), expected) << name;
  }
}

TEST_F(DllTest, MixedKindsAndTextResults) {
  std::string l = LibraryName();
  struct Case {
    const char* form;
    // In the numbered forms the argument kinds come first and the result's kind last, with 1 for
    // text and 0 for a number. external_define8 takes no argument kinds, as its arguments are all
    // numbers. The general form puts two more numbers and the count before the kinds.
    std::vector<Val> define;  // after the library's name
    std::vector<Val> args;
    const char* callForm;
    // t_sd returns the text's length times 1000 plus the number, so "abc" and 5 give 3005; t_ds
    // does it the other way round, so 5 and "abc" give 5003.
    double real;
    const char* text;  // null: a real result
  } cases[] = {
      {"external_define2", {"t_sd", 1, 0, 0}, {"abc", 5}, "external_call2", 3005, nullptr},
      {"external_define2", {"t_ds", 0, 1, 0}, {5, "abc"}, "external_call2", 5003, nullptr},
      {"external_define4", {"t_dsds", 0, 1, 0, 1, 1}, {1.5, "x", 2, "y"}, "external_call4", 0, "1.5:x:2:y"},
      {"external_define4", {"t_ssss", 1, 1, 1, 1, 1}, {"a", "b", "", "d"}, "external_call4", 0, "abd"},
      {"external_define1", {"t_echo", 1, 1}, {"hello"}, "external_call1", 0, "hello"},
      {"external_define", {"t_sd", 0, 0, 2, 1, 0}, {"ab", 1}, "external_call", 2001, nullptr},
      {"external_define8", {"t_sum8", 0}, {1, 1, 1, 1, 1, 1, 1, 1}, "external_call8", 36, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<Val> define = {l.c_str()};
    define.insert(define.end(), c.define.begin(), c.define.end());
    Val id = Do(c.form, define);
    ASSERT_GE(id.Real(), 0) << c.form << " " << c.define[0].Str();
    std::vector<Val> call = {id};
    call.insert(call.end(), c.args.begin(), c.args.end());
    Val r = Do(c.callForm, call);
    if (c.text) {
      EXPECT_EQ(r.Kind(), VALUE_STRING) << c.define[0].Str();
      EXPECT_EQ(r.Str(), c.text);
    } else {
      EXPECT_EQ(r.Kind(), VALUE_REAL) << c.define[0].Str();
      EXPECT_EQ(r.Real(), c.real) << c.define[0].Str();
    }
  }
  EXPECT_EQ(Reports("Error"), 0);
}

TEST_F(DllTest, TextResultIsACopyAndNullIsNoText) {
  bool one[1] = {true};
  int32_t echo = DLL_Define(LibraryName().c_str(), "t_echo", 0, 1, one, true);
  int32_t none = DLL_Define(LibraryName().c_str(), "t_null", 0, 0, nullptr, true);
  // Null kinds declare all the arguments as numbers, even when there are sixteen of them.
  int32_t sum = DLL_Define(LibraryName().c_str(), "t_sum16s", 0, 16, nullptr, true);
  Val first, second, empty, total;
  Val a("one"), b("two");
  DLL_Call(echo, 1, a.get(), first.get());
  DLL_Call(echo, 1, b.get(), second.get());
  EXPECT_EQ(first.Str(), "one");  // the library has overwritten its buffer since
  EXPECT_EQ(second.Str(), "two");
  DLL_Call(none, 0, nullptr, empty.get());
  EXPECT_EQ(empty.Kind(), VALUE_STRING);
  // A null from the library is still a string value, but one whose pointer is null, not an empty
  // text.
  EXPECT_EQ(empty.get()->str, nullptr);
  // Sixteen halves add up to 8, which the library returns as text.
  std::vector<Val> ones(16, Val(0.5));
  std::vector<ScriptValue> raw = RawValues(ones);
  DLL_Call(sum, 16, raw.data(), total.get());
  EXPECT_EQ(total.Str(), "8");
}

TEST_F(DllTest, PlainNameIsTheCConvention) {
  // Either convention constant defines the function the same way.
  int32_t a = DLL_Define(LibraryName().c_str(), "t_zero", 1, 0, nullptr, false);
  int32_t b = DLL_Define(LibraryName().c_str(), "t_zero", 0, 0, nullptr, false);
  EXPECT_EQ(DLL_Get(a)->stdcall, 0);
  EXPECT_EQ(DLL_Get(b)->stdcall, 0);
}

TEST_F(DllTest, SameFunctionTwiceSharesTheLoad) {
  int32_t a = DLL_Define(LibraryName().c_str(), "t_zero", 0, 0, nullptr, false);
  int32_t b = DLL_Define(LibraryName().c_str(), "t_zero", 0, 0, nullptr, false);
  ASSERT_GE(a, 0);
  // A repeated definition is not looked up but gets the next id; only the loaded module is shared.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(DLL_Get(a)->module, DLL_Get(b)->module);
  // The entry keeps the full path at which the bare name was found.
  EXPECT_EQ(std::string(DLL_Get(a)->path), LibraryPath());
}

TEST_F(DllTest, DefinitionsThatAreRefused) {
  std::string l = LibraryName();
  // The first two rows fail on the argument count: one declares 2 arguments but gives 4 kinds, the
  // other stops before the count. The next two break the limits on kinds and number, and the rest
  // cannot be found or may not be loaded.
  struct Case {
    const char* form;
    std::vector<Val> args;
    const char* report;
  } cases[] = {
      {"external_define", {l.c_str(), "t_sum2", 0, 0, 2, 0, 0, 0, 0}, "Wrong number of arguments to external_define()"},
      {"external_define", {l.c_str(), "t_sum2", 0, 0}, "Wrong number of arguments to external_define()"},
      {"external_define", {l.c_str(), "t_sum5", 0, 0, 5, 0, 0, 1, 0, 0},
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"external_define",
       {l.c_str(), "t_sum16", 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "DLL functions can have at most 16 arguments"},
      {"external_define0", {l.c_str(), "no_such_function", 0}, "Error defining an external function."},
      {"external_define0", {"libno_such_library.so", "t_zero", 0}, "Error defining an external function."},
      // A folder part outside the game folder is refused, even for a library that exists.
      {"external_define0", {"/lib/x86_64-linux-gnu/libm.so.6", "cos", 0}, "Error defining an external function."},
      {"external_define0", {"../libtestext.so", "t_zero", 0}, "Error defining an external function."},
  };
  for (const Case& c : cases) {
    int32_t before = DLL_Count();
    // -1 for a refusal as for a failure: 0 is a valid id.
    EXPECT_EQ(Do(c.form, c.args).Real(), -1) << c.report << " / " << c.args[1].Str();
    EXPECT_EQ(Reports(c.report), 1) << c.report << " / " << c.args[1].Str();
    // A refused definition must not leave an entry behind, as that would shift the ids that
    // follow.
    EXPECT_EQ(DLL_Count(), before);
  }
}

TEST_F(DllTest, BareNameUsesTheSystemSearch) {
  bool none[1] = {false};
  // The game folder holds no such file, so the name goes on to the system loader. cos(0) = 1
  // proves that the right function was bound and that its number arrived.
  int32_t id = DLL_Define("libm.so.6", "cos", 0, 1, none, false);
  ASSERT_GE(id, 0);
  Val zero(0), r;
  DLL_Call(id, 1, zero.get(), r.get());
  EXPECT_EQ(r.Real(), 1);
}

TEST_F(DllTest, LibraryInTheSaveAreaIsNotLoaded) {
  std::string home = LibraryFolder() + "ext_save_home";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  Platform_SetGameName("exttest");
  std::string folder = home + "/exttest";
  mkdir(home.c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  {
    // A copy of the working library is used, so the refusal can only come from where it lies. The
    // block closes both streams, so the copy is complete on disk before the definition is tried.
    std::ifstream in(LibraryPath(), std::ios::binary);
    std::ofstream out(folder + "/saved.so", std::ios::binary);
    out << in.rdbuf();
  }
  EXPECT_EQ(DLL_Define("saved.so", "t_zero", 0, 0, nullptr, false), -1);
  std::remove((folder + "/saved.so").c_str());
  Platform_SetGameName(nullptr);
  unsetenv("XDG_DATA_HOME");
}

TEST_F(DllTest, CallsThatDoNothing) {
  bool kinds[2] = {true, false};
  int32_t sd = DLL_Define(LibraryName().c_str(), "t_sd", 0, 2, kinds, false);
  ASSERT_GE(sd, 0);
  double before = Calls();
  struct Case {
    int32_t index;
    std::vector<Val> args;
  } cases[] = {
      {sd, {5, 5}},          // a number where a text is declared
      {sd, {"a", "b"}},      // a text where a number is declared
      {sd, {"a"}},           // too few
      {sd, {"a", 1, 2}},     // too many
      {sd + 100, {"a", 1}},  // no such entry
      {-1, {}},
  };
  for (Case& c : cases) {
    std::vector<ScriptValue> raw = RawValues(c.args);
    // The result starts as a text so that the check proves the call overwrote it with a real 0 and
    // did not just leave it alone.
    Val r("left over");
    DLL_Call(c.index, int32_t(raw.size()), raw.data(), r.get());
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.Real(), 0);
  }
  // An unchanged counter shows that the mismatched calls were stopped before the library was
  // entered.
  EXPECT_EQ(Calls(), before);

  // "-ext": nothing reaches the library.
  DLL_SetCallsDisabled(true);
  Val a("abc"), r;
  ScriptValue raw[2] = {*a.get(), {}};
  Value_SetReal(&raw[1], 1);
  // The kinds and the count are right this time, so only the switch can hold the call back.
  DLL_Call(sd, 2, raw, r.get());
  EXPECT_EQ(r.Real(), 0);
  // Calls must be allowed again before the counter is read, because reading it is itself a library
  // call and would answer 0.
  DLL_SetCallsDisabled(false);
  EXPECT_EQ(Calls(), before);
}

TEST_F(DllTest, FreedLibraryAnswersZeroUntilDefinedAgain) {
  int32_t id = DLL_Define(LibraryName().c_str(), "t_zero", 0, 0, nullptr, false);
  Val r;
  DLL_Call(id, 0, nullptr, r.get());
  EXPECT_EQ(r.Real(), 42);
  Do("external_free", {LibraryName().c_str()});
  // The entry outlives the library with a null module, so an old id stays in range and its calls
  // answer 0.
  EXPECT_EQ(DLL_Get(id)->module, nullptr);
  DLL_Call(id, 0, nullptr, r.get());
  EXPECT_EQ(r.Real(), 0);
  int32_t again = DLL_Define(LibraryName().c_str(), "t_zero", 0, 0, nullptr, false);
  // Defining again makes a new entry and does not revive the old one: the last call below, through
  // the first id, still gives 0 although the library is loaded once more.
  ASSERT_GT(again, id);
  DLL_Call(again, 0, nullptr, r.get());
  EXPECT_EQ(r.Real(), 42);
  DLL_Call(id, 0, nullptr, r.get());
  EXPECT_EQ(r.Real(), 0);
}

}  // namespace
