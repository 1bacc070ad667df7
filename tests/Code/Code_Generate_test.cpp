#include "Files/Code/Code_Generate.h"
#include "Files/Code/Code_Services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "Files/Code/Code_Instruction.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Disasm.h"
#include "support/CaptureConsole.h"
#include "support/ScriptWorld.h"

namespace {

using script_world::g_Calls;

// string_id(): the id of self as text.
void StringId(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*) {
  Value_SetString(result, std::to_string(self->id).c_str());
}

// declare_gd(on): declares gd global, as code compiled mid-run would, or
// takes the declaration back (each executor's run starts without it).
void DeclareGd(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  const int32_t id = Variable_Lookup("gd");
  if (args[0].real != 0) {
    Variable_DefineGlobal(id);
  } else if (id - VARIABLE_USER_BASE < g_GlobalDefinedLength) {
    g_GlobalDefined[id - VARIABLE_USER_BASE] = 0;
  }
  Value_SetReal(result, 0);
}
// clear_mine(): empties self's own variables (their nodes go back to the pool).
void ClearMine(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*) {
  if (CVariableList* list = Variable_ListOf(self)) list->Clear();
  Value_SetReal(result, 0);
}

class GenerateTest : public script_world::ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    Function_Add("declare_gd", DeclareGd, 1);
    Function_Add("clear_mine", ClearMine, 0);
  }

  // The disassembly of the text's bytecode.
  std::string Listing(const char* text, bool expression = false) {
    CCode* code = CCode::FromText(text, expression);
    std::string out;
    if (!code->Compile("gen")) {
      out = std::string("COMPILE:") + Error_GetText();
    } else if (code->bytecode) {
      VMCodeView view{};
      view.bytecode = code->bytecode->data;
      view.length = code->bytecode->size;
      view.strings = code->strings;
      view.stringCount = code->stringCount;
      view.codeIndex = -1;
      CaptureConsole console;
      VM_Disassemble(&view, &console);
      out = console.text;
    }
    delete code;
    return out;
  }

  // Both executors give the expected text.
  void Both(const char* text, const char* expect) {
    EXPECT_EQ(Run(text), expect) << "interpreter: " << text;
    EXPECT_EQ(RunVM(text), expect) << "vm: " << text;
  }
};

TEST_F(GenerateTest, GoldenListings) {
  // Integral constants take the smallest form; strings are indices into the code's table.
  EXPECT_EQ(Listing("x = 3; y = 70000; z = 1.5; w = 5000000000; s = 'hi'"),
            "00000000 : 03000fc0                 push.e    3\n"
            "00000004 : faff2541000000a0         pop.v.i   $x$\n"
            "0000000c : 000002c070110100         push.i    70000\n"
            "00000014 : faff2541010000a0         pop.v.i   $y$\n"
            "0000001c : 000000c0000000000000f83f push.d    1.500000\n"
            "00000028 : faff0541a08601a0         pop.v.d   $z$\n"
            "00000030 : 000003c000f2052a01000000 push.l    5000000000\n"
            "0000003c : faff3541a18601a0         pop.v.l   $w$\n"
            "00000044 : 000006c000000000         push.s    \"hi\"\n"
            "0000004c : faff6541a28601a0         pop.v.s   $s$\n");
  // and converts both sides to bool; + turns a bool into an integer.
  EXPECT_EQ(Listing("a = b and c; d = e + true"),
            "00000000 : faff05c0a48601a0         push.v    $b$\n"
            "00000008 : 00004503                 conv.v.b  \n"
            "0000000c : faff05c0a58601a0         push.v    $c$\n"
            "00000014 : 00004503                 conv.v.b  \n"
            "00000018 : 0000440a                 and.b.b   \n"
            "0000001c : faff4541a38601a0         pop.v.b   $a$\n"
            "00000024 : faff05c0a78601a0         push.v    $e$\n"
            "0000002c : 01000fc0                 push.e    1\n"
            "00000030 : 00005208                 add.i.v   \n"
            "00000034 : faff5541a68601a0         pop.v.v   $d$\n");
  // The counter of repeat lives on the stack; continue goes to the count-down.
  EXPECT_EQ(Listing("repeat 2 { if x continue; x = 1 }"),
            "00000000 : 02000fc0                 push.e    2\n"
            "00000004 : 00000282                 dup.i     \n"
            "00000008 : 000002c000000000         push.i    0\n"
            "00000010 : 00002212                 sle.i.i   \n"
            "00000014 : 0f0000b8                 bt        0x00000050\n"
            "00000018 : faff05c0000000a0         push.v    $x$\n"
            "00000020 : 00004503                 conv.v.b  \n"
            "00000024 : 020000b9                 bf        0x0000002c\n"
            "00000028 : 040000b7                 b         0x00000038\n"
            "0000002c : 01000fc0                 push.e    1\n"
            "00000030 : faff2541000000a0         pop.v.i   $x$\n"
            "00000038 : 000002c001000000         push.i    1\n"
            "00000040 : 00002209                 sub.i.i   \n"
            "00000044 : 00000282                 dup.i     \n"
            "00000048 : 00004203                 conv.i.b  \n"
            "0000004c : f3ffffb8                 bt        0x00000018\n"
            "00000050 : 0000029f                 popz.i    \n");
  // A break inside with leaves through the popenv that abandons the remaining instances.
  EXPECT_EQ(Listing("with (all) { if x break; x = 1 }"),
            "00000000 : fdff0fc0                 push.e    -3\n"
            "00000004 : 090000bb                 pushenv   0x00000028\n"
            "00000008 : faff05c0000000a0         push.v    $x$\n"
            "00000010 : 00004503                 conv.v.b  \n"
            "00000014 : 020000b9                 bf        0x0000001c\n"
            "00000018 : 060000b7                 b         0x00000030\n"
            "0000001c : 01000fc0                 push.e    1\n"
            "00000020 : faff2541000000a0         pop.v.i   $x$\n"
            "00000028 : f8ffffbc                 popenv    0x00000008\n"
            "0000002c : 020000b7                 b         0x00000034\n"
            "00000030 : 0000f0bc                 popenv    0xffc00030\n");
  // An empty program has no bytecode at all.
  EXPECT_EQ(Listing("var a;"), "");
}

