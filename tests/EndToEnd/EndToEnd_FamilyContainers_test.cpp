// The data-structure built-ins (stacks, queues, lists, maps, priority queues,
// grids, their text forms) as a running game uses them: each row's value is
// printed by the game and compared here.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

// A container's contents as one text, the way a game would show it.
const char* kJoinList =
    "var s, i; s = \"\"; for (i = 0; i < ds_list_size(argument0); i += 1) {"
    " if (i > 0) s += \",\"; s += string(ds_list_find_value(argument0, i)); } return s;";
// Walks the map by its own iteration, from ds_map_find_first through ds_map_find_next, so the text
// shows the order as well as the keys. The loop ends on undefined rather than on 0 or "", because
// those can be real keys, and an empty map gives "" since the first call already returns
// undefined. Keys are joined with no separator, so "bca" is readable only because each key there
// is one character. The var line matters: the rows keep a stack id in s and a grid id in k, and
// without it this script would overwrite them.
const char* kMapKeys =
    "var s, k; s = \"\"; k = ds_map_find_first(argument0);"
    " while (!is_undefined(k)) { s += string(k); k = ds_map_find_next(argument0, k); } return s;";
// Rows of the grid are the outer loop, so the text reads as the grid looks: commas between cells,
// "/" between rows. A fresh 3 by 2 grid gives "0,0,0/0,0,0". ds_grid_get takes the column first,
// so i is x and j is y; swapping the loops would print columns instead. string() hides a cell's
// type, so a real 1 and the text "1" look the same here. A grid with no rows gives "". As in the
// map script, var keeps s and i apart from the variables of the same names in the rows.
const char* kGridText =
    "var s, i, j; s = \"\"; for (j = 0; j < ds_grid_height(argument0); j += 1) {"
    " if (j > 0) s += \"/\"; for (i = 0; i < ds_grid_width(argument0); i += 1) {"
    " if (i > 0) s += \",\"; s += string(ds_grid_get(argument0, i, j)); } } return s;";

