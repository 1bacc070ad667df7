#include "Files/Code/Code_Interpret.h"

#include <string>

#include "support/ScriptWorld.h"

namespace {

using script_world::g_Calls;
using script_world::g_Destroyed;

class InterpretTest : public script_world::ScriptWorldTest {};

void StringOf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  TextBuffer tb;
  Value_ToText(&tb, &args[0]);
  Value_SetString(result, tb.start ? tb.start : "");
  TextBuffer_Free(&tb);
}

TEST_F(InterpretTest, StatementsGiveTheirResults) {
  const struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"a = 1; b = 2; return a + b * 3", "7"},
      {"if 0.5 return 1 else return 2", "2"},
      {"if 0.6 return 1 else return 2", "1"},
      {"n = 0; i = 0.5; while i { n += 1; i = 0 } return n", "0"},  // 0.5 is false in loops too
      {"n = 0; do n += 1 until n >= 4; return n", "4"},
      {"s = 0; for (i = 0; i < 5; i += 1) s += i; return s", "10"},
      {"n = 0; repeat 2.6 n += 1; return n", "2"},  // cut toward zero, as the bytecode does
      {"n = 0; repeat 2.5 n += 1; return n", "2"},
      {"n = 0; repeat -3 n += 1; return n", "0"},
      {"n = 0; while 1 { n += 1; if n == 3 break } return n", "3"},
      {"s = 0; for (i = 0; i < 6; i += 1) { if i mod 2 == 0 continue; s += i } return s", "9"},
      {"n = 0; repeat 5 { n += 1; continue; n += 100 } return n", "5"},
      {"n = 0; do { n += 1; continue } until n >= 3; return n", "3"},
      {"switch 2 { case 1: return 10; case 2: x = 20; case 3: return x + 1 } ", "21"},
      {"switch 9 { case 1: return 10; default: return 99; case 9: return 9 }", "99"},
      {"r = 5; switch 7 { case 1: r = 1 } return r", "5"},
      {"switch 'ab' { case 'a': return 1; case 'ab': return 2 }", "2"},
      {"v = 3; switch 3 { case v: return 'hit' } return 'miss'", "hit"},
      {"switch 1 { case 1: x = 1; break; x = 2 } return x", "1"},
      {"var a, b; a = 3; b = 4; return a * b", "12"},
      {"a[2] = 5; a[1, 3] = 7; return a[2] + a[1, 3]", "12"},
      {"s = 'x'; repeat 3 s += 'y'; return s", "xyyy"},
      {"twice(21)", "42"},
      {"self.q = 4; return q", "4"},
      {"other.q = 8; return other.q", "8"},
      {"globalvar gg; gg = 3; return global.gg", "3"},
      {"global.h = 2; return global.h + 1", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.expect) << c.text;
}

TEST_F(InterpretTest, ExitStopsTheProgram) {
  Run("a = 5; exit; a = 6");
  EXPECT_EQ(Run("return a"), "5");
}

TEST_F(InterpretTest, ExpressionsEvaluateBothOperands) {
  EXPECT_EQ(Run("1 + 2 * 3", true), "7");
  // No short-circuit: both calls run.
  EXPECT_EQ(Run("(count() > 5) && (count() > 0)", true), "0");
  EXPECT_EQ(g_Calls, 2);
}

TEST_F(InterpretTest, PlainVariablesHoldWholeValues) {
  // A plain read gives the whole value, not element 0.
  EXPECT_EQ(Run("a = 3; b = a; return b + 1"), "4");
  EXPECT_EQ(Run("s = 'text'; return s"), "text");
  EXPECT_EQ(Run("a[0] = 1; a[1] = 2; b = a; return b[1]"), "2");
}

TEST_F(InterpretTest, WithVisitsInstancesAndRestoresSelf) {
  EXPECT_EQ(Run("n = 0; with (all) { other.n += 1; v = id } return n"), "3");
  EXPECT_EQ(Run("with (100002) t = 5; return (100002).t"), "5");
  EXPECT_EQ(Run("with (noone) t = 5; return 1"), "1");
  EXPECT_EQ(Run("n = 0; with (0) { other.n += 1; if other.n == 2 break } return n"), "2");
  EXPECT_EQ(Run("with (self) z = 4; return z"), "4");
  // The body may destroy the instance it runs for; the walk goes on.
  EXPECT_EQ(Run("with (all) destroy_me(); return 1"), "1");
  EXPECT_EQ(g_Destroyed, 3);
}

TEST_F(InterpretTest, ErrorsNameTheirCause) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a[-1] = 2", "Negative array index"},
      {"a[32000.6] = 2", "Array index >= 32000"},
      {"a[-1.5] = 2", "Negative array index"},
      {"a['x'] = 2", "Wrong type of array index"},
      {"if 'a' x = 1", "Expression expected"},
      {"while 'a' x = 1", "bool expression expected"},
      {"repeat 'a' x = 1", "Repeat count must be a number"},
      {"with ('a') x = 1", "Object id expected"},
      {"with (global) x = 1", "Cannot use global in with statement."},
      {"noone.x = 1", "Cannot assign to the variable"},
      {"return noone.x", "Unknown variable x"},
      {"a[3] = 1; return a[7]", "Unknown variable a or array index out of bounds"},
      {"var l; return l", "Unknown variable l"},
      {"case 1: x = 1", "Case statement only allowed inside switch statement."},
      {"default: x = 1", "Default statement only allowed inside switch statement."},
      {"s = 'a'; x = s - 1", "Wrong type of arguments to -."},
      {"n = 1431655766; x = n * 'abc'", "*: result of 4294967298 bytes is longer than the 268435455 allowed"},
  };
  for (const auto& c : cases) EXPECT_TRUE(HasError(Run(c.text), c.message)) << c.text << " -> " << Run(c.text);
}

