// The random game of a seed: objects, rooms, scripts and a list of
// operations, each run by the controller at one step. Every operation's text
// is drawn before any is dropped, so a kept subset of a seed's operations
// builds the same operations as the whole game did.
#include "Tools/GameFuzz/GameFuzz.h"

#include <algorithm>
#include <cstdio>

#include "support/ToneWav.h"

using namespace AssetWriter;
using EndToEnd::Event;

namespace GameFuzz {

namespace {

// splitmix64: the same numbers on every compiler and library.
class CRandom {
 public:
  // Mixed first, so that neighbouring seeds give unrelated games.
  explicit CRandom(uint64_t seed) : state_(Mix(seed ^ 0x5DEECE66Dull)) {}
  // The state moves by a fixed odd step and only a mixed copy of it is returned, so it passes
  // through all 2^64 values before it repeats.
  uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  // Gives 0 to n - 1. For n of 0 or less it gives 0 and takes no number, so the sequence stays
  // where it was.
  int32_t Below(int32_t n) { return n <= 0 ? 0 : int32_t(Next() % uint64_t(n)); }
  // Both ends are included: Range(25, 60) is 25 + Below(36), so 25 to 60.
  int32_t Range(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }
  // Chance(30) holds for the draws 0 to 29 of 0 to 99, so 0 never holds and 100 always does.
  bool Chance(int32_t percent) { return Below(100) < percent; }
  // The list must not be empty, as Below(0) would still give index 0. The result refers into the
  // list, so with a temporary list it has to be used or copied within the same expression.
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[size_t(Below(int32_t(v.size())))]; }