// Programs and the text both executors give for them.
const struct {
  const char* text;
  const char* expect;
} kAgreeing[] = {
    {"a = 1; b = 2; return a + b * 3", "7"},
    {"if 0.6 return 1 else return 2", "1"},
    {"if 0.4 return 1 else return 2", "2"},
    {"n = 0; while n < 4 n += 1; return n", "4"},
    {"n = 0; do n += 1 until n >= 4; return n", "4"},
    {"s = 0; for (i = 0; i < 5; i += 1) s += i; return s", "10"},
    {"n = 0; repeat 3 n += 1; return n", "3"},
    {"n = 0; repeat -3 n += 1; return n", "0"},
    {"n = 0; while 1 { n += 1; if n == 3 break } return n", "3"},
    {"s = 0; for (i = 0; i < 6; i += 1) { if i mod 2 == 0 continue; s += i } return s", "9"},
    {"n = 0; repeat 5 { n += 1; continue; n += 100 } return n", "5"},
    {"n = 0; do { n += 1; continue } until n >= 3; return n", "3"},
    {"switch 2 { case 1: return 10; case 2: x = 20; case 3: return x + 1 }", "21"},
    {"switch 9 { case 1: return 10; default: return 99; case 9: return 9 }", "99"},
    {"r = 5; switch 7 { case 1: r = 1 } return r", "5"},
    {"switch 'ab' { case 'a': return 1; case 'ab': return 2 }", "2"},
    {"v = 3; switch 3 { case v: return 'hit' } return 'miss'", "hit"},
    {"switch 1 { case 1: x = 1; break; x = 2 } return x", "1"},
    {"s = 0; for (i = 0; i < 4; i += 1) switch i { case 1: continue; default: s += i } return s", "5"},
    {"var a, b; a = 3; b = 4; return a * b", "12"},
    {"a[2] = 5; a[1, 3] = 7; return a[2] + a[1, 3]", "12"},
    {"a = 3; b = a; return b + 1", "4"},
    {"s = 'x'; repeat 3 s += 'y'; return s", "xyyy"},
    {"return twice(21)", "42"},
    {"self.q = 4; return q", "4"},
    {"other.q = 8; return other.q", "8"},
    {"globalvar gg; gg = 3; return global.gg", "3"},
    {"(100002).t = 6; return (100002).t", "6"},
    {"n = 0; with (all) other.n += 1; return n", "3"},
    {"with (noone) t = 5; return 1", "1"},
    {"n = 0; with (0) { other.n += 1; if other.n == 2 break } return n", "2"},
    {"return 7 div 2 + 7 mod 3 + (6 & 3) + (1 << 4)", "22"},
    {"return !0 + ~0 + -(2)", "-2"},
    // Variables on the machine's fast paths: reals, mixed operands, shared arrays.
    {"var a, b; a = -7; b = 3; return a mod b", "-1"},
    {"var a; a = 7.5; return a mod 2 + a div 2 + 1 / 4", "4.75"},
    {"a[0] = 1; b = a; b[0] = 9; return a[0] * 10 + b[0]", "19"},
    {"a[0] = 1; b = a; a[0] = 5; return b[0]", "5"},
    {"var s; s = 'x'; s = 2; return s + 0.5", "2.50"},
    // The prepared form: arrays grown by stores, elements changing kind,
    // built-in, global and fresh local variables, integer quotients.
    {"var a, i; a = 0; for (i = 0; i < 40; i += 1) a[i] = i * 2; return a[39] + a[0] + a[20]", "118"},
    {"var a; a[0] = 'x'; a[0] = 3; a[0] += 1; return a[0]", "4"},
    {"var a; a = 7.9; return a div 2.5 + a div 2", "6"},
    {"x = 5; x += 2; y = x * 2; return x + y", "21"},
    {"global.t = 1; global.t += 4; global.t = global.t * 3; return global.t", "15"},
    {"var s, i; s = 0; for (i = 0; i < 3; i += 1) { var f; f = i; s += f } return s", "3"},
    {"var s; s = 2; s = s * 'ab'; return s", "abab"},
    // Elements read and stored at a variable index: shared arrays, kind changes, growth.
    {"var a, b, i; i = 0; a[0] = 1; b = a; b[i] = 9; return a[i] * 10 + b[i]", "19"},
    {"var a, b, i; i = 0; a[0] = 1; b = a; a[i] = 5; return b[i]", "5"},
    {"var a, i; i = 0; a[0] = 1; a[i] = 'x'; return a[i]", "x"},
    {"var a, i; i = 0; a[0] = 'x'; a[i] = 2; return a[i] + 1", "3"},
    {"var a, i; a = 0; for (i = 0; i < 100; i += 1) a[i] = i; i = 50; a[i] += 1; return a[i] + a[99]", "150"},
    {"var a, i; i = 0; a[0] = 1; a = 'text'; a[i] = 3; return a[i]", "3"},
    // A result stored straight into its variable: locals, instance variables, other kinds.
    {"var s, a; s = 1; a = 2; s = s * a + s; return s", "3"},
    {"x = 2; y = 3; x = x * y; z = x - y; return x * 10 + z", "63"},
    {"var s, a; s = 'x'; a = 2; s = a * 3; return s + 1", "7"},
    {"var a; a = 2; fresh = a * 4; return fresh", "8"},
    // Constants beyond the immediate range, and a step or case body that jumps on at once.
    {"var i, n; n = 0; for (i = 0; i < 40000; i += 7) n += 1; return n", "5715"},
    {"var i; i = 100000; i -= 40000; return i * 2 - 40001", "79999"},
    {"x = 1; for (i = 0; i < 7; i += 1) switch i mod 3 { case 0: x += 70000; break; case 1: x -= 2; break; "
     "default: x *= 3 } return x",
     "909985"},
    {"var s; s = 'a'; for (i = 0; i < 3; i += 1) switch i { case 0: s += 'b'; break; default: s += 'c' } return s",
     "abcc"},
    // Conditions joined by and, or, xor; negated reals, held in variables or not.
    {"var a, b; a = 2; b = -1; return (a > 1 || b > 0) * 10 + (a > 1 && b > 0) * 100 + (a > 1 ^^ b > 0) * 1000",
     "1010"},
    {"var a; a = 0; return (a > 1 || a < -1) + (a == 0 && a < 1) * 2 + (a == 0 ^^ a < 1) * 4", "2"},
    {"x = 3; y = -x; var s; s = 2.5; return -y * 10 + -s + -(1.25)", "26.25"},
    // Two-dimensional indices up to the last row and column.
    {"a[2, 31999] = 1; a[31999, 0] = 2; return a[2, 31999] + a[31999, 0]", "3"},
    // Locals found once per run: kinds changing in a loop, calls between uses,
    // more locals than the run keeps found.
    {"var s, i; s = 0; for (i = 0; i < 4; i += 1) { if i == 2 s = 'x' else if i == 3 s += 'y' else s += i } return s",
     "xy"},
    {"var s, i; s = 0; for (i = 0; i < 3; i += 1) s += twice(i); return s", "6"},
    // Constant arguments, immediate and four-byte, pushed as real values at once.
    {"var s; s = twice(3) + twice(-7) + twice(70000) + twice(0); return s / 4 + (twice(1) == 2)", "34999"},
    {"var v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24, v25, v26, v27, v28, v29, v30, v31, v32; v0 = 0; v1 = 1; v2 = 2; v3 = 3; v4 = 4; v5 = 5; v6 = 6; v7 = 7; v8 = 8; v9 = 9; v10 = 10; v11 = 11; v12 = 12; v13 = 13; v14 = 14; v15 = 15; v16 = 16; v17 = 17; v18 = 18; v19 = 19; v20 = 20; v21 = 21; v22 = 22; v23 = 23; v24 = 24; v25 = 25; v26 = 26; v27 = 27; v28 = 28; v29 = 29; v30 = 30; v31 = 31; for (v32 = 0; v32 < 3; v32 += 1) v0 += v31 * v32; return v0 + v32", "96"},
    // A loop's step and test in one; (x op y) op k in one.
    {"var s, i; s = 0; for (i = 10; i > 0; i -= 3) s += i; return s", "22"},
    {"var s, i; s = 0; for (i = 1; i < 100; i *= 3) s += i; return s", "121"},
    {"var a, b; a = 7; b = 3; return a * b mod 5 + (a - b) div 3 + (b - a) mod 3", "1"},
    // Statements made one entry: a[x] op= k (own and shared arrays), s op= a[x], s op= (x op y) op2 k.
    {"var a, i; for (i = 0; i < 5; i += 1) a[i] = i; for (i = 0; i < 5; i += 1) a[i] = a[i] * 3; "
     "a[4] = a[4] mod 4; return a[1] * 100 + a[3] + a[4]",
     "309"},
    {"var a, b, i; a[0] = 1; a[1] = 2; b = a; for (i = 0; i < 2; i += 1) b[i] = b[i] + 10; "
     "return a[0] * 100 + b[0] + b[1]",
     "123"},
    {"var a, s, i; for (i = 0; i < 4; i += 1) a[i] = i + 1; s = 100; for (i = 0; i < 4; i += 1) s -= a[i]; return s",
     "90"},
    {"var s, i, j; s = 1; for (i = 1; i < 4; i += 1) for (j = 1; j < 4; j += 1) s += (i * j) div 2; return s", "17"},
    {"t = 0; for (i = 0; i < 3; i += 1) t += (i * i) mod 3; return t", "2"},
    {"var a, b, c; a = 7; b = 2; c = (a + b) div 2; d = (a - b) mod 3; return c * 10 + d", "42"},
    {"var a, b, c; a = 7; b = 2; c = 'x'; c = (a * b) mod 5; return c", "4"},
    // Switches on reals: cases out of order, values no case has, non-whole values, -0.
    {"var s, i; s = 0; for (i = -2; i < 9; i += 0.5) switch i { case 0: s += 1; break; case 1: s += 10; break; "
     "case 3: s += 100; break; case 2: s += 1000; break; case 5: s += 10000; break; default: s -= 1 } return s",
     "11094"},
    {"var v; v = 1000000000000; switch v { case 1: return 1; case 2: return 2; case 3: return 3 } return 'far'",
     "far"},
    {"var n, v; n = 0; v = 'ab'; switch v { case 'a': n += 1; break; case 'ab': n += 2; break } return n", "2"},
    {"var v; v = -0.5 * 0; switch v { case -1: return 'm'; case 0: return 'zero'; case 1: return 'p' } return 'n'",
     "zero"},
    // Self variables found once per run: made, changed in kind, declared
    // global, emptied by a call, reached in a with, between calls.
    {"var s, i; s = 0; for (i = 0; i < 3; i += 1) { if i == 1 nv = 10; if i > 0 s += nv } return s", "20"},
    {"sv = 1; for (i = 0; i < 4; i += 1) { if i == 2 sv = 'a' else if i == 3 sv += 'b' else sv += 0.5 } return sv", "ab"},
    {"declare_gd(0); gd = 1; gd += 1; declare_gd(1); gd = 7; gd += 1; return self.gd * 10 + global.gd", "28"},
    {"fm = 1; fm += 1; clear_mine(); fm = 5; fm += 2; return self.fm", "7"},
    {"wv = 0; with (all) wv = id mod 10; var s; s = 0; with (all) s += wv * 10 + wv; wv += 0.5; return s + wv", "67.50"},
    {"cv = 1; cv += twice(cv); cv += 0.5; cv = cv * twice(1); return cv", "7"},
    // The step of a bouncing instance: x and y stored through their setters, doubles, or.
    {"x = 990; y = 695; vx = 20; vy = 4; repeat 3 { x += vx; y += vy; vy += 0.5; if (y > 700) { y = 700; "
     "vy = -vy * 0.9; } if (x < 0 || x > 1000) vx = -vx; } return x * 10 + y + vx * 100000 + vy * 10000000",
     "-41989604.50"},
    {"var a; a = 5; x = 10; x = x + a; y = 2; y = y * a; return bbox_left * 100 + bbox_top", "1510"},
    {"var a, n; n = 0; for (a = -2; a < 3; a += 1) { if (a < -1 || a > 1) n += 1; if (a > -2 && a < 2) n += 10; "
     "if (a == 0 ^^ a > 0) n += 100 } return n",
     "332"},
    {"var d; d = 3; d += 0.5; d *= 1.5; d /= 0.25; d -= 0.5; return d + (d > 20.25) * 1000 + (d - 0.25 < 20.25) * 100",
     "1020.50"},
    {"var a; a = 7.5; a = a mod 2.5 + a mod 2.25; return a * 2 + 0.5", "2"},
    // A value on top combined with a variable read at once: locals, self's,
    // a built-in field; a string on either side goes the general way.
    {"var a, b, c; a = 2; b = 3; c = 4; return a * b + c - (a - b) * c", "14"},
    {"sx = 5; sy = 2; x = 3; return (sx + 1) * sy / sy + (x + 1) * x", "18"},
    {"var a, b; a = 'x'; b = 'y'; return (a + b) + b", "xyy"},
    {"var a, b, c; a = 1; b = 2; c = 'z'; c = (a + b) * b; return c", "6"},
};