// The option fails the list's reads of missing variables; the interpreter
// takes every failed read as 0 while it is on, and reports them while it is off.
TEST_F(InterpretTest, UninitialisedVariableOptionMakesFailedReadsZero) {
  EXPECT_EQ(Run("return never_set + 1"), "1");
  EXPECT_TRUE(HasError(Run("return noone.x"), "Unknown variable x"));
  Variable_SetUninitialisedError(true);
  EXPECT_EQ(Run("return never_set + 1"), "1");
  EXPECT_EQ(Run("never_added += 5; return never_added"), "5");
  EXPECT_EQ(Run("a[3] = 1; return noone.x + a[7]"), "0");
}

TEST_F(InterpretTest, ScriptsCallEachOtherAndRecurse) {
  ScriptImage image;
  image.Add("fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2)");
  image.Add("last", "a = argument0 * 2");  // no return: the last statement's value
  image.Add("deep", "return deep(argument0 + 1)");
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Run("fib(15)", true), "610");
  EXPECT_EQ(Run("last(4)", true), "8");
  // Endless recursion ends with an error, not a crashed stack.
  std::string out = Run("return deep(0)");
  EXPECT_STREQ(Compile_LastErrorMessage(), "Recursion too deep.");
  EXPECT_TRUE(HasError(out, "In script deep")) << out;
}

TEST_F(InterpretTest, LocalsLiveForOneRun) {
  const struct {
    const char* text;
    const char* expect;
  } cases[] = {
      // A local never stored reads as 0 once another local has been stored.
      {"var a, b; a = 1; return b", "0"},
      // The owner writes in place; a second holder copies before writing.
      {"var a, b; a[0] = 1; b = a; a[1] = 5; return b[1]", "5"},
      {"var a, b; a[0] = 1; b = a; b[0] = 9; return a[0] * 10 + b[0]", "19"},
      {"var a; a = 'x'; a += 'y'; a = 2; a *= 3; return a", "6"},
      {"var a; a = 0.5; return -a * 10 + !a + +a * 4 + !(a - 0.1)", "-1"},
      // A scope worked out at run time reaches the same locals, and names the code never declared.
      {"var a; a = 4; l = -7; return l.a + 1", "5"},
      {"l = -7; l.zz = 3; l.zz += 1; return l.zz", "4"},
      // Elements of local arrays: grown zero-filled, two indices, changing kind, copied before a shared write.
      {"var a; a[2] = 1; return a[0] + a[1] + a[2]", "1"},
      {"var a, i; for (i = 0; i < 3; i += 1) a[1, i] = i + 1; a[1, 1] += 10; return a[1, 0] + a[1, 1] + a[1, 2]",
       "16"},
      {"var a; a[0] = 'x'; a[0] += 'y'; return a[0]", "xy"},
      {"var a; a[0] = 'x'; a[0] = 2; a[0] *= 3; return a[0]", "6"},
      {"var a, b; a[0] = 1; b = a; b[0] += 9; return a[0] * 100 + b[0]", "110"},
      // The array outlives the run that made it.
      {"var a; a[0] = 3; a[1] = 4; return a", "{ 3,4 }"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.expect) << c.text;
  // Each run starts without locals.
  EXPECT_TRUE(HasError(Run("var a; return a"), "Unknown variable a"));
  EXPECT_TRUE(HasError(Run("var a; a[3] = 1; return a[7]"), "Unknown variable a or array index out of bounds"));
  EXPECT_TRUE(HasError(Run("var a; a[0] = 'x'; a[0] -= 1"), "Wrong type of arguments to -."));
  // The uninitialised-variable option makes every failed read 0 here.
  Variable_SetUninitialisedError(true);
  EXPECT_EQ(Run("var a, b; a = 1; return b"), "0");
  EXPECT_EQ(Run("var a; return a"), "0");
}

TEST_F(InterpretTest, ScriptCallsKeepTheCallersArguments) {
  ScriptImage image;
  // inner overwrites and adds argument values; none of it reaches its caller.
  image.Add("inner", "argument0 = 'changed'; argument9 = 'left over'; var a; a[2] = argument1; return a");
  image.Add("outer",
            "r = inner('x', argument1, 3); return string(argument0) + string(argument1) + string(argument9) + "
            "string(argument_count) + string(r[2])");
  image.Add("counted", "return argument_count");
  image.Add("fail", "return argument0 + 'text'");
  image.Add("wrap", "return fail(argument0)");
  Function_Add("string", StringOf, 1);
  ASSERT_TRUE(image.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Run("outer('a', 'b')", true), "ab02b");
  EXPECT_EQ(Run("argument2 = 'kept'; n = counted() + counted(1, 2, 3); return string(n) + argument2"), "3kept");
  // A failing script reads "In script" once per level and gives "ERROR".
  std::string out = Run("x = wrap(1)");
  EXPECT_EQ(out, std::string("ERROR:") + Error_GetText());
  EXPECT_EQ(std::string(Error_GetText()).rfind("In script wrap:\nIn script fail:\n", 0), 0u) << Error_GetText();
  EXPECT_EQ(Run("return wrap(1)", false), out);
}

TEST_F(InterpretTest, ConstantExpressionNeedsNoInstance) {
  CCode* code = CCode::FromText("2 + 3", true);
  ASSERT_TRUE(code->Compile("c"));
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, &result));
  EXPECT_EQ(result.real, 5.0);
  delete code;
}

}  // namespace