 private:
  // Each shift-and-xor and each multiplication by an odd number can be undone, so two different
  // inputs never mix to the same value and two seeds never start from the same state.
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The one source of chance for a whole plan. A draw added, removed or moved anywhere shifts the
  // draws after it, so the same seed then gives another game.
  uint64_t state_;
};

// Takes any integer or bool through int64_t: true becomes "1", and -1, the mark for none, becomes
// "-1".
std::string S(int64_t v) { return std::to_string(v); }

constexpr int32_t kFirstObject = 1;  // object 0 is the controller
// Put at the head of the Create event of the controller and of the fuzz objects, so whichever
// instance comes first sets the globals and the later ones leave them alone. The handles start at
// -1, which the operations and the observation test with ">= 0" before they use one.
const char* kInit =
    "if (variable_global_get(\"fuzzinit\") != 1) { global.fuzzinit = 1; global.step = 0; global.maxid = 0; global.nest = 0; global.so = \"\";"
    " global.dro = \"\"; global.g = 7; global.spr = -1; global.spr2 = -1; global.bg = -1; global.bg2 = -1;"
    " global.path = -1; global.path2 = -1; global.font = -1; global.surf = -1; global.buf = -1; global.dl = -1;"
    " global.dm = -1; global.dg = -1; global.voice = -1; global.nobj = -1; }";

// What the operation makers share. The generator is held by reference, so their draws continue the
// sequence that laid out the objects and rooms.
struct SGenContext {
  CRandom& rnd;
  int32_t objects;          // fuzz objects o1..oN
  int32_t rooms;
  std::vector<int32_t> ctlIds;  // ids never deactivated by number
  // Starts at 100000 and goes up once for each placed instance, in the order in which Build hands
  // out ids. The two counts must stay in step, or ctlIds names the wrong instances.
  int32_t lastPlacedId;
  // Gives 1 to objects, never 0, so no operation that picks its object here can create, destroy or
  // change the controller's object.
  int32_t Obj() { return kFirstObject + rnd.Below(objects); }
  std::string ObjName() { return "o" + S(Obj()); }
  std::string X() { return S(rnd.Range(0, 300)); }
  std::string Y() { return S(rnd.Range(0, 220)); }
  std::string Room() { return "r" + S(rnd.Below(rooms)); }
};

// --- Expressions: every operator over every operand kind a game holds.

std::string Operand(SGenContext& c, int32_t);

// Builds a random expression tree as text. Each level passes depth - 1 down, and at depth 0 or,
// one time in four, earlier, an operand ends the branch. A call with depth 3 therefore nests at
// most three operators.
std::string Expr(SGenContext& c, int32_t depth) {
  CRandom& r = c.rnd;
  if (depth <= 0 || r.Chance(25)) return Operand(c, depth);
  static const std::vector<std::string> unary = {"-", "!", "~"};
  // Division, `div`, `mod` and the shifts are left out of this list because their right side
  // cannot be any expression; they have their own branches below with restricted right sides.
  static const std::vector<std::string> binary = {"+", "-", "*", "&", "|", "^", "&&", "||", "^^",
                                                  "<", "<=", "==", "!=", ">=", ">"};
  // Never 0, nor below 1 where `div` and `mod` cut it to 0: an error ends the comparison.
  static const std::vector<std::string> divisors = {"2", "3", "4", "7", "255", "b", "(abs(a) + 1)"};
  // Small literal counts only, so that no shift gets a negative count or one as wide as the
  // number.
  static const std::vector<std::string> shifts = {"0", "1", "2", "3", "8"};
  // Of ten values, 0 and 1 give a unary operator, 2 and 3 a division, 4 a shift and 5 to 9 one of
  // the other binary operators.
  int32_t kind = r.Below(10);
  if (kind < 2) return r.Pick(unary) + "(" + Expr(c, depth - 1) + ")";
  if (kind < 4) {
    static const std::vector<std::string> divs = {"/", "div", "mod"};
    std::string op = r.Pick(divs);
    std::string by = (op == "/" && r.Chance(20)) ? "0.5" : r.Pick(divisors);
    return "(" + Expr(c, depth - 1) + " " + op + " " + by + ")";
  }
  if (kind < 5) {
    static const std::vector<std::string> sh = {"<<", ">>"};
    return "((" + Expr(c, depth - 1) + ") " + r.Pick(sh) + " " + r.Pick(shifts) + ")";
  }
  // The outer parentheses keep the tree as it was drawn. Without them a sum placed under a product
  // would regroup by precedence.
  return "(" + Expr(c, depth - 1) + " " + r.Pick(binary) + " " + Expr(c, depth - 1) + ")";
}

// The names used here must exist where the text runs: ExprOp declares a, b and c, the controller's
// Create sets v and arr, kInit sets global.g, and Build adds the script scr_id. A new name needs a
// definition in one of those places.
std::string Operand(SGenContext& c, int32_t) {
  CRandom& r = c.rnd;
  // Mixes whole numbers, fractions, a colour value, comparison results, array elements and a
  // script's return value. Two factors of 1000000000 already give a product beyond 32 bits.
  static const std::vector<std::string> plain = {
      "0", "1", "3", "5", "2.5", "0.25", "255", "a", "b", "v", "global.g", "arr[1]", "arr[0]", "scr_id(a)",
      "c", "true", "false", "1000000000", "(a < 3)", "(a == 1)", "(!a)", "(a && b)", "(a || 0)",
      "(a | 0)", "(c >> 8)", "(c & 255)", "(a > 1)", "is_real(a)"};
  return r.Pick(plain);
}

std::string ExprOp(SGenContext& c, int32_t n) {
  CRandom& r = c.rnd;
  std::string a = S(r.Range(-3, 9));
  // Must stay at 1 or above, because b is also one of the divisors in Expr and a right side of
  // "/=" below.
  std::string b = r.Chance(50) ? "2.5" : S(r.Range(1, 6));
  std::string head = "var a, b, c; a = " + a + "; b = " + b + "; c = $336699; ";
  if (r.Chance(25)) {
    static const std::vector<std::string> compound = {"+=", "-=", "*=", "/=", "&=", "|=", "^="};
    std::string op = r.Pick(compound);
    // The right sides for "/=" are never 0: with a from -3 to 9, (a | 0) + 20 lies between 17 and
    // 29, and (a < 3) + 1 is 1 or 2. The other compound operators take any expression.
    std::string rhs = (op == "/=") ? r.Pick(std::vector<std::string>{"b", "2", "(a | 0) + 20", "(a < 3) + 1"}) : Expr(c, 2);
    return head + "var t; t = " + Expr(c, 2) + "; t " + op + " " + rhs + "; show_debug_message(\"E" + S(n) +
           " \" + string(t));";
  }
  return head + "show_debug_message(\"E" + S(n) + " \" + string(" + Expr(c, 3) + "));";
}

// --- Operations.

struct SOpKind {
  // Shown in the listing and returned by OperationWeights.
  const char* name;
  // The share of this kind relative to the sum over the table, not a percentage.
  int32_t weight;
  // Returns the LCL text for one operation. The number passed in is the operation's index, used to
  // keep marks, file names and printed tags apart.
  std::string (*make)(SGenContext&, int32_t);
};

// Asks for the first, second or third instance. If there are fewer, instance_find gives noone and
// the `with` around it runs for nobody.
std::string NthOf(SGenContext& c) { return "instance_find(" + c.ObjName() + ", " + S(c.rnd.Below(3)) + ")"; }

// An instance id by number, never a controller's.
std::string SomeId(SGenContext& c) {
  // Draws again while the id is a controller's, since a deactivated controller would run no more
  // operations. With 10 placed instances the range is 100001 to 100022; the last 12 can hit
  // instances created during play. The loop ends because each room also places at least one
  // instance that is no controller.
  for (;;) {
    int32_t id = 100001 + c.rnd.Below(std::max(4, c.lastPlacedId - 100000 + 12));
    if (std::find(c.ctlIds.begin(), c.ctlIds.end(), id) == c.ctlIds.end()) return S(id);
  }
}

// Runs the body once (a restart), or twice (a load: the steps between the save
// and the load, room changes among them, run again before the second), so the
// game moves on; the marks are files, which a load or a restart keeps.
std::string Guarded(int32_t n, const std::string& body, bool twice = false) {
  // The operation number makes the mark names unique, so one guarded operation never uses up the
  // turn of another.
  std::string m = "\"m" + S(n) + "\"", m2 = "\"m" + S(n) + "b\"";
  std::string once = "if (!file_exists(" + m + ")) { var mf; mf = file_text_open_write(" + m +
                     "); file_text_close(mf); " + body + " }";
  // The mark is written before the body, so it is there whatever the body does to the running
  // game. It is used up even when the body finds nothing to do, such as a load without a save
  // file.
  if (!twice) return once;
  // First visit: m is missing, so the else part writes m and runs the body. Second: m exists and
  // m2 does not, so m2 is written and the body runs again. Third: both exist and nothing runs.
  return "if (file_exists(" + m + ") && !file_exists(" + m2 + ")) { var mf; mf = file_text_open_write(" + m2 +
         "); file_text_close(mf); " + body + " } else " + once;
}

// The order and weights of the entries decide which kind a draw selects, so a change here changes
// the game of a given seed. Makers that return fixed text wrap it in std::string, since a lambda
// returning a bare literal would not convert to the make pointer. Calls that deactivate everything
// or a region pass true as their last argument, which spares the calling controller.
const std::vector<SOpKind>& Kinds() {
  static const std::vector<SOpKind> kinds = {
      {"create", 10, [](SGenContext& c, int32_t) { return "instance_create(" + c.X() + ", " + c.Y() + ", " + c.ObjName() + ");"; }},
      {"create_in_with", 3, [](SGenContext& c, int32_t) { return "with (" + c.ObjName() + ") instance_create(x + 8, y, " + c.ObjName() + ");"; }},
      {"destroy", 6, [](SGenContext& c, int32_t) { return "with (" + NthOf(c) + ") instance_destroy();"; }},
      {"destroy_all_of", 2, [](SGenContext& c, int32_t) { return "with (" + c.ObjName() + ") instance_destroy();"; }},
      {"change", 4, [](SGenContext& c, int32_t) { return "with (" + NthOf(c) + ") instance_change(" + c.ObjName() + ", " + (c.rnd.Chance(50) ? "true" : "false") + ");"; }},
      {"copy", 4, [](SGenContext& c, int32_t) { return "with (" + NthOf(c) + ") instance_copy(" + (c.rnd.Chance(50) ? "true" : "false") + ");"; }},
      {"deactivate_object", 5, [](SGenContext& c, int32_t) { return "instance_deactivate_object(" + c.ObjName() + ");"; }},
      {"activate_object", 5, [](SGenContext& c, int32_t) { return "instance_activate_object(" + c.ObjName() + ");"; }},
      {"deactivate_id", 3, [](SGenContext& c, int32_t) { return "instance_deactivate_object(" + SomeId(c) + ");"; }},
      {"activate_id", 3, [](SGenContext& c, int32_t) { return "instance_activate_object(" + SomeId(c) + ");"; }},
      {"deactivate_region", 3, [](SGenContext& c, int32_t) { return "instance_deactivate_region(" + c.X() + ", " + c.Y() + ", 120, 100, " + (c.rnd.Chance(60) ? "true" : "false") + ", true);"; }},
      {"activate_region", 3, [](SGenContext& c, int32_t) { return "instance_activate_region(" + c.X() + ", " + c.Y() + ", 160, 120, " + (c.rnd.Chance(60) ? "true" : "false") + ");"; }},
      {"deactivate_all", 3, [](SGenContext&, int32_t) { return std::string("instance_deactivate_all(true);"); }},
      {"activate_all", 4, [](SGenContext&, int32_t) { return std::string("instance_activate_all();"); }},
      {"depth", 5, [](SGenContext& c, int32_t) { return "with (" + (c.rnd.Chance(50) ? NthOf(c) : c.ObjName()) + ") depth = " + S(c.rnd.Pick(std::vector<int32_t>{-10, 0, 0, 5, 10})) + ";"; }},
      {"room_goto", 5, [](SGenContext& c, int32_t) { return "room_goto(" + c.Room() + ");"; }},
      {"room_restart", 2, [](SGenContext&, int32_t) { return std::string("room_restart();"); }},
      {"room_instance_add", 3, [](SGenContext& c, int32_t) { return "room_instance_add(" + c.Room() + ", " + c.X() + ", " + c.Y() + ", " + c.ObjName() + ");"; }},
      {"game_save", 4, [](SGenContext& c, int32_t) { return "game_save(\"g" + S(c.rnd.Below(2)) + ".sav\");"; }},
      // A save in the step that (de)activates: the change still waits in its queue.
      {"save_after_activation", 2, [](SGenContext& c, int32_t) {
         static const std::vector<std::string> changes = {"instance_activate_all();", "instance_deactivate_all(true);",
                                                          "instance_activate_object(o1);", "instance_deactivate_object(o1);"};
         // The two slots, g0.sav and g1.sav, are the ones game_save and game_load use as well, so
         // a later load can pick up this save.
         return c.rnd.Pick(changes) + " game_save(\"g" + S(c.rnd.Below(2)) + ".sav\");"; }},
      {"game_load", 3, [](SGenContext& c, int32_t n) { std::string f = "\"g" + S(c.rnd.Below(2)) + ".sav\""; return Guarded(n, "if (file_exists(" + f + ")) game_load(" + f + ");", true); }},
      {"game_restart", 1, [](SGenContext&, int32_t n) { return Guarded(n, "game_restart();"); }},
      {"game_end", 1, [](SGenContext&, int32_t) { return std::string("game_end();"); }},
      {"object_add", 2, [](SGenContext& c, int32_t) { return "global.nobj = object_add(); object_set_parent(global.nobj, " + c.ObjName() + "); object_set_persistent(global.nobj, " + (c.rnd.Chance(40) ? "true" : "false") + "); instance_create(" + c.X() + ", " + c.Y() + ", global.nobj);"; }},
      {"object_delete", 1, [](SGenContext&, int32_t) { return std::string("if (global.nobj >= 0 && object_exists(global.nobj)) object_delete(global.nobj);"); }},
      {"object_set_parent", 2, [](SGenContext& c, int32_t) { int32_t k = c.Obj(); std::string p = k > kFirstObject ? "o" + S(kFirstObject + c.rnd.Below(k - kFirstObject)) : "-1"; return "object_set_parent(o" + S(k) + ", " + p + ");"; }},
      {"sprite_duplicate", 2, [](SGenContext& c, int32_t) { return "global.spr = sprite_duplicate(spr" + S(c.rnd.Below(2)) + "); with (" + c.ObjName() + ") sprite_index = global.spr;"; }},
      {"sprite_delete", 2, [](SGenContext&, int32_t) { return std::string("if (global.spr >= 0 && sprite_exists(global.spr)) sprite_delete(global.spr);"); }},
      {"sprite_merge_assign", 1, [](SGenContext& c, int32_t) { return std::string("if (global.spr >= 0 && sprite_exists(global.spr)) ") + (c.rnd.Chance(50) ? "sprite_merge(global.spr, spr1);" : "sprite_assign(global.spr, spr1);"); }},
      {"sprite_from_surface", 1, [](SGenContext& c, int32_t) { return "global.surf = surface_create(16, 16); global.spr2 = sprite_create_from_surface(global.surf, 0, 0, 16, 16, false, false, 0, 0); surface_free(global.surf); with (" + c.ObjName() + ") sprite_index = global.spr2;"; }},
      {"background", 2, [](SGenContext& c, int32_t) {
         // Create and duplicate, delete, or copy one over the other. The last two check both the
         // -1 mark and that the background still exists, as an earlier operation may have deleted
         // it.
         switch (c.rnd.Below(3)) {
           case 0: return std::string("global.bg = background_create_colour(16, 16, c_red); global.bg2 = background_duplicate(global.bg);");
           case 1: return std::string("if (global.bg >= 0 && background_exists(global.bg)) background_delete(global.bg);");
           default: return std::string("if (global.bg2 >= 0 && background_exists(global.bg2) && global.bg >= 0 && background_exists(global.bg)) background_assign(global.bg2, global.bg);");
         }}},
      {"path", 2, [](SGenContext& c, int32_t) {
         // The delete can hit a path that instances started by the first case are still following.
         switch (c.rnd.Below(3)) {
           case 0: return "global.path = path_add(); path_add_point(global.path, 10, 10, 100); path_add_point(global.path, 200, 80, 100); with (" + c.ObjName() + ") path_start(global.path, 2, 1, false);";
           case 1: return std::string("if (global.path >= 0 && path_exists(global.path)) path_delete(global.path);");
           default: return std::string("if (global.path >= 0 && path_exists(global.path)) global.path2 = path_duplicate(global.path);");
         }}},
      {"font", 1, [](SGenContext& c, int32_t) {
         // The new font also becomes the drawing font, so a later delete can remove the font that
         // is in use.
         if (c.rnd.Chance(50)) return std::string("global.font = font_add_sprite(spr0, 32, false, 0); draw_set_font(global.font);");
         return std::string("if (global.font >= 0 && font_exists(global.font)) font_delete(global.font);"); }},
      {"sound", 4, [](SGenContext& c, int32_t) {
         // Playing has two of the six values, so it comes up twice as often as each other call.
         // Stop, pause and resume act on the voice of the latest play, or on -1 if none has run.
         switch (c.rnd.Below(6)) {
           case 0: case 1: return std::string("global.voice = audio_play_sound(snd0, 0, false);");
           case 2: return std::string("audio_stop_sound(global.voice);");
           case 3: return std::string("audio_pause_sound(global.voice);");
           case 4: return std::string("audio_resume_sound(global.voice);");
           default: return std::string("audio_stop_all();");
         }}},
      {"buffer", 3, [](SGenContext& c, int32_t) {
         // The buffer starts at 8 bytes and one write adds 4, so the third write already makes it
         // grow. A resize can pick a size below the write position; the observation prints both.
         switch (c.rnd.Below(3)) {
           case 0: return std::string("global.buf = buffer_create(8, buffer_grow, 1);");
           case 1: return "if (global.buf >= 0) { repeat (" + S(c.rnd.Range(1, 300)) + ") buffer_write(global.buf, buffer_u32, 7); }";
           default: return "if (global.buf >= 0) buffer_resize(global.buf, " + S(c.rnd.Range(1, 2000)) + ");";
         }}},
      {"ds", 3, [](SGenContext& c, int32_t) {
         // Each structure is made once and then reused through its global, so its contents carry
         // over from one operation to the next until a clear or a resize.
         switch (c.rnd.Below(4)) {
           case 0: return "if (global.dl < 0) global.dl = ds_list_create(); repeat (" + S(c.rnd.Range(1, 200)) + ") ds_list_add(global.dl, 3);";
           case 1: return "if (global.dm < 0) global.dm = ds_map_create(); var k; for (k = 0; k < " + S(c.rnd.Range(1, 100)) + "; k += 1) ds_map_add(global.dm, k, k);";
           case 2: return "if (global.dg < 0) global.dg = ds_grid_create(2, 2); ds_grid_resize(global.dg, " + S(c.rnd.Range(1, 40)) + ", " + S(c.rnd.Range(1, 40)) + ");";
           default: return std::string("if (global.dl >= 0) ds_list_clear(global.dl);");
         }}},
      {"expr", 10, [](SGenContext& c, int32_t n) { return ExprOp(c, n); }},
      {"file_write", 3, [](SGenContext& c, int32_t n) {
         // Drawn once and used three times, in the writing loop, the check and the message, which
         // must all speak of the same count. The INVARIANT line appears only if reading back finds
         // another number of lines.
         std::string lines = S(c.rnd.Range(1, 400));
         return "var f, k, got; f = file_text_open_write(\"w" + S(n) + ".txt\"); for (k = 0; k < " + lines +
                "; k += 1) { file_text_write_string(f, \"line \" + string(k)); file_text_writeln(f); } file_text_close(f);"
                " f = file_text_open_read(\"w" + S(n) + ".txt\"); got = 0; while (!file_text_eof(f)) { file_text_read_string(f);"
                " file_text_readln(f); got += 1; } file_text_close(f); if (got != " + lines +
                ") show_debug_message(\"INVARIANT file w" + S(n) + " holds \" + string(got) + \" of " + lines + "\");";
       }},
      {"error_abort", 1, [](SGenContext&, int32_t) { return std::string("show_error(\"fuzz error\", false);"); }},
      {"nest", 4, [](SGenContext& c, int32_t) {
         // Three ways into the nested events: user event 0 directly, through scr_nest, or user
         // event 1, which may create instances while the `with` is still running.
         switch (c.rnd.Below(3)) {
           case 0: return "with (" + c.ObjName() + ") event_user(0);";
           case 1: return "script_execute(scr_nest, " + c.ObjName() + ", 1);";
           default: return "with (" + c.ObjName() + ") event_perform(ev_other, ev_user1);";
         }}},
  };
  return kinds;
}

}  // namespace