TEST_F(GenerateTest, BothExecutorsAgree) {
  for (const auto& c : kAgreeing) Both(c.text, c.expect);
  // 2^64 mod 7 on the machine: whole reals beyond 2^53 still take the floating remainder.
  EXPECT_EQ(RunVM("var a; a = 65536; a = a * a; a = a * a; return a mod 7"), "2");
  EXPECT_EQ(Run("1 + 2 * 3", true), "7");
  EXPECT_EQ(RunVM("1 + 2 * 3", true), "7");
  // with (all) takes the world's targets: both visit the last instance first.
  Function_Add("string_id", StringId, 0);
  Both("global.s = ''; with (all) global.s += string_id(); return global.s", "100003100002100001");
}

TEST_F(GenerateTest, WhereTheExecutorsDiffer) {
  // Counts, indices and selectors are cut toward zero on both.
  EXPECT_EQ(Run("n = 0; repeat 2.6 n += 1; return n"), "2");
  EXPECT_EQ(RunVM("n = 0; repeat 2.6 n += 1; return n"), "2");
  // Loop conditions take one truth: 0.5 is false on both.
  EXPECT_EQ(Run("n = 0; i = 0.5; while i { n += 1; i = 0 } return n"), "0");
  EXPECT_EQ(RunVM("n = 0; i = 0.5; while i { n += 1; i = 0 } return n"), "0");
  // Reading noone: an error in the interpreter, 0 on the machine.
  EXPECT_TRUE(HasError(Run("return noone.y"), "Unknown variable y"));
  EXPECT_EQ(RunVM("return noone.y"), "0");
  // An operator-assignment works out its target's index once on both.
  g_Calls = 0;
  EXPECT_EQ(RunVM("a[5] = 0; a[count() * 0 + 5] += 1; return a[5]"), "1");
  EXPECT_EQ(g_Calls, 1);
  g_Calls = 0;
  EXPECT_EQ(Run("a[5] = 0; a[count() * 0 + 5] += 1; return a[5]"), "1");
  EXPECT_EQ(g_Calls, 1);
}

