// Appending to a string in a loop: the holders that got a copy before the
// append keep what they got (another variable, an array element, an
// instance's or the global variable, a list, a map's key and value, a grid
// cell, a script argument), and a long build has the right length and text.
// Both executors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Each line prints "<name> <what a holder reads>"; the expected text follows.
constexpr const char* kAliasing = R"(
s = "ab"; a = s; s += "x"; show_debug_message("local " + a + "/" + s);
s = "ab"; a = s; s = s + "x"; show_debug_message("plus " + a + "/" + s);
self.t = "cd"; b = self.t; self.t += "y"; show_debug_message("self " + b + "/" + self.t);
global.g = "ef"; c = global.g; global.g += "z"; show_debug_message("global " + c + "/" + global.g);
global.h = "gh"; global.k = global.h; global.h += "w"; show_debug_message("global2 " + global.k + "/" + global.h);
arr[0] = "ij"; s = arr[0]; s += "v"; show_debug_message("fromarray " + arr[0] + "/" + s);
s = "kl"; arr[1] = s; s += "u"; show_debug_message("toarray " + arr[1] + "/" + s);
arr[2] = "mn"; a = arr[2]; arr[2] += "t"; show_debug_message("element " + a + "/" + arr[2]);
q = arr; q[2] += "r"; show_debug_message("copyonwrite " + arr[2] + "/" + q[2]);
l = ds_list_create(); s = "op"; ds_list_add(l, s); s += "y"; show_debug_message("list " + ds_list_find_value(l, 0) + "/" + s);
m = ds_map_create(); s = "qr"; ds_map_add(m, s, s); s += "y"; show_debug_message("map " + string(ds_map_exists(m, "qr")) + ds_map_find_value(m, "qr") + "/" + s);
gr = ds_grid_create(1, 1); s = "st"; ds_grid_set(gr, 0, 0, s); s += "y"; show_debug_message("grid " + ds_grid_get(gr, 0, 0) + "/" + s);
s = "uv"; r = scr_append(s); show_debug_message("argument " + s + "/" + r);
s = ""; repeat (3) { a = s; s += "z"; } show_debug_message("loop " + a + "/" + s);
s = "w"; s += s; s += s; show_debug_message("self-append " + s);
)";

constexpr const char* kAliasingWant[] = {
    "local ab/abx",   "plus ab/abx",       "self cd/cdy",          "global ef/efz",      "global2 gh/ghw",
    "fromarray ij/ijv", "toarray kl/klu",  "element mn/mnt",       "copyonwrite mnt/mntr", "list op/opy",
    "map 1qr/qry",    "grid st/sty",       "argument uv/uvq",      "loop zz/zzz",        "self-append wwww",
};

TEST(EndToEndStringGrowth, AppendLeavesEveryOtherHolderUnchangedOnBothExecutors) {
  SGame g;
  g.scripts.push_back({"scr_append", "var t; t = argument0; argument0 += \"q\"; t += \"p\"; return argument0;"});
  g.Place(g.AddObject("obj_case", {Event(kCreate, 0, kAliasing)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "on the interpreter" : "on the virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (const char* want : kAliasingWant)
      EXPECT_NE(r.output.find(std::string(want) + "\n"), std::string::npos) << want << "\n" << r.Describe();
  }
}

// A long build in each kind of variable, checked by length and by a
// character read back from the middle and the end.
TEST(EndToEndStringGrowth, LongBuildHasTheRightLengthAndTextOnBothExecutors) {
  constexpr const char* kBuild = R"(
var s, i, c; s = ""; for (i = 0; i < 5000; i += 1) { c = chr(ord("a") + i mod 26); s += c; }
t = ""; for (i = 0; i < 5000; i += 1) { t = t + "b"; }
global.u = ""; for (i = 0; i < 5000; i += 1) { global.u += "cd"; }
w[0] = ""; for (i = 0; i < 5000; i += 1) { w[0] += "e"; }
show_debug_message("lengths " + string(string_length(s)) + " " + string(string_length(t)) + " " + string(string_length(global.u)) + " " + string(string_length(w[0])));
show_debug_message("chars " + string_char_at(s, 1) + string_char_at(s, 27) + string_char_at(s, 5000) + string_copy(global.u, 9999, 2));
show_debug_message("counts " + string(string_count("b", t)) + " " + string(string_count("cd", global.u)));
)";
  SGame g;
  g.Place(g.AddObject("obj_build", {Event(kCreate, 0, kBuild)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "on the interpreter" : "on the virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    // 5000 = 192 * 26 + 8, so the last character is the eighth letter.
    for (const char* want : {"lengths 5000 5000 10000 5000\n", "chars aah" "cd\n", "counts 5000 5000\n"})
      EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.Describe();
  }
}

// The tracked allocator counts the spare room while the string holds it and
// nothing once it is freed; the text appended to itself and to a text that
// did not come from an append (no length kept) reads right.
TEST(EndToEndStringGrowth, AppendKeepsTheAllocatorCountsAndTheText) {
  const int32_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlockCount();
  ScriptValue v;
  Value_SetString(&v, "ab");
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(Value_AppendString(&v, "xyz"));
  EXPECT_EQ(std::strlen(v.str), 30002u);
  EXPECT_GE(MemoryManager::BytesInUse() - bytes, 30003);
  EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
  ASSERT_TRUE(Value_AppendString(&v, v.str));
  EXPECT_EQ(std::strlen(v.str), 60004u);
  EXPECT_EQ(std::string(v.str + 30002, 5), "abxyz");
  ScriptValue copy;
  Value_CopyPayload(&copy, &v);
  ASSERT_TRUE(Value_AppendString(&copy, "!"));
  EXPECT_EQ(std::strlen(v.str), 60004u);
  EXPECT_EQ(std::strlen(copy.str), 60005u);
  Value_Free(&copy);
  Value_Free(&v);
  EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
  EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

}  // namespace