std::vector<std::pair<std::string, int32_t>> OperationWeights() {
  std::vector<std::pair<std::string, int32_t>> w;
  for (const SOpKind& k : Kinds()) w.push_back({k.name, k.weight});
  return w;
}

// Draws in a fixed order: sizes, objects, rooms, then operations. The rooms must come before the
// operations, because SomeId needs the controller ids and the number of placed instances.
SPlan Generate(uint64_t seed) {
  CRandom rnd(seed);
  SPlan plan;
  plan.seed = seed;
  // Braces evaluate from left to right, so the object count is drawn before the room count.
  SGenContext c{rnd, rnd.Range(3, 5), rnd.Range(2, 3), {}, 100000};
  plan.objects = c.objects;
  plan.rooms = c.rooms;
  plan.steps = rnd.Range(25, 60);
  for (int32_t i = 0; i < c.objects; ++i) {
    SObjectPlan o;
    // A parent has a lower number than its child, so the chain can't form a loop: for i = 2,
    // object o3, it is o1 or o2. The object_set_parent operation keeps the same rule.
    o.parent = (i > 0 && rnd.Chance(35)) ? kFirstObject + rnd.Below(i) : -1;
    o.persistent = rnd.Chance(30);
    o.depth = rnd.Pick(std::vector<int32_t>{0, 0, -10, 10});
    // Gives -1 for no sprite, or 0 or 1, the positions of spr0 and spr1 in Build.
    o.sprite = rnd.Below(3) - 1;
    // May name the object itself; Build limits how many such instances can pile up.
    o.userCreates = rnd.Chance(30) ? c.Obj() : -1;
    plan.objectPlans.push_back(o);
  }
  for (int32_t r = 0; r < c.rooms; ++r) {
    SRoomPlan room;
    room.persistent = rnd.Chance(45);
    room.view = rnd.Chance(30);
    room.placed.push_back({0, 0, 0});
    // The controller is placed first, so it takes the room's first id. If room 0 places three more
    // instances, its controller is 100001 and that of room 1 is 100005.
    c.ctlIds.push_back(++c.lastPlacedId);
    int32_t n = rnd.Range(1, 4);
    for (int32_t k = 0; k < n; ++k) {
      room.placed.push_back({c.Obj(), rnd.Range(0, 300), rnd.Range(0, 220)});
      ++c.lastPlacedId;
    }
    plan.roomPlans.push_back(room);
  }
  int32_t total = 0;
  for (const SOpKind& k : Kinds()) total += k.weight;
  int32_t n = 0;
  // Step 1 gets no operation, so its observation shows the game as it was built. Each later step
  // gets 0 to 3.
  for (int32_t step = 2; step <= plan.steps; ++step) {
    int32_t count = rnd.Below(4);
    for (int32_t i = 0; i < count; ++i) {
      int32_t pick = rnd.Below(total);
      const SOpKind* kind = &Kinds()[0];
      // Walks the table and takes off each weight until the draw falls inside one. A draw of 15
      // loses 10 for create and 3 for create_in_with; the 2 left is below the 6 of destroy, which
      // is chosen.
      for (const SOpKind& k : Kinds()) {
        if (pick < k.weight) {
          kind = &k;
          break;
        }
        pick -= k.weight;
      }
      SOp op;
      op.step = step;
      op.kind = kind->name;
      // The number n matches the position this operation takes in plan.ops, so it must go up
      // exactly once for each operation added.
      op.code = kind->make(c, n);
      plan.ops.push_back(op);
      ++n;
    }
  }
  return plan;
}