// Programs that stop with an error, and its message.
const struct {
  const char* text;
  const char* error;
} kRefused[] = {
    {"var a; a = 1; return a / 0", "DoDiv :: Divide by zero"},
    {"var a; a = 1; return a div 0.5", "DoRem :: Divide by zero"},
    {"var a; a = 7; return a div 0", "DoRem :: Divide by zero"},
    {"var a; a = 7; a = a div 0; return a", "DoRem :: Divide by zero"},
    {"var a, b; a = 1; b = 0; return a mod b", "DoMod :: Divide by zero"},
    {"var a, b; a = 1; b = 'x'; return a - b", "DoSub:: Execution Error"},
    {"var a; a[0] = 1; return a + 1", "illegal array use"},
    {"var a; a[0] = 1; return a[3]", "Variable Index [0,3] out of range [1,1]"},
    {"var a, i; a[0] = 1; i = 3; return a[i]", "Variable Index [0,3] out of range [1,1]"},
    {"var a, b, c; a = 1; b = 0; c = a / b; return c", "DoDiv :: Divide by zero"},
    {"var a, b; a = 1; b = 2; return a * b mod 0", "DoMod :: Divide by zero"},
    {"var a, s, i; a[0] = 0; s = 1; i = 0; s = s / a[i]; return s", "DoDiv :: Divide by zero"},
    {"var s, a, b; s = 1; a = 1; b = 1; s = s mod ((a - b) mod 2); return s", "DoMod :: Divide by zero"},
    {"var a, b; a = 1; b = 0; return (a * b) div 0", "DoRem :: Divide by zero"},
    // Entries of a step: a string met in x = x + b, d += 0.5, a compare joined by or.
    {"vx = 'x'; x = x + vx; return x", "DoAdd :: Execution Error"},
    {"var d; d = 'x'; d -= 0.5; return d", "DoSub:: Execution Error"},
    {"var b; b = 'x'; if (b > 0 || b < 5) return 1; return 0", "DoSet :: Invalid comparison type"},
    {"var a, b; a = 1; b = 'y'; return (a + 1) + b", "DoAdd :: Execution Error"},
    {"var a, b; a = 1; b = 0; return (a + 1) / b", "DoDiv :: Divide by zero"},
};