// Plays the whole table in a single game, so the rows share variables, ids and errors and cannot
// be reordered or dropped freely. Ids show it: stacks 0, 1 and 2 are created, 1 is destroyed, and
// the next two creations are expected to give 1 and then 3; one more stack added above them would
// shift both. Rows that prove silence or a repeated error clear error_last first, or an earlier
// message could decide the result. The out-of-bounds line checked at the end comes from the early
// ds_grid_set(g, 3, 0, 1), made while that grid is still 3 by 2, before its resize.
TEST(EndToEndFamily, Containers) {
  // Calls joined by + in one row rely on running left to right: the stack 1, 2, 3 pops as "3210",
  // the last 0 coming from the empty stack. Grid figures follow from the grid text just above
  // them: the corner cells 2, 2, 3 and 30 sum to 37, and 37 / 4 is 9.25. Disk rows hinge on
  // distance: from (1.5, 1.5) the nearest cells lie about 0.707 away, so radius 0.5 sets none and
  // 0.75 sets four. ds_set_precision names no container, so its rows stand last, where a changed
  // tolerance cannot alter other comparisons.
  std::vector<FamilyRows::SRow> rows = {
      // Stacks; ids are handed out per kind, lowest free first.
      Do("s = ds_stack_create(); s1 = ds_stack_create(); s2 = ds_stack_create()"),
      {"string(s) + string(s1) + string(s2)", "012"},
      Do("ds_stack_destroy(s1)"),
      {"ds_exists(s1, ds_type_stack)", "0"},
      {"ds_stack_create()", "1"},
      {"ds_stack_create()", "3"},
      {"ds_stack_empty(s)", "1"},
      {"ds_stack_write(s)", "6500000000000000"},
      Do("ds_stack_push(s, 1, 2, 3)"),
      {"ds_stack_size(s)", "3"},
      {"ds_stack_top(s)", "3"},
      {"string(ds_stack_pop(s)) + string(ds_stack_pop(s)) + string(ds_stack_pop(s)) + string(ds_stack_pop(s))",
       "3210"},
      Do("ds_stack_push(s, 1, \"ab\")"),
      {"ds_stack_write(s)", "650000000200000000000000000000000000F03F01000000020000006162"},
      Do("ds_stack_read(s2, ds_stack_write(s))"),
      {"string(ds_stack_size(s2)) + ds_stack_pop(s2)", "2ab"},
      Do("ds_stack_copy(s2, s); ds_stack_clear(s)"),
      {"string(ds_stack_size(s)) + ds_stack_top(s2)", "0ab"},
      Do("ds_stack_destroy(s2); error_last = \"\"; ds_stack_destroy(s2)"),
      {"reported(\"Data structure with index does not exist.\")", "1"},
      // Queues, with the compaction a long-running queue goes through.
      Do("q = ds_queue_create(); ds_queue_enqueue(q, 1, 2, 3)"),
      {"string(ds_queue_head(q)) + string(ds_queue_tail(q)) + string(ds_queue_size(q))", "133"},
      {"ds_queue_dequeue(q)", "1"},
      {"ds_queue_size(q)", "2"},
      {"ds_queue_empty(q)", "0"},
      Do("q2 = ds_queue_create(); ds_queue_read(q2, ds_queue_write(q))"),
      {"string(ds_queue_dequeue(q2)) + string(ds_queue_dequeue(q2))", "23"},
      Do("ds_queue_copy(q2, q); ds_queue_clear(q)"),
      {"string(ds_queue_size(q)) + string(ds_queue_dequeue(q)) + string(ds_queue_tail(q2))", "003"},
      Do("for (i = 1; i <= 40; i += 1) ds_queue_enqueue(q, i); for (i = 1; i <= 21; i += 1) v = ds_queue_dequeue(q)"),
      {"string(v) + \" \" + string(ds_queue_size(q)) + \" \" + string(ds_queue_dequeue(q))", "21 19 22"},
      Do("ds_queue_destroy(q2)"),
      {"ds_exists(q2, ds_type_queue)", "0"},
      // Lists: reals before strings when sorted, positions rounded.
      Do("l = ds_list_create(); ds_list_add(l, 3, \"b\", 1, \"a\", 2)"),
      {"ds_list_size(l)", "5"},
      Do("ds_list_sort(l, true)"),
      {"joinlist(l)", "1,2,3,a,b"},
      Do("ds_list_sort(l, false)"),
      {"joinlist(l)", "b,a,3,2,1"},
      {"ds_list_find_index(l, \"a\")", "1"},
      {"ds_list_find_index(l, \"A\")", "-1"},
      {"ds_list_find_index(l, 1.000000001)", "4"},
      {"ds_list_find_value(l, 0.5)", "b"},
      {"ds_list_find_value(l, 99)", "undefined"},
      Do("ds_list_insert(l, 0, \"x\"); ds_list_insert(l, 6, \"end\"); ds_list_insert(l, 8, \"no\");"
         "ds_list_insert(l, -1, \"no\")"),
      {"joinlist(l)", "x,b,a,3,2,1,end"},
      Do("ds_list_replace(l, 0, \"y\"); ds_list_delete(l, 1); ds_list_delete(l, 10)"),
      {"joinlist(l)", "y,a,3,2,1,end"},
      {"ds_list_set_pre(l, 0, \"p\")", "p"},
      {"ds_list_set_post(l, 0, \"q\")", "p"},
      Do("ds_list_set(l, 1, 7)"),
      {"joinlist(l)", "q,7,3,2,1,end"},
      Do("l2 = ds_list_create(); ds_list_set(l2, 5, 9)"),
      {"joinlist(l2)", "0,0,0,0,0,9"},
      Do("ds_list_clear(l2); ds_list_add(l2, 1, \"ab\")"),
      {"ds_list_write(l2)", "2D0100000200000000000000000000000000F03F01000000020000006162"},
      Do("l3 = ds_list_create(); ds_list_read(l3, string_lower(ds_list_write(l2)))"),
      {"joinlist(l3)", "1,ab"},
      Do("ds_stack_read(s, ds_list_write(l2))"),
      {"ds_stack_size(s)", "0"},
      Do("ds_list_copy(l3, l); ds_list_shuffle(l3); ds_list_sort(l3, true); ds_list_sort(l, true)"),
      {"joinlist(l3) == joinlist(l)", "1"},
      Do("ds_list_clear(l3)"),
      {"string(ds_list_empty(l3)) + string(ds_list_empty(l))", "10"},
      // Ownership: a list destroys the containers it was told it holds.
      Do("owned = ds_map_create(); inner = ds_list_create(); ds_list_add(l3, owned, inner);"
         "ds_list_mark_as_map(l3, 0)"),
      {"ds_list_mark_as_list(l3, 1) == inner", "1"},
      {"ds_list_find_value(l3, 0) == owned", "1"},
      Do("ds_list_destroy(l3)"),
      {"string(ds_exists(owned, ds_type_map)) + string(ds_exists(inner, ds_type_list))", "00"},
      Do("error_last = \"\"; ds_list_destroy(l3)"),
      {"error_last", ""},
      // A marked value is written as its kind word alone.
      Do("lm = ds_list_create(); ds_list_add(lm, 1, 1); ds_list_mark_as_list(lm, 0)"),
      {"ds_list_write(lm)", "2D010000020000000000004000000000000000000000F03F"},
      {"ds_list_find_value(lm, 0)", "1"},
      // Maps: the first value of a key wins, replace overwrites.
      Do("m = ds_map_create()"),
      {"ds_map_add(m, \"a\", 1)", "1"},
      {"ds_map_add(m, \"a\", 2)", "0"},
      {"ds_map_find_value(m, \"a\")", "1"},
      {"ds_map_replace(m, \"a\", 2)", "1"},
      {"ds_map_replace(m, \"b\", 3)", "0"},
      {"string(ds_map_find_value(m, \"a\")) + string(ds_map_exists(m, \"b\")) + string(ds_map_size(m))", "212"},
      Do("ds_map_set(m, \"c\", 4)"),
      {"ds_map_set_pre(m, \"c\", 5)", "5"},
      {"ds_map_set_post(m, \"c\", 6)", "5"},
      {"ds_map_set_post(m, \"d\", 7)", "7"},
      Do("ds_map_delete(m, \"d\")"),
      {"ds_map_exists(m, \"d\")", "0"},
      {"ds_map_find_value(m, \"zz\")", "undefined"},
      {"ds_map_empty(m)", "0"},
      // Iteration follows the key hashes: b, c, a here, in the copy as well.
      {"mapkeys(m)", "bca"},
      {"ds_map_find_last(m)", "a"},
      {"ds_map_find_previous(m, \"a\")", "c"},
      {"ds_map_find_previous(m, \"b\")", "undefined"},
      {"ds_map_find_next(m, \"a\")", "undefined"},
      Do("m16 = ds_map_create(); ds_map_add(m16, \"z\", 0); ds_map_copy(m16, m)"),
      {"mapkeys(m16)", "bca"},
      {"ds_map_find_first(ds_map_create())", "undefined"},
      Do("mk = ds_map_create(); ds_map_add(mk, 1, \"real\"); ds_map_add(mk, \"1\", \"text\")"),
      {"string(ds_map_size(mk)) + ds_map_find_value(mk, 1)", "2real"},
      // Real keys are the same key only with the same bits, whatever == says.
      Do("third = 1 / 3; near = 1 - 2 / 3; ds_map_add(mk, third, \"third\")"),
      {"string(near == third) + string(is_undefined(ds_map_find_value(mk, near)))", "11"},
      // Text forms of maps.
      Do("mw = ds_map_create(); ds_map_add(mw, \"a\", 1)"),
      {"ds_map_write(mw)", "1:61:3FF0"},
      Do("ds_map_clear(mw); ds_map_add(mw, 0, \"x\")"),
      {"ds_map_write(mw)", "2::78"},
      Do("ds_map_read(mw, \"1:61:3FF0,1:61:4000\")"),
      {"string(ds_map_find_value(mw, \"a\")) + \" \" + string(ds_map_size(mw))", "1 2"},
      // Maps owning lists and maps.
      Do("nl = ds_list_create(); nm = ds_map_create(); ds_list_add(nl, 5)"),
      {"ds_map_add_list(m, \"l\", nl)", "1"},
      {"ds_map_add_map(m, \"m\", nm)", "1"},
      {"ds_map_find_value(m, \"l\") == nl", "1"},
      {"ds_map_add_list(m, \"x\", 999)", "0"},
      {"reported(\"Invalid list index for value\")", "1"},
      {"ds_map_replace_map(m, \"x\", 999)", "0"},
      {"reported(\"Invalid map index for value\")", "1"},
      Do("nm2 = ds_map_create(); nl2 = ds_list_create()"),
      {"ds_map_replace_map(m, \"m\", nm2)", "1"},
      {"ds_map_replace_list(m, \"l2\", nl2)", "0"},
      Do("ds_map_delete(m, \"l\"); ds_map_clear(m)"),
      {"string(ds_exists(nl, ds_type_list)) + string(ds_exists(nm2, ds_type_map)) + "
       "string(ds_exists(nl2, ds_type_list)) + string(ds_map_size(m))",
       "1000"},
      Do("ds_map_destroy(m16)"),
      {"ds_exists(m16, 1.4)", "0"},
      {"ds_exists(m, 1.4)", "1"},
      {"ds_exists(m, 7)", "0"},
      // A map copied onto itself keeps its entries; a copy of a map or a list leaves
      // the nested containers to the source alone.
      Do("cs = ds_map_create(); ds_map_add(cs, \"k\", 1); ds_map_copy(cs, cs)"),
      {"string(ds_map_size(cs)) + string(ds_map_find_value(cs, \"k\"))", "11"},
      Do("cn = ds_map_create(); ds_map_add_map(cs, \"n\", cn); cd = ds_map_create(); ds_map_copy(cd, cs);"
         "ds_map_destroy(cd)"),
      {"ds_exists(cn, ds_type_map)", "1"},
      Do("ds_map_destroy(cs)"),
      {"ds_exists(cn, ds_type_map)", "0"},
      Do("ln = ds_list_create(); ls = ds_list_create(); ds_list_add(ls, ln); ds_list_mark_as_list(ls, 0);"
         "lc = ds_list_create(); ds_list_copy(lc, ls); ds_list_destroy(lc)"),
      {"ds_exists(ln, ds_type_list)", "1"},
      Do("ds_list_destroy(ls)"),
      {"ds_exists(ln, ds_type_list)", "0"},
      // A map kept in the save area for this machine only.
      Do("sm = ds_map_create(); ds_map_add(sm, \"k\", \"v\"); ds_map_secure_save(sm, \"secure.dat\")"),
      {"ds_map_find_value(ds_map_secure_load(\"secure.dat\"), \"k\")", "v"},
      {"ds_map_secure_load(\"missing.dat\")", "-1"},
      // Priority queues: equal priorities go by storage position.
      Do("p = ds_priority_create(); ds_priority_add(p, \"a\", 5); ds_priority_add(p, \"b\", 5);"
         "ds_priority_add(p, \"c\", 5)"),
      {"ds_priority_delete_min(p) + ds_priority_delete_min(p) + ds_priority_delete_min(p)", "acb"},
      {"ds_priority_delete_min(p)", "0"},
      {"ds_priority_find_min(p)", "undefined"},
      {"ds_priority_empty(p)", "1"},
      Do("ds_priority_add(p, \"x\", 1); ds_priority_add(p, \"y\", 1.000000001)"),
      {"ds_priority_find_min(p) + ds_priority_find_max(p)", "xx"},
      Do("ds_priority_clear(p); ds_priority_add(p, \"r\", 9); ds_priority_add(p, \"s\", \"pri\");"
         "ds_priority_add(p, \"t\", 2)"),
      {"ds_priority_find_min(p) + ds_priority_find_max(p)", "ts"},
      Do("ds_priority_change_priority(p, \"r\", 0); ds_priority_change_priority(p, \"none\", -5)"),
      {"ds_priority_find_min(p) + string(ds_priority_find_priority(p, \"r\"))", "r0"},
      {"ds_priority_find_priority(p, \"none\")", "undefined"},
      Do("ds_priority_delete_value(p, \"r\")"),
      {"string(ds_priority_size(p)) + ds_priority_delete_max(p)", "2s"},
      Do("p2 = ds_priority_create(); ds_priority_copy(p2, p); ds_priority_clear(p); ds_priority_add(p, \"v\", 2)"),
      {"ds_priority_write(p)", "F501000001000000000000000000000000000040010000000100000076"},
      Do("ds_priority_add(p, \"w\", 1)"),
      {"ds_priority_write(p)",
       "F50100000200000000000000000000000000004000000000000000000000F03F0100000001000000760100000001000000"
       "77"},
      Do("ds_priority_read(p2, ds_priority_write(p))"),
      {"string(ds_priority_size(p2)) + ds_priority_find_max(p2)", "2v"},
      Do("ds_priority_destroy(p2)"),
      {"ds_exists(p2, ds_type_priority)", "0"},
      // Grids: cells, regions, disks, statistics and searches.
      Do("g = ds_grid_create(3, 2)"),
      {"string(ds_grid_width(g)) + \"x\" + string(ds_grid_height(g))", "3x2"},
      {"gridtext(g)", "0,0,0/0,0,0"},
      {"ds_grid_get(g, 3, 0)", "0"},
      Do("ds_grid_set(g, 3, 0, 1); ds_grid_set(g, 0, 0, \"a\"); ds_grid_add(g, 0, 0, \"b\"); ds_grid_set(g, 1, 0, \"a\");"
         "ds_grid_add(g, 1, 0, 2); ds_grid_set(g, 2, 0, \"a\"); ds_grid_multiply(g, 2, 0, 2); ds_grid_set(g, 0, 1, 3);"
         "ds_grid_multiply(g, 0, 1, 4); ds_grid_add(g, 0, 1, 1)"),
      {"gridtext(g)", "ab,2,a/13,0,0"},
      {"ds_grid_set_pre(g, 1, 1, 8)", "8"},
      {"ds_grid_set_post(g, 1, 1, 9)", "8"},
      Do("ds_grid_resize(g, 2, 2)"),
      {"gridtext(g)", "ab,2/13,9"},
      Do("h = ds_grid_create(4, 4); ds_grid_set_region(h, 5, 5, -3, 1, 1)"),
      {"gridtext(h)", "0,0,0,0/1,1,1,1/1,1,1,1/1,1,1,1"},
      Do("ds_grid_add_region(h, 0, 0, 1, 1, 2); ds_grid_multiply_region(h, 1, 1, 1, 3, 10)"),
      {"gridtext(h)", "2,2,0,0/3,30,1,1/1,10,1,1/1,10,1,1"},
      {"ds_grid_get_sum(h, 0, 0, 3, 3)", "65"},
      {"ds_grid_get_max(h, 0, 0, 3, 3)", "30"},
      {"ds_grid_get_min(h, 0, 0, 3, 3)", "0"},
      {"ds_grid_get_mean(h, 0, 0, 1, 1)", "9.25"},
      {"ds_grid_value_exists(h, 0, 0, 3, 3, 10)", "1"},
      {"string(ds_grid_value_x(h, 0, 0, 3, 3, 10)) + \",\" + string(ds_grid_value_y(h, 0, 0, 3, 3, 10))", "1,2"},
      {"string(ds_grid_value_x(h, 0, 0, 3, 3, 77)) + string(ds_grid_value_exists(h, 0, 0, 3, 3, 77))", "-10"},
      Do("ds_grid_clear(h, 0); ds_grid_set_disk(h, 1.5, 1.5, 0.5, 1)"),
      {"ds_grid_get_sum(h, 0, 0, 3, 3)", "0"},
      Do("ds_grid_set_disk(h, 1.5, 1.5, 0.75, 1)"),
      {"gridtext(h)", "0,0,0,0/0,1,1,0/0,1,1,0/0,0,0,0"},
      Do("ds_grid_add_disk(h, 1, 1, 1, 2); ds_grid_multiply_disk(h, 2, 2, 0, 5)"),
      {"gridtext(h)", "0,2,0,0/2,3,3,0/0,3,5,0/0,0,0,0"},
      {"ds_grid_get_disk_sum(h, 1, 1, 1)", "13"},
      {"ds_grid_get_disk_max(h, 1, 1, 1)", "3"},
      {"ds_grid_get_disk_min(h, 1, 1, 1)", "2"},
      {"ds_grid_get_disk_mean(h, 1, 1, 1)", "2.60"},
      {"ds_grid_value_disk_exists(h, 1, 1, 1.5, 5)", "1"},
      {"string(ds_grid_value_disk_x(h, 1, 1, 1.5, 5)) + string(ds_grid_value_disk_y(h, 1, 1, 1.5, 5))", "22"},
      {"ds_grid_value_disk_exists(h, 0, 0, 1, 5)", "0"},
      Do("k = ds_grid_create(3, 2); ds_grid_set(k, 0, 0, \"x\"); ds_grid_set(k, 1, 0, 1); ds_grid_set(k, 2, 0, 2)"),
      {"ds_grid_get_mean(k, 0, 0, 2, 0)", "1.50"},
      {"ds_grid_get_max(k, 0, 0, 2, 1)", "x"},
      // Rectangles from another grid, and from the grid itself shifted right.
      Do("ds_grid_set_grid_region(k, k, 0, 0, 1, 0, 1, 0)"),
      {"gridtext(k)", "x,x,1/0,0,0"},
      Do("ds_grid_set(k, 0, 1, 4); ds_grid_add_grid_region(k, k, 0, 1, 0, 1, 1, 1);"
         "ds_grid_multiply_grid_region(k, k, 0, 1, 0, 1, 2, 1)"),
      {"gridtext(k)", "x,x,1/4,4,0"},
      // Sorting rows by a column: strings first when ascending.
      Do("t = ds_grid_create(2, 3); ds_grid_set(t, 0, 0, 3); ds_grid_set(t, 0, 1, \"b\"); ds_grid_set(t, 0, 2, 1);"
         "ds_grid_set(t, 1, 0, \"r3\"); ds_grid_set(t, 1, 1, \"rb\"); ds_grid_set(t, 1, 2, \"r1\");"
         "ds_grid_sort(t, 0, true)"),
      {"gridtext(t)", "b,rb/1,r1/3,r3"},
      Do("ds_grid_sort(t, 2, false)"),
      {"gridtext(t)", "b,rb/1,r1/3,r3"},
      // Text forms of grids, cells in column order.
      Do("w = ds_grid_create(2, 1); ds_grid_set(w, 0, 0, 5); ds_grid_set(w, 1, 0, 6)"),
      {"ds_grid_write(w)", "590200000200000001000000000000000000000000001440000000000000000000001840"},
      Do("r = ds_grid_create(1, 1); ds_grid_read(r, ds_grid_write(t)); ds_grid_copy(w, r)"),
      {"gridtext(w)", "b,rb/1,r1/3,r3"},
      // A shuffle moves cells, not rows: only the contents are kept.
      Do("ds_grid_shuffle(t)"),
      {"string(ds_grid_get_sum(t, 0, 0, 1, 2)) + string(ds_grid_value_exists(t, 0, 0, 1, 2, \"rb\"))", "41"},
      {"ds_grid_width(ds_grid_create(0, 5))", "0"},
      Do("ds_grid_destroy(r)"),
      {"ds_exists(r, ds_type_grid)", "0"},
      // The precision container comparisons use.
      Do("pl = ds_list_create(); ds_list_add(pl, 1); ds_set_precision(-0.5)"),
      {"ds_list_find_index(pl, 1.4)", "0"},
      Do("ds_set_precision(0.00000001)"),
      {"ds_list_find_index(pl, 1.4)", "-1"},
  };
  // The game is built from the finished table, and the same vector is handed to Mismatches after
  // the run, so rows must not be changed in between or results would be compared with rows that
  // were not played. This g, and r below, are C++ objects; the g and r inside the row texts are
  // the game's own grid ids and have nothing to do with them.
  SGame g = FamilyRows::Game(rows);
  // The first string is the name the rows call, so renaming it here means changing every
  // joinlist(...) in the table. The script puts commas only between items, so an empty list gives
  // "" and one item gives no comma. That makes padding visible: ds_list_set at position 5 of an
  // empty list must read "0,0,0,0,0,9", five filler zeros and then the value. It also lets two
  // lists be compared as texts, as is done after the shuffle, where both are sorted again first
  // because a shuffled order cannot be predicted.
  g.scripts.push_back({"joinlist", kJoinList});
  // Used on the map m and on m16, its copy. m16 holds the key "z" before the copy, so the expected
  // "bca" proves two things at once: the copy replaces the old entries instead of merging with
  // them, and it iterates in the same order as the source.
  g.scripts.push_back({"mapkeys", kMapKeys});
  // Lets one row check a whole grid, including cells that an operation should have left alone. The
  // overlapping copy shows why that helps: the top row x,1,2 with columns 0 to 1 copied one to the
  // right must read x,x,1. Copying cell by cell from the left without keeping the old values would
  // give x,x,x, because the 1 would be overwritten before it was read.
  g.scripts.push_back({"gridtext", kGridText});
  // All three scripts have to be in g by this point, as the rows call them while the game plays.
  // There is one run for the whole table, and everything checked below is taken from its result.
  SRunResult r = FamilyRows::Run(g);
  // ASSERT leaves the test at once, unlike the EXPECT checks after it. A game that did not exit
  // may have printed only part of its rows, and comparing those would bury the real cause under
  // mismatches; the description of the run is shown instead.
  ASSERT_TRUE(r.exited) << r.Describe();
  // An empty text means that no row differs, and comparing with "" makes a failure print the
  // differing rows themselves rather than a bare false. Being an EXPECT, it lets the console check
  // below run even when some rows are wrong, so one run reports both. That check is needed
  // separately because the row after the refused write shows only that the grid is unchanged, not
  // that the game said so.
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
  // A write outside a grid changes nothing and says so on the console.
  EXPECT_TRUE(r.Printed("Grid 0, index out of bounds writing [3,0] - size is [3,2]")) << r.Describe();
}

}  // namespace