namespace {

// Each step, after every instance's Step: what a game can observe, and the
// invariants that must hold whatever the operations did.
std::string Observation(const SPlan& plan) {
  // The Step and Draw events append their ids to global.so and global.dro, which are printed here
  // and cleared, so the order of events is compared too; the draw list is that of the frame
  // before. Ids are stored with a space on both sides, so a search matches only a whole id. The
  // checks: instance_find must give existing instances without repeats, and an id up to
  // global.maxid that exists must also be visited by `with (all)`.
  return
      "var s, ids, n, i, k, t, seen, cnt;"
      "show_debug_message(\"S\" + string(global.step) + \" room=\" + room_get_name(room) + \" count=\" + string(instance_count));"
      "show_debug_message(\" step:\" + global.so); global.so = \"\";"
      "show_debug_message(\" draw:\" + global.dro); global.dro = \"\";"
      "ids = \" \"; cnt = 0; s = \" with:\";"
      "with (all) { ids += string(id) + \" \"; cnt += 1; s += \" \" + string(id) + \"/\" + object_get_name(object_index) + \"/\" + string(depth) + \"/\" + string(x); }"
      "show_debug_message(s);"
      "show_debug_message(\" with count \" + string(cnt));"
      "for (k = " + S(kFirstObject) + "; k < " + S(kFirstObject + plan.objects) + "; k += 1) {"
      "  n = instance_number(k); seen = \" \"; s = \" o\" + string(k) + \" n=\" + string(n) + \":\";"
      "  for (i = 0; i < n; i += 1) { t = instance_find(k, i); s += \" \" + string(t);"
      "    if (t == noone || !instance_exists(t) || string_pos(\" \" + string(t) + \" \", seen) > 0)"
      "      show_debug_message(\"INVARIANT find o\" + string(k) + \" \" + string(i) + \" -> \" + string(t));"
      "    seen += string(t) + \" \"; }"
      "  show_debug_message(s); }"
      "for (t = 100001; t <= global.maxid; t += 1)"
      "  if (instance_exists(t) && string_pos(\" \" + string(t) + \" \", ids) == 0)"
      "    show_debug_message(\"INVARIANT ghost \" + string(t) + \" exists but no with visits it\");"
      "s = \" res: spr=\" + string(global.spr >= 0 && sprite_exists(global.spr)) + \" bg=\" + string(global.bg >= 0 && background_exists(global.bg))"
      "  + \" path=\" + string(global.path >= 0 && path_exists(global.path)) + \" font=\" + string(global.font >= 0 && font_exists(global.font));"
      "if (global.buf >= 0) s += \" buf=\" + string(buffer_get_size(global.buf)) + \"/\" + string(buffer_tell(global.buf));"
      "if (global.dl >= 0) s += \" dl=\" + string(ds_list_size(global.dl));"
      "if (global.dm >= 0) s += \" dm=\" + string(ds_map_size(global.dm));"
      "if (global.dg >= 0) s += \" dg=\" + string(ds_grid_width(global.dg)) + \"x\" + string(ds_grid_height(global.dg));"
      "show_debug_message(s + \" snd=\" + string(audio_is_playing(snd0)) + \"/\" + string(audio_is_paused(snd0)));";
}

// Takes the object's number in the game, which starts at 1, not its index in objectPlans.
std::string ObjectName(int32_t i) { return "o" + S(i); }

}  // namespace