int s_pumps = 0;
int s_pumpsBeforeClose = 0;
bool CountingPump() { return ++s_pumps != s_pumpsBeforeClose; }

// Code from text runs on its prepared form: errors keep their messages,
// long loops still pump messages, and a closing game stops them.
TEST_F(GenerateTest, PreparedFormKeepsErrorsAndPumps) {
  CCode* code = CCode::FromText("var s, i; s = 0; for (i = 0; i < 10000; i += 1) s += i; return s", false);
  ASSERT_TRUE(code->Compile("prep"));
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  s_pumps = 0;
  s_pumpsBeforeClose = 0;
  const auto connectedPump = Code_Services().MessagePump;
  Code_Services().MessagePump = CountingPump;
  EXPECT_TRUE(Code_Execute(inst[0], inst[1], code, &result));
  EXPECT_NE(code->prepared, nullptr);
  EXPECT_EQ(result.real, 49995000);
  EXPECT_GE(s_pumps, 2);
  // The pump answers false the second time: the loop stops there.
  s_pumps = 0;
  s_pumpsBeforeClose = 2;
  Value_SetReal(&result, 0.0);
  Code_Execute(inst[0], inst[1], code, &result);
  EXPECT_EQ(s_pumps, 2);
  // Fused steps and tests count the branches they stand for, as many as the
  // general loop counts: the pumps come as often.
  const char* switching =
      "var s, i; s = 0; for (i = 0; i < 30000; i += 1) switch i mod 4 { case 0: s += 1; break; "
      "case 1: s += 2; break; case 2: s -= 1; break; default: s += 0 } return s";
  // Conditions joined by or / and, each one entry with its branch.
  const char* joined =
      "var s, i; s = 0; for (i = 0; i < 30000; i += 1) { if (i < 100 || i > 29000) s += 1; "
      "if (i > 5 && i < 10) s += 10 } return s";
  for (const auto& c : {std::make_pair(switching, "15000"), std::make_pair(joined, "1139")}) {
    s_pumps = 0;
    s_pumpsBeforeClose = 0;
    uint32_t before = VM_BranchCount();
    EXPECT_EQ(RunVM(c.first), c.second);
    const uint32_t prepared = VM_BranchCount() - before;
    EXPECT_GT(s_pumps, 20);
    uint32_t elsewhere = 0;
    VM_SetBreakpoint(reinterpret_cast<uint8_t*>(&elsewhere));
    before = VM_BranchCount();
    EXPECT_EQ(RunVM(c.first), c.second);
    EXPECT_EQ(VM_BranchCount() - before, prepared) << c.first;
    VM_ResetBreakpoints();
  }
  Code_Services().MessagePump = connectedPump;
  delete code;
  for (const auto& c : kRefused) EXPECT_TRUE(HasError(RunVM(c.text), c.error)) << c.text;
}

