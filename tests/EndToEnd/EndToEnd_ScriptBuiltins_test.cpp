// The script, variable-by-name and event built-ins in a running game, on the
// virtual machine and on the tree interpreter (-oldexec): each row is one
// statement of the main object's creation code and the line it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

struct SRow {
  const char* code;    // prints one line through p()
  const char* printed;
};

const SRow kRows[] = {
    // Scripts by index.
    {"p(\"exists \" + string(script_exists(twice)) + string(script_exists(99)));", "exists 10"},
    {"p(\"name \" + script_name(twice) + \" \" + script_get_name(twice) + \" \" + script_get_name(99));",
     "name twice twice <undefined>"},
    {"p(\"text \" + script_get_text(twice) + \"|\" + script_get_text(99) + \"|\");", "text return argument0 * 2;||"},
    // Globals by name: plain, one- and two-dimensional.
    {"variable_global_set(\"gv\", 5); p(\"global \" + string(variable_global_get(\"gv\")) + \" \" + string(global.gv));",
     "global 5 5"},
    {"variable_global_array_set(\"ga\", 3, 7); p(\"global1 \" + string(variable_global_array_get(\"ga\", 3)) + \" \""
     " + string(global.ga[3]));",
     "global1 7 7"},
    {"variable_global_array2_set(\"gb\", 1, 2, 9); p(\"global2 \" + string(variable_global_array2_get(\"gb\", 1, 2))"
     " + \" \" + string(global.gb[1, 2]));",
     "global2 9 9"},
    {"p(\"gexists \" + string(variable_global_exists(\"gv\")));", "gexists 1"},
    // Self's variables by name; a built-in instance variable answers through its getter.
    {"variable_local_set(\"lv\", \"s\"); p(\"local \" + variable_local_get(\"lv\") + \" \" + lv);", "local s s"},
    {"variable_local_array_set(\"la\", 2, 4); p(\"local1 \" + string(variable_local_array_get(\"la\", 2)) + \" \""
     " + string(la[2]));",
     "local1 4 4"},
    {"variable_local_array2_set(\"lb\", 3, 1, 6); p(\"local2 \" + string(variable_local_array2_get(\"lb\", 3, 1))"
     " + \" \" + string(lb[3, 1]));",
     "local2 6 6"},
    {"x = 12; p(\"lexists \" + string(variable_local_exists(\"lv\")) + string(variable_local_exists(\"x\"))"
     " + \" \" + string(variable_local_get(\"x\")));",
     "lexists 11 12"},
    // Events on demand: the own object's, another object's, and the parent's through event_inherited.
    {"hits = 0; event_perform(ev_other, ev_user1); p(\"perform \" + string(hits));", "perform 1"},
    {"event_perform_object(obj_other, ev_other, ev_user2); p(\"object \" + string(hits) + \" \" + string(from_other));",
     "object 1 7"},
    {"event_user(4); p(\"inherited \" + string(child_part) + string(parent_part));", "inherited 12"},
    // An index of 32,000 or more reads and writes nothing. Last: the unattended
    // error form answers the report by ending the game.
    {"variable_global_array2_set(\"gb\", 0, 32000, 1); variable_local_array_set(\"la\", 32000, 1);"
     " p(\"refused \" + string(variable_global_array2_get(\"gb\", 0, 32000)) + \" \" + string(array_length_1d(la)));",
     "refused 0 3"},
};

TEST(EndToEndScriptBuiltins, ScriptVariableAndEventBuiltinsOnBothExecutors) {
  SGame g;
  g.scripts.push_back({"twice", "return argument0 * 2;"});
  g.scripts.push_back({"p", "show_debug_message(argument0);"});
  int32_t parent = g.AddObject("obj_parent", {Event(kOther, 14, "parent_part = 2;")});
  g.AddObject("obj_other", {Event(kOther, 12, "from_other = 7;")});
  std::string create;
  for (const SRow& r : kRows) create += std::string(r.code) + "\n";
  int32_t main = g.AddObject("obj_main", {Event(kCreate, 0, create), Event(kOther, 11, "hits += 1;"),
                                          Event(kOther, 14, "child_part = 1; event_inherited();")});
  g.objects[size_t(main)].parent = parent;
  g.Place(main, 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec, 2);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const SRow& row : kRows) EXPECT_TRUE(r.Printed(row.printed)) << row.code << "\n" << r.Describe();
    EXPECT_NE(r.output.find("Array index >= 32000"), std::string::npos) << r.Describe();
  }
}

}  // namespace