// Positions carry meaning here: parents, sprites, placed objects and userCreates are plain
// indices, so objects and sprites must be added in the order the plan assumes. A keep list that
// isn't empty needs one flag for each operation of the plan.
EndToEnd::SGame Build(const SPlan& plan, const std::vector<bool>& keep) {
  EndToEnd::SGame g;
  g.header.gameName = g.header.fileName = g.header.displayName = "GameFuzz";
  g.rooms.clear();
  g.sprites.push_back({"spr0", 16, 16, 0xFFFF0000u, 0, 0});
  g.sprites.push_back({"spr1", 8, 24, 0xFF00FF00u, 4, 4});
  // A sound longer than any game: whether it plays never hangs on the clock.
  AssetWriter::SSoundEntry snd;
  snd.name = "snd0";
  g.sounds.push_back(snd);
  g.audio.push_back(ToneWav(120.0, 2000));
  g.scripts.push_back({"scr_id", "return argument0;"});
  // The counter ends the mutual calls. From global.nest = 0, user event 0 raises it to 1 and this
  // script to 2; the next event makes it 3 and the next script 4, where no further event is
  // started. Each rise is paired with a fall, so the count returns to where it began.
  g.scripts.push_back({"scr_nest",
                       "global.nest += 1; if (global.nest < 4) { with (argument0) event_user(0); }"
                       " global.nest -= 1; return argument1 + 1;"});

  // The controller: runs the operations, prints the observation.
  std::string ops = "global.step += 1; var st; st = global.step;";
  for (size_t i = 0; i < plan.ops.size(); ++i) {
    if (!keep.empty() && !keep[i]) continue;
    // The test uses st, read once at the start of the event, so the operations of one step all
    // compare with the same number. The braces keep each operation's statements under its own
    // test.
    ops += "\nif (st == " + S(plan.ops[i].step) + ") { " + plan.ops[i].code + " }";
  }
  SObjectEntry ctl;
  ctl.name = "ctl";
  // v and arr belong to the instance, so the controller of each room sets its own before any
  // expression reads them.
  ctl.events = {Event(EndToEnd::kCreate, 0, std::string(kInit) + " v = 3; arr[0] = 1; arr[1] = 5;"),
                Event(EndToEnd::kStep, 0, ops),
                Event(EndToEnd::kStep, 2, Observation(plan)),
                Event(EndToEnd::kDraw, 0, "draw_text(0, 0, \"x\");"),
                Event(EndToEnd::kOther, 2, "show_debug_message(\"GAMESTART\");"),
                Event(EndToEnd::kOther, 3, "show_debug_message(\"GAMEEND\");"),
                Event(EndToEnd::kOther, 4, "show_debug_message(\"roomstart \" + room_get_name(room));")};
  // Added before the fuzz objects, which makes it object 0 and puts o1 at index 1.
  g.objects.push_back(ctl);
  for (int32_t i = 0; i < plan.objects; ++i) {
    const SObjectPlan& p = plan.objectPlans[size_t(i)];
    int32_t k = kFirstObject + i;
    // The limit of 40 keeps repeated user events from filling the room without end, above all when
    // an object creates its own kind.
    std::string user1 = p.userCreates >= 0 ? "if (instance_number(" + ObjectName(p.userCreates) + ") < 40) instance_create(x + 4, y + 4, " + ObjectName(p.userCreates) + ");" : "v += 10;";
    SObjectEntry o;
    o.name = ObjectName(k);
    o.parent = p.parent;
    o.persistent = p.persistent;
    o.depth = p.depth;
    if (p.sprite >= 0) o.spriteWord = uint32_t(p.sprite);
    // The globals are set before global.maxid is raised, since this may be the first Create to
    // run. v starts at ten times the object's number, 30 for o3. User event 0 passes on to the
    // next object in a ring: with four objects, o4 calls o1. Draw checks the sprite first, because
    // an operation may have deleted it.
    o.events = {Event(EndToEnd::kCreate, 0,
                      std::string(kInit) + " v = " + S(k * 10) + "; global.maxid = max(global.maxid, id);"
                      " show_debug_message(\"C \" + string(id) + \" \" + object_get_name(object_index));"),
                Event(EndToEnd::kDestroy, 0, "show_debug_message(\"D \" + string(id));"),
                Event(EndToEnd::kStep, 0, "global.so += string(id) + \" \";"),
                Event(EndToEnd::kDraw, 0, "global.dro += string(id) + \" \"; if (sprite_exists(sprite_index)) draw_self();"),
                Event(EndToEnd::kOther, 3, "show_debug_message(\"GE \" + string(id));"),
                Event(EndToEnd::kOther, 10,
                      "v += 1; show_debug_message(\"U \" + string(id) + \" \" + string(v));"
                      " if (global.nest < 3) { global.nest += 1; script_execute(scr_nest, " + ObjectName(kFirstObject + (i + 1) % plan.objects) +
                      ", v); event_perform(ev_other, ev_user1); global.nest -= 1; }"),
                Event(EndToEnd::kOther, 11, user1)};
    g.objects.push_back(o);
  }
  // Counts on across the rooms, as Generate and Listing do; all three must start from the same
  // number and go through the rooms in the same order.
  int32_t id = 100000;
  for (int32_t r = 0; r < plan.rooms; ++r) {
    const SRoomPlan& rp = plan.roomPlans[size_t(r)];
    SRoomEntry room;
    room.name = "r" + S(r);
    room.width = 320;
    room.height = 240;
    room.speed = 1000;  // unpaced enough: the step count, not the clock, times the game
    room.colour = 0;
    room.persistent = rp.persistent ? 1 : 0;
    room.creationText = "show_debug_message(\"RC r" + S(r) + "\");";
    // The view covers 160 by 120 of the 320 by 240 room and is shown at twice its size.
    if (rp.view) {
      room.flags = 1;
      SRoomViewRecord v;
      v.width = 160;
      v.height = 120;
      v.portWidth = 320;
      v.portHeight = 240;
      room.views.push_back(v);
    }
    for (const SPlaced& pl : rp.placed) {
      SRoomInstanceRecord ir;
      ir.object = pl.object;
      ir.x = pl.x;
      ir.y = pl.y;
      ir.id = ++id;
      room.instances.push_back(ir);
    }
    g.rooms.push_back(room);
  }
  // The highest id placed, so that instances created during play are numbered after it.
  g.header.lastInstanceId = uint32_t(id);
  g.header.roomOrder.clear();
  return g;
}