// With a breakpoint set anywhere the machine runs every instruction on its
// general loop: the same results and the same errors.
TEST_F(GenerateTest, GeneralLoopGivesWhatThePreparedFormGives) {
  uint32_t elsewhere = 0;
  VM_SetBreakpoint(reinterpret_cast<uint8_t*>(&elsewhere));
  ASSERT_EQ(VM_BreakpointCount(), 1);
  for (const auto& c : kAgreeing) EXPECT_EQ(RunVM(c.text), c.expect) << c.text;
  for (const auto& c : kRefused) EXPECT_TRUE(HasError(RunVM(c.text), c.error)) << c.text;
  EXPECT_EQ(RunVM("var a; a = 65536; a = a * a; a = a * a; return a mod 7"), "2");
  VM_ResetBreakpoints();
}

TEST_F(GenerateTest, ContinueInsideSwitchLeavesNothingOnTheStack) {
  VM_MaxStackUse = 0;
  EXPECT_EQ(RunVM("n = 0; for (i = 0; i < 5000; i += 1) { switch i mod 2 { case 0: continue; } n += 1 } return n"),
            "2500");
  EXPECT_LT(VM_MaxStackUse, 1024);
}

TEST_F(GenerateTest, GlobalvarIsDeclaredWhenCompiled) {
  CCode* code = CCode::FromText("if 0 { globalvar declared_late }", false);
  ASSERT_TRUE(code->Compile("g"));
  EXPECT_TRUE(Variable_GlobalDefined(Code_Variable_Find("declared_late")));
  delete code;
}

TEST_F(GenerateTest, TypeStackOverflowIsACompileError) {
  Function_Add("fany", script_world::Twice, -1);
  // Each level leaves 15 values on the stack below the next call.
  std::string text = "x = ";
  for (int i = 0; i < 80; ++i) text += "fany(";
  text += "0";
  for (int i = 0; i < 80; ++i) text += ",1,2,3,4,5,6,7,8,9,10,11,12,13,14)";
  std::string out = Listing(text.c_str());
  EXPECT_NE(out.find("Expression too complex to compile."), std::string::npos) << out.substr(0, 200);
}

TEST_F(GenerateTest, ScriptsRunOnTheMachine) {
  ScriptImage image;
  image.Add("fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2)");
  image.Add("last", "a = argument0 * 2");
  // Returns of an argument and of a result just computed: reals, strings, a refused divisor.
  image.Add("pick", "return argument1");
  image.Add("ratio", "return argument0 / argument1");
  image.Add("wrap", "return argument0 mod 4");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(RunVM("return ratio(5, 2) + pick(0, 7)"), "9.50");
  EXPECT_EQ(RunVM("return pick(0, 'ab') + pick(1, 'c')"), "abc");
  EXPECT_TRUE(HasError(RunVM("return ratio(1, 0)"), "DoDiv :: Divide by zero"));
  // A result of an operator with a constant returned at once: a real, a string refused.
  EXPECT_EQ(RunVM("return wrap(10) * 10 + wrap(-3)"), "17");
  EXPECT_TRUE(HasError(RunVM("return wrap('a')"), "DoMod"));
  EXPECT_EQ(RunVM("fib(15)", true), "610");
  EXPECT_EQ(Run("fib(15)", true), "610");
  EXPECT_EQ(RunVM("return fib(10) + 1"), "56");
  // Constant arguments to a script, immediate and four-byte, from a loop.
  image.Add("mix", "return (argument0 * argument1 + argument2) mod 1000");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(RunVM("var s, i; s = 0; for (i = 0; i < 5; i += 1) s += mix(i, 3, 7) + mix(i, 70001, -9); return s"),
            "4030");
  EXPECT_EQ(Run("var s, i; s = 0; for (i = 0; i < 5; i += 1) s += mix(i, 3, 7) + mix(i, 70001, -9); return s"),
            "4030");
  // The caller's variables found before a call serve after it: locals over
  // nested and recursive calls; self's emptied by a built-in a callee calls.
  image.Add("sumr", "if argument0 == argument1 return argument0; var m; m = (argument0 + argument1) div 2; "
                    "return sumr(argument0, m) + sumr(m + 1, argument1)");
  image.Add("outer", "var t; t = argument0; t += mix(t, 2, 0); return t + sumr(1, 4)");
  image.Add("wipe", "clear_mine(); return 1");
  image.Add("readfm", "return fm");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  for (const auto& c : {std::make_pair("return sumr(1, 100)", "5050"),
                        std::make_pair("var a, b; a = 3; b = outer(a); a += outer(b); return a * 1000 + b", "70019"),
                        std::make_pair("wipe(); self.fm = 1; self.fm += 1; wipe(); self.fm = 5; self.fm += 2; return readfm()", "7")}) {
    EXPECT_EQ(RunVM(c.first), c.second) << c.first;
    EXPECT_EQ(Run(c.first), c.second) << c.first;
  }
}

}  // namespace

namespace {

// argument_count and argument[] read the count of the script that runs, on either executor.
TEST_F(GenerateTest, ArgumentCountFollowsTheRunningScript) {
  ScriptImage image;
  // Called without arguments it starts the recursion itself.
  image.Add("fibd",
            "if argument_count == 0 return fibd(20); if argument0 < 2 return argument0; "
            "return fibd(argument0 - 1) + fibd(argument0 - 2)");
  image.Add("counted", "return argument_count * 100 + argument[argument_count - 1]");
  image.Add("around", "var c; c = counted(argument0, argument1, 9); return c * 10 + argument_count");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  for (bool vm : {true, false}) {
    g_Code_UseVM = vm;
    ScriptValue result;
    Value_SetReal(&result, 0.0);
    ASSERT_TRUE(Script_Execute(Script_FindIndex("fibd"), inst[0], inst[0], 0, &result, nullptr)) << vm;
    EXPECT_EQ(result.real, 6765) << vm;
    ScriptValue args[2];
    Value_SetReal(&args[0], 1);
    Value_SetReal(&args[1], 2);
    ASSERT_TRUE(Script_Execute(Script_FindIndex("around"), inst[0], inst[0], 2, &result, args)) << vm;
    EXPECT_EQ(result.real, 3092) << vm;
    EXPECT_EQ(VM_ArgumentCount, 0) << vm;
    g_Code_UseVM = true;
  }
  EXPECT_EQ(RunVM("return fibd(12)"), "144");
  EXPECT_EQ(Run("return fibd(12)"), "144");
}

// A caller keeps the script it found only while the scripts stay: after
// other scripts are loaded the same caller calls the new one.
TEST_F(GenerateTest, CallersFollowReloadedScripts) {
  ScriptImage first, second;
  first.Add("step", "return argument0 + 1");
  ASSERT_TRUE(first.Load());
  ASSERT_TRUE(Script_Prepare());
  CCode* caller = CCode::FromText("return step(1) + step(2)", false);
  ASSERT_TRUE(caller->Compile("caller"));
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  ASSERT_TRUE(Code_Execute(inst[0], inst[1], caller, &result));
  EXPECT_EQ(result.real, 5);
  second.Add("step", "return argument0 * 10");
  ASSERT_TRUE(second.Load());
  ASSERT_TRUE(Script_Prepare());
  Value_SetReal(&result, 0.0);
  ASSERT_TRUE(Code_Execute(inst[0], inst[1], caller, &result));
  EXPECT_EQ(result.real, 30);
  delete caller;
}

// A call's argument values are its own: what a script stores into them,
// within its count or past it, is gone when it returns, and deep recursion
// with strings in the arguments keeps every level's values.
TEST_F(GenerateTest, ArgumentValuesBelongToTheirCall) {
  ScriptImage image;
  image.Add("leaves", "argument5 = 7; argument0 = 'changed'; return argument_count");
  image.Add("reads", "return argument5 + argument0");
  image.Add("outer", "var r; r = leaves(argument0); return r * 1000 + reads(2) * 10 + argument0");
  image.Add("cat", "if argument0 <= 0 return argument1; return cat(argument0 - 1, argument1 + 'a') + argument1");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  for (bool vm : {true, false}) {
    g_Code_UseVM = vm;
    ScriptValue result, arg;
    Value_SetReal(&result, 0.0);
    Value_SetReal(&arg, 3);
    ASSERT_TRUE(Script_Execute(Script_FindIndex("outer"), inst[0], inst[0], 1, &result, &arg)) << vm;
    EXPECT_EQ(result.real, 1023) << vm;
    EXPECT_EQ(g_ScriptArguments[5].real, 0) << vm;
    g_Code_UseVM = true;
  }
  // cat(n, s) gives s + 'a' * n + ... + 'a' + s: the levels' own strings in reverse.
  std::string expect;
  for (int i = 300; i >= 0; --i) expect += std::string(size_t(i), 'a');
  Both("return cat(300, '')", expect.c_str());
}

// run_script(name): runs the named script on self, as script_execute does;
// its locals come from the same pool as its caller's.
void RunScript(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args) {
  Value_SetReal(result, 0);
  if (args[0].Kind() == VALUE_STRING) Script_Execute(Script_FindIndex(args[0].str), self, other, 0, result, nullptr);
}

// A built-in called from a script leaves the locals of the script and of
// every caller as they were: numbers, strings and arrays, found before the
// call and read after it, whether the built-in runs other scripts (with
// locals of their own) or not, on the prepared entries, the general loop
// and the interpreter.
TEST_F(GenerateTest, BuiltinCallsLeaveTheCallersLocals) {
  Function_Add("run_script", RunScript, 1);
  ScriptImage image;
  image.Add("busy", "var q, r, w; q = 40; r = 'z'; w[2] = 1; return q + 2");
  image.Add("inner",
            "var a, b, c; a = argument0; b = 'in'; c[1] = 6; a += run_script('busy'); a += twice(a); "
            "return a * 10 + (b == 'in') + c[1] * 1000");
  image.Add("outer",
            "var t, u, v; t = argument0; u = 'o'; v[0] = 3; t += inner(t); t += run_script('busy'); "
            "return t * 10 + (u == 'o') + v[0] * 100000000");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  // inner(1) = 6000 + 1 + 10 * 3 * 43 = 7291; outer(1) = 300000000 + 1 + 10 * (1 + 7291 + 42).
  const char* text =
      "var m, k, z; m = 1; k = 'top'; z[3] = 9; m += outer(m); m += twice(z[3]); "
      "return string_length_of(k) + (k == 'top') * 10 + z[3] * 100 + m * 1000";
  Function_Add("string_length_of", [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    Value_SetReal(result, args[0].Kind() == VALUE_STRING ? double(std::strlen(args[0].str)) : -1);
  }, 1);
  // m = 1 + 300073341 + 18.
  const char* expect = "300073360913";
  Both(text, expect);
  EXPECT_EQ(RunVM("return inner(1)"), "7291");
  EXPECT_EQ(RunVM("return outer(1)"), "300073341");
  // The same on the general loop (a breakpoint set anywhere).
  uint32_t elsewhere = 0;
  VM_SetBreakpoint(reinterpret_cast<uint8_t*>(&elsewhere));
  EXPECT_EQ(RunVM(text), expect);
  VM_ResetBreakpoints();
  EXPECT_EQ(VM_LocalsPoolDepth(), 0);
}

}  // namespace