std::string Listing(const SPlan& plan, const std::vector<bool>& keep) {
  std::string out = "seed " + S(int64_t(plan.seed)) + ": " + S(plan.objects) + " objects, " + S(plan.rooms) +
                    " rooms, " + S(plan.steps) + " steps\n";
  for (int32_t i = 0; i < plan.objects; ++i) {
    const SObjectPlan& p = plan.objectPlans[size_t(i)];
    // The flags print as 0 or 1, and -1 stands for no parent, no sprite or nothing created.
    out += "  o" + S(kFirstObject + i) + ": parent " + S(p.parent) + ", persistent " + S(p.persistent) + ", depth " +
           S(p.depth) + ", sprite " + S(p.sprite) + ", user event 1 creates " + S(p.userCreates) + "\n";
  }
  // Repeats the numbering of Build, so the ids in the listing are those the game prints, as in
  // "100001=ctl".
  int32_t id = 100000;
  for (int32_t r = 0; r < plan.rooms; ++r) {
    const SRoomPlan& rp = plan.roomPlans[size_t(r)];
    out += "  r" + S(r) + ": persistent " + S(rp.persistent) + ", view " + S(rp.view) + ", placed";
    for (const SPlaced& pl : rp.placed) out += " " + S(++id) + "=" + (pl.object == 0 ? "ctl" : "o" + S(pl.object));
    out += "\n";
  }
  for (size_t i = 0; i < plan.ops.size(); ++i) {
    if (!keep.empty() && !keep[i]) continue;
    // Prints the index in the whole plan, so dropped operations leave gaps and the number still
    // matches the E, w and m names inside the code.
    out += "op " + S(int64_t(i)) + " step " + S(plan.ops[i].step) + " [" + plan.ops[i].kind + "] " + plan.ops[i].code + "\n";
  }
  return out;
}

}  // namespace GameFuzz