namespace {

// What where() saw of the running machine: the error report's code names
// (running code first, then each caller) and each walked frame's bytecode.
std::string g_Where;
void Where(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  const ErrorVMContext* e = VM_ErrorContext();
  g_Where = e->codeName;
  for (int32_t k = 0; k < e->frameCount; ++k) g_Where += std::string(" < ") + e->frames[k].codeName;
  VM_WalkFrames(VM_CurrentContext, [](void*, const VMFrameInfo& f) {
    for (int32_t i = 0; i < Script_Count(); ++i)
      if (Script_Get(i)->GetCode()->bytecode->data == f.bytecode) g_Where += std::string(" ") + Script_GetName(i);
    if (f.locals && f.locals->Count() > 0) g_Where += "+locals";
  }, nullptr);
  Value_SetReal(result, 0);
}

// Callers seen from inside a call chain: other scripts, a recursion, and the
// code the run began with; their code comes back to each caller.
TEST_F(GenerateTest, CallFramesNameEveryCaller) {
  Function_Add("where", Where, 0);
  ScriptImage image;
  image.Add("inner", "where(); return argument0 * 2");
  image.Add("outer", "var k; k = 5; return inner(argument0) + k");
  image.Add("down", "if argument0 > 0 return down(argument0 - 1) + 1; return outer(1)");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  auto name = [](const char* script) { return std::string(Script_Get(Script_FindIndex(script))->GetCode()->name); };
  EXPECT_EQ(RunVM("return down(2) * 100 + outer(3)"), "911");
  EXPECT_EQ(g_Where, name("inner") + " < " + name("outer") + " < test outer+locals");
  EXPECT_EQ(RunVM("var t; t = 1; return down(2)"), "9");
  EXPECT_EQ(g_Where, name("inner") + " < " + name("outer") + " < " + name("down") + " < " + name("down") + " < " +
                         name("down") + " < test outer+locals down down down+locals");
}

}  // namespace
