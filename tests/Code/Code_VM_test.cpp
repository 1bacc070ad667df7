/*
 * Runs small hand-assembled programs on the bytecode machine and checks the value, type or error
 * they end with. Most tables push typed operands, emit one instruction and convert the outcome to
 * a variable, since what is left on the stack becomes the run's result. The fixtures reset the
 * shared state between tests: error flags, epsilon, function table, script arguments and pools.
 * Later tests cover calls into built-ins, scripts and extensions, stack limits, the message pump
 * and the real remainder.
 */
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_VM.h"

#include <sys/wait.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Value.h"
#include "Files/Script/Script_Main.h"
#include "Files/Base/Console.h"
#include "Files/Variable/Variable_List.h"
#include "Host/Host_Dialog.h"
#include "support/LeakCheck.h"
#include "support/VMAssembler.h"

namespace {

// An operand for the tables. The type decides which field counts: d for doubles and variables, l
// for integers and booleans, s for strings.
struct Typed {
  uint32_t type;
  double d;
  int64_t l;
  const char* s;
};
Typed D(double v) { return {VT_DOUBLE, v, 0, nullptr}; }
Typed I(int64_t v) { return {VT_INT, 0, v, nullptr}; }
Typed L(int64_t v) { return {VT_LONG, 0, v, nullptr}; }
Typed B(bool v) { return {VT_BOOL, 0, v ? 1 : 0, nullptr}; }
Typed S(const char* v) { return {VT_STRING, 0, 0, v}; }
Typed VD(double v) { return {VT_VARIABLE, v, 0, nullptr}; }  // a real in a variable slot

// Pushes the operand; the type its slot has on the stack.
uint32_t Push(VMAsm& a, const Typed& t) {
  switch (t.type) {
    case VT_DOUBLE: a.PushD(t.d); break;
    case VT_INT: a.PushI(int32_t(t.l)); break;
    case VT_LONG: a.PushL(t.l); break;
    case VT_BOOL: a.PushB(t.l != 0); break;
    case VT_STRING: a.PushS(t.s); break;
    // There is no direct push of a variable here, so a double is pushed and converted in place.
    case VT_VARIABLE: a.PushD(t.d).Conv(VT_DOUBLE, VT_VARIABLE); break;
  }
  // The caller needs this type for the next instruction, because instructions carry the types of
  // their operands and the stack bytes are read accordingly.
  return t.type;
}


class VMTest : public LeakCheckedTest {
 protected:
  // With capture on, an error makes the run return false and leaves its text readable; without it
  // an error such as a stack overflow ends the process. The epsilon and the stack limit are set
  // again because some tests change them.
  void SetUp() override {
    g_ErrorCapture = true;
    g_ErrorPending = false;
    VM_ClearLastError();
    g_ValueEpsilon = 1e-10;
    VM_SetScriptResolver(nullptr);
    VM_SetStackLimit(VM_STACK_LIMIT_DEFAULT);
  }
  // The leak check in the base class runs last. What a test may leave behind, such as a string
  // result, script arguments or pooled lists, has to be released before it.
  void TearDown() override {
    Value_Free(&result_);
    g_ErrorCapture = false;
    g_ErrorPending = false;
    Function_FreeTable();
    Script_ResetArguments();  // the arguments and the count a test set
    VM_FreeLocalsPool();
    VariableList_FreePool();
    LeakCheckedTest::TearDown();
  }
  // Runs the code; true when no error stopped it.
  bool Run(VMAsm& a) {
    // Freeing comes before the reset, which would otherwise lose a string held from the run
    // before.
    Value_Free(&result_);
    Value_SetUndefined(&result_);
    return VM_Exec_Run(a.View(), nullptr, nullptr, &result_);
  }
  std::string Error() const { return VM_GetLastError(); }
  ScriptValue result_{};
};

// --- Arithmetic: result type and value for each operand pair

struct ArithCase {
  const char* name;
  uint32_t op;
  Typed left, right;
  uint32_t resultType;  // VT_VARIABLE: a 16-byte value of resultKind
  uint32_t resultKind;
  double value;
};

// Two ints stay an int and wrap: INT_MAX * 2 is -2. With a real in the pair the result is a
// double, and a variable on either side makes it a variable. OP_REM gives the whole quotient, not
// what remains: 7.9 and 2.5 are cut to 7 and 2 and give 3. What remains comes from OP_MOD, with
// the sign of the left operand.
TEST_F(VMTest, ArithmeticResultTypes) {
  const ArithCase cases[] = {
      {"add d d", OP_ADD, D(1.5), D(2), VT_DOUBLE, 0, 3.5},
      {"add i i", OP_ADD, I(2), I(3), VT_INT, 0, 5},
      {"add i l", OP_ADD, I(2), L(5000000000ll), VT_LONG, 0, 5000000002.0},
      {"add l d", OP_ADD, L(2), D(0.5), VT_DOUBLE, 0, 2.5},
      {"sub i i", OP_SUB, I(2), I(5), VT_INT, 0, -3},
      {"mul i i wraps", OP_MUL, I(INT_MAX), I(2), VT_INT, 0, -2},
      {"mul d i", OP_MUL, D(1.5), I(4), VT_DOUBLE, 0, 6},
      {"div i i truncates", OP_DIV, I(7), I(2), VT_INT, 0, 3},
      {"div i i negative", OP_DIV, I(-7), I(2), VT_INT, 0, -3},
      {"div d d", OP_DIV, D(7), D(2), VT_DOUBLE, 0, 3.5},
      {"div l i integer quotient", OP_DIV, L(7), I(2), VT_DOUBLE, 0, 3},
      {"div lowest int by -1", OP_DIV, I(INT_MIN), I(-1), VT_INT, 0, double(INT_MIN)},
      {"div lowest long by -1", OP_DIV, L(LLONG_MIN), L(-1), VT_DOUBLE, 0, double(LLONG_MIN)},
      {"rem d d truncates first", OP_REM, D(7.9), D(2.5), VT_DOUBLE, 0, 3},
      {"rem i i", OP_REM, I(7), I(2), VT_INT, 0, 3},
      {"rem lowest int by -1", OP_REM, I(INT_MIN), I(-1), VT_INT, 0, double(INT_MIN)},
      {"mod i i sign of left", OP_MOD, I(-7), I(3), VT_INT, 0, -1},
      {"mod d i", OP_MOD, D(7.5), I(2), VT_DOUBLE, 0, 1.5},
      {"mod l l", OP_MOD, L(-7), L(3), VT_DOUBLE, 0, -1},
      {"mod lowest long by -1", OP_MOD, L(LLONG_MIN), L(-1), VT_DOUBLE, 0, 0},
      {"and i i", OP_AND, I(6), I(3), VT_INT, 0, 2},
      {"or d i truncates", OP_OR, D(6.7), I(1), VT_DOUBLE, 0, 7},
      {"xor l l", OP_XOR, L(5), L(3), VT_LONG, 0, 6},
      {"and b b", OP_AND, B(true), B(true), VT_BOOL, 0, 1},
      {"or b b", OP_OR, B(false), B(true), VT_BOOL, 0, 1},
      {"xor b b", OP_XOR, B(true), B(true), VT_BOOL, 0, 0},
      {"shl i i masks 31", OP_SHL, I(1), I(33), VT_INT, 0, 2},
      {"shr i i arithmetic", OP_SHR, I(-8), I(1), VT_INT, 0, -4},
      {"shl i d 32-bit", OP_SHL, I(1), D(3.9), VT_DOUBLE, 0, 8},
      {"shl l i 64-bit", OP_SHL, L(1), I(40), VT_DOUBLE, 0, 1099511627776.0},
      {"shr d i 64-bit", OP_SHR, D(-16.7), I(2), VT_DOUBLE, 0, -4},
      {"add var d", OP_ADD, VD(1.5), D(1), VT_VARIABLE, VALUE_REAL, 2.5},
      {"sub d var", OP_SUB, D(1), VD(4), VT_VARIABLE, VALUE_REAL, -3},
  };
  for (const ArithCase& c : cases) {
    SCOPED_TRACE(c.name);
    VMAsm a;
    uint32_t lt = Push(a, c.left);
    uint32_t rt = Push(a, c.right);
    // The right operand is on top of the stack, and its type is named first.
    a.Two(c.op, rt, lt);
    // The conversion reads the stack slot as the expected type, so an instruction that left
    // another type would show up as a wrong value.
    if (c.resultType != VT_VARIABLE) a.Conv(c.resultType, VT_VARIABLE);
    ASSERT_TRUE(Run(a)) << Error();
    if (c.resultType == VT_VARIABLE) {
      EXPECT_EQ(result_.Kind(), c.resultKind);
    } else {
      // A converted number of whatever type arrives as a real, so integer results are compared as
      // doubles too.
      ASSERT_EQ(result_.Kind(), uint32_t(VALUE_REAL));
    }
    EXPECT_DOUBLE_EQ(result_.real, c.value);
  }
}

// Holds one row for either outcome, so an operator's string result and its refusal can stand side
// by side.
struct TextCase {
  const char* name;
  uint32_t op;
  Typed left, right;
  const char* text;  // expected string, or the error when error is set
  bool error;
};

TEST_F(VMTest, StringsAndErrors) {
  // A string may be repeated only with the number on the left: 3 * 'ab' works and 'a' * 2 is
  // refused. The OP_REM row with 0.5 fails because the divisor is cut to 0 first. For OP_DIV and
  // OP_MOD a real divisor already counts as zero when it lies within the epsilon, as 1e-11 does.
  const TextCase cases[] = {
      {"add s s", OP_ADD, S("ab"), S("cd"), "abcd", false},
      {"mul i s", OP_MUL, I(3), S("ab"), "ababab", false},
      {"mul d s truncates", OP_MUL, D(2.9), S("ab"), "abab", false},
      {"mul 0 s", OP_MUL, I(0), S("ab"), "", false},
      {"sub s s", OP_SUB, S("a"), S("b"), "DoSub:: Execution Error", true},
      {"mul s i", OP_MUL, S("a"), I(2), "DoMul :: Execution Error", true},
      {"div by tiny double", OP_DIV, I(1), D(0.00000000001), "DoDiv :: Divide by zero", true},
      {"div by int 0", OP_DIV, I(1), I(0), "DoDiv :: Divide by zero", true},
      {"rem by 0.5", OP_REM, D(5), D(0.5), "DoRem :: Divide by zero", true},
      {"rem by long 0", OP_REM, L(5), L(0), "DoRem :: Divide by zero", true},
      {"mod by tiny double", OP_MOD, D(5), D(1e-11), "DoMod :: Divide by zero", true},
      {"mod by int 0", OP_MOD, I(5), I(0), "DoMod :: Divide by zero", true},
      {"and b i", OP_AND, B(true), I(1), "DoAnd :: Execution Error", true},
      {"shr s i", OP_SHR, S("x"), I(1), "DoShr :: Execution Error", true},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    VM_ClearLastError();
    VMAsm a;
    uint32_t lt = Push(a, c.left);
    uint32_t rt = Push(a, c.right);
    // In the error rows the run stops at the operator, so this conversion matters just for the
    // string rows.
    a.Two(c.op, rt, lt).Conv(VT_STRING, VT_VARIABLE);
    bool ok = Run(a);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(g_ErrorPending);
      EXPECT_EQ(Error(), c.text);
      // The flag is cleared by hand so that the next row starts without a pending error.
      g_ErrorPending = false;
    } else {
      ASSERT_TRUE(ok) << Error();
      ASSERT_EQ(result_.Kind(), uint32_t(VALUE_STRING));
      EXPECT_STREQ(result_.str, c.text);
    }
  }
}

// Starts from a plain real and stores an element in it, which turns the result into an array
// value.
void MakeArray(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  ScriptValue one;
  Value_SetReal(&one, 1);
  Value_SetReal(result, 0);
  Value_SetElement(result, &one, 0);
}
void MakeUndefined(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Value_SetUndefined(result);
}

TEST_F(VMTest, VariableOperandsOfOtherKindsAreRefused) {
  int32_t arr = Function_Add("make_array", MakeArray, 0) - 1;
  int32_t undef = Function_Add("make_undefined", MakeUndefined, 0) - 1;
  struct {
    int32_t fn;
    uint32_t op;
    const char* error;
  } cases[] = {
      {arr, OP_ADD, "illegal array use"},
      {undef, OP_MUL, "undefined value"},
      {arr, OP_SEQ, "illegal array use"},
  };
  for (const auto& c : cases) {
    VMAsm a;
    // The double lies below the call's result, so the variable is the right operand and is named
    // first.
    a.PushD(1).Call(c.fn, 0).Two(c.op, VT_VARIABLE, VT_DOUBLE);
    EXPECT_FALSE(Run(a));
    EXPECT_EQ(Error(), c.error);
  }
  // Comparing undefined takes the boolean of its payload.
  VMAsm a;
  a.PushB(false).Call(undef, 0).Two(OP_SEQ, VT_VARIABLE, VT_BOOL).Conv(VT_BOOL, VT_VARIABLE);
  ASSERT_TRUE(Run(a)) << Error();
  EXPECT_EQ(result_.real, 1.0);
}

// --- Conversions

struct ConvCase {
  const char* name;
  Typed from;
  uint32_t to;
  double value;          // for numeric targets (compared after conv to a variable)
  const char* text;      // for string targets
};

TEST_F(VMTest, Conversions) {
  // Text gives the number it starts with, so "12abc" is 12 and "abc" is 0, and "0x1A" stops after
  // its 0. The word true must be in lower case. A number is true above 0.5, which makes negative
  // ones false. A double too large for an int becomes INT_MIN, while a long keeps its low 32 bits:
  // 0x100000005 gives 5.
  const ConvCase cases[] = {
      {"s to d leading part", S("12abc"), VT_DOUBLE, 12, nullptr},
      {"s to d exponent", S("-3.5e2z"), VT_DOUBLE, -350, nullptr},
      {"s to d none", S("abc"), VT_DOUBLE, 0, nullptr},
      {"s to d no hex", S("0x1A"), VT_DOUBLE, 0, nullptr},
      {"s to i", S("-42x"), VT_INT, -42, nullptr},
      {"s to b true", S("true"), VT_BOOL, 1, nullptr},
      {"s to b True", S("True"), VT_BOOL, 0, nullptr},
      {"d to i truncates", D(-3.7), VT_INT, -3, nullptr},
      {"d to i out of range", D(1e300), VT_INT, double(INT_MIN), nullptr},
      {"d to l", D(-5e12 - 0.5), VT_LONG, -5e12, nullptr},
      {"d to b above half", D(0.6), VT_BOOL, 1, nullptr},
      {"d to b half", D(0.5), VT_BOOL, 0, nullptr},
      {"d to f rounds", D(0.1), VT_FLOAT, double(0.1f), nullptr},
      {"i to l sign extends", I(-9), VT_LONG, -9, nullptr},
      {"l to i low bits", L(0x100000005ll), VT_INT, 5, nullptr},
      {"b to d", B(true), VT_DOUBLE, 1, nullptr},
      {"var to b negative", VD(-0.7), VT_BOOL, 0, nullptr},
      {"i to b negative", I(-4), VT_BOOL, 0, nullptr},
      {"d to s", D(2.5), VT_STRING, 0, "2.5"},
      {"i to s", I(-17), VT_STRING, 0, "-17"},
      {"l to s", L(5000000000ll), VT_STRING, 0, "5000000000"},
      {"b to s", B(false), VT_STRING, 0, "false"},
      {"var real to s", VD(0.25), VT_STRING, 0, "0.25"},
  };
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(c.name);
    VMAsm a;
    uint32_t t = Push(a, c.from);
    a.Conv(t, c.to);
    // The second conversion makes the value readable as a result. It also widens a float again,
    // which is why 0.1 is expected with the float's rounding.
    if (c.to != VT_VARIABLE) a.Conv(c.to, VT_VARIABLE);
    ASSERT_TRUE(Run(a)) << Error();
    if (c.text) {
      ASSERT_EQ(result_.Kind(), uint32_t(VALUE_STRING));
      EXPECT_STREQ(result_.str, c.text);
    } else {
      ASSERT_EQ(result_.Kind(), uint32_t(VALUE_REAL));
      EXPECT_DOUBLE_EQ(result_.real, c.value);
    }
  }
}

TEST_F(VMTest, ConversionEdges) {
  {  // boolean to boolean normalises
    VMAsm a;
    // The int's bytes are read as a boolean slot holding 7, and the conversion must bring it down
    // to 1.
    a.PushI(7).Conv(VT_BOOL, VT_BOOL).Conv(VT_BOOL, VT_VARIABLE);
    ASSERT_TRUE(Run(a));
    EXPECT_EQ(result_.real, 1.0);
  }
  {  // a variable's string passes on unchanged
    VMAsm a;
    a.PushS("abc").Conv(VT_STRING, VT_VARIABLE).Conv(VT_VARIABLE, VT_STRING).Conv(VT_STRING, VT_VARIABLE);
    ASSERT_TRUE(Run(a));
    EXPECT_STREQ(result_.str, "abc");
  }
  {  // a type to itself
    VMAsm a;
    // Converting a double to itself is an error, unlike the boolean case above.
    a.PushD(1).Conv(VT_DOUBLE, VT_DOUBLE);
    EXPECT_FALSE(Run(a));
    EXPECT_EQ(Error(), "DoConv :: Execution Error");
  }
  {  // a variable that is neither real nor string
    int32_t arr = Function_Add("make_array", MakeArray, 0) - 1;
    VMAsm a;
    a.Call(arr, 0).Conv(VT_VARIABLE, VT_DOUBLE);
    EXPECT_FALSE(Run(a));
    EXPECT_EQ(Error(), "DoConv :: Execution Error");
  }
}

// --- Comparisons

struct CmpCase {
  const char* name;
  uint32_t op;
  Typed left, right;
  bool truth;
};

TEST_F(VMTest, ComparisonsWithinEpsilon) {
  // With the epsilon at 1e-10, numbers 1e-11 apart are equal to every operator: < is false between
  // them and <= holds even when the left one is slightly larger. The integer extremes are there
  // because comparing by subtraction would overflow. Strings compare as unsigned bytes, so 0xC3
  // sorts after 'a'.
  const CmpCase cases[] = {
      {"seq within epsilon", OP_SEQ, D(1.0), D(1.0 + 1e-11), true},
      {"sne within epsilon", OP_SNE, D(1.0), D(1.0 + 1e-11), false},
      {"slt within epsilon", OP_SLT, D(1.0), D(1.0 + 1e-11), false},
      {"sle within epsilon", OP_SLE, D(1.0 + 1e-11), D(1.0), true},
      {"seq apart", OP_SEQ, D(1), D(1.1), false},
      {"slt apart", OP_SLT, D(1), D(1.1), true},
      {"sgt", OP_SGT, D(2), I(1), true},
      {"sge equal", OP_SGE, I(1), I(1), true},
      {"slt lowest int", OP_SLT, I(INT_MIN), I(1), true},
      {"sgt long extremes", OP_SGT, L(LLONG_MAX), L(LLONG_MIN), true},
      {"seq b d as reals", OP_SEQ, B(true), D(1.4), false},
      {"sle b d as reals", OP_SLE, B(true), D(0.25), false},
      {"sgt d b as reals", OP_SGT, D(0.25), B(false), true},
      {"seq s s", OP_SEQ, S("abc"), S("abc"), true},
      {"slt s s", OP_SLT, S("abc"), S("abd"), true},
      {"slt s s unsigned", OP_SLT, S("a"), S("\xc3\xa9"), true},
      {"sgt s s", OP_SGT, S("b"), S("a"), true},
      {"seq b s", OP_SEQ, B(true), S("x"), true},
      {"seq var d", OP_SEQ, VD(3), D(3), true},
  };
  for (const CmpCase& c : cases) {
    SCOPED_TRACE(c.name);
    VMAsm a;
    uint32_t lt = Push(a, c.left);
    uint32_t rt = Push(a, c.right);
    a.Two(c.op, rt, lt).Conv(VT_BOOL, VT_VARIABLE);
    ASSERT_TRUE(Run(a)) << Error();
    EXPECT_EQ(result_.real, c.truth ? 1.0 : 0.0);
  }
}

TEST_F(VMTest, IdenticalRealsAreEqualAtEpsilonZero) {
  // A bare test for a difference below the epsilon would say 0 < 0 and call identical numbers
  // different, so equality must be caught apart from it.
  g_ValueEpsilon = 0;
  for (uint32_t op : {OP_SEQ, OP_SNE}) {
    for (uint32_t t : {VT_DOUBLE, VT_VARIABLE}) {
      VMAsm a;
      Push(a, t == VT_DOUBLE ? D(0.3) : VD(0.3));
      Push(a, D(0.3));
      a.Two(op, VT_DOUBLE, t).Conv(VT_BOOL, VT_VARIABLE);
      ASSERT_TRUE(Run(a));
      EXPECT_EQ(result_.real, op == OP_SEQ ? 1.0 : 0.0);
    }
  }
}

TEST_F(VMTest, InvalidComparisonPair) {
  VMAsm a;
  // A string and a number do not compare, even when the text reads as that number.
  a.PushS("1").PushD(1).Two(OP_SEQ, VT_DOUBLE, VT_STRING);
  EXPECT_FALSE(Run(a));
  EXPECT_EQ(Error(), "DoSet :: Invalid comparison type");
}

// --- Negation, complement, stack shapes

TEST_F(VMTest, NegAndNot) {
  // OP_NOT cuts a real to a whole number and flips its bits: 5.9 becomes 5 and then -6. On a
  // boolean it is a logical not. Negating INT_MIN wraps back to itself.
  struct {
    Typed v;
    uint32_t op;
    double expect;
  } cases[] = {
      {D(2.5), OP_NEG, -2.5},  {I(INT_MIN), OP_NEG, double(INT_MIN)}, {L(5), OP_NEG, -5},
      {D(5.9), OP_NOT, -6},    {I(0), OP_NOT, -1},  {B(false), OP_NOT, 1}, {B(true), OP_NOT, 0},
      {VD(3), OP_NEG, -3},     {VD(2.2), OP_NOT, -3},
  };
  for (const auto& c : cases) {
    VMAsm a;
    uint32_t t = Push(a, c.v);
    a.One(c.op, t);
    if (t != VT_VARIABLE) a.Conv(t, VT_VARIABLE);
    ASSERT_TRUE(Run(a)) << Error();
    EXPECT_DOUBLE_EQ(result_.real, c.expect);
  }
  VMAsm a;
  a.PushS("x").One(OP_NEG, VT_STRING);
  EXPECT_FALSE(Run(a));
  EXPECT_EQ(Error(), "DoNeg :: Execution Engine - Cannot operate on string type");
}

TEST_F(VMTest, DupPopzAndShuffle) {
  {  // a group of two ints duplicated: 1 2 1 2
    VMAsm a;
    // The count operand is one less than the number of ints copied. From 1 2 1 2 the first
    // addition gives 1 2 3, the second 1 5, and the subtraction -4.
    a.PushI(1).PushI(2).Dup(VT_INT, 1).Two(OP_ADD, VT_INT, VT_INT).Two(OP_ADD, VT_INT, VT_INT);
    a.Two(OP_SUB, VT_INT, VT_INT).Conv(VT_INT, VT_VARIABLE);  // 1 - (2 + 1 + 2)
    ASSERT_TRUE(Run(a));
    EXPECT_EQ(result_.real, -4);
  }
  {  // string copies are new blocks; popz frees them
    VMAsm a;
    // The dup brings the stack to four strings, the popz drops one, and two additions join the
    // other three.
    a.PushS("ab").Dup(VT_STRING, 2).Popz(VT_STRING).Two(OP_ADD, VT_STRING, VT_STRING);
    a.Two(OP_ADD, VT_STRING, VT_STRING).Conv(VT_STRING, VT_VARIABLE);
    ASSERT_TRUE(Run(a));
    EXPECT_STREQ(result_.str, "ababab");
  }
  {  // variables: copies of the top value
    VMAsm a;
    // One copy is freed and the other must still hold its text, so the two may not share a block
    // without both counting as owners.
    a.PushS("q").Conv(VT_STRING, VT_VARIABLE).Dup(VT_VARIABLE, 0).Popz(VT_VARIABLE);
    ASSERT_TRUE(Run(a));
    EXPECT_STREQ(result_.str, "q");
  }
  {  // shuffle: the int on top sinks below the double
    VMAsm a;
    // The stack goes from 7, 5.0, 9 to 7, 9, 5.0. The 2 counts int-sized slots, which is the width
    // of the double the int moves under.
    a.PushI(7).PushD(5).PushI(9).Shuffle(VT_INT, 2, 0).Popz(VT_DOUBLE).Two(OP_SUB, VT_INT, VT_INT);
    a.Conv(VT_INT, VT_VARIABLE);
    ASSERT_TRUE(Run(a)) << Error();
    EXPECT_EQ(result_.real, -2);  // 7 - 9
  }
}

TEST_F(VMTest, ArrayIndexCheckWord) {
  // Allowed indexes run from 0 to 31999. The check looks at the int on top of the stack and leaves
  // it there when it passes, so 5 comes out as the result.
  for (int32_t index : {-1, 32000, 5}) {
    VMAsm a;
    a.PushI(index).Word(0xFFFFFFFFu).Conv(VT_INT, VT_VARIABLE);
    bool ok = Run(a);
    if (index == 5) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(result_.real, 5);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(Error(), index < 0 ? "Array index must be +'ve" : "Array index must be < 32000");
    }
  }
}

// --- Branches and locals

constexpr int32_t VAR_I = 100000, VAR_S = 100001;

TEST_F(VMTest, LoopOverLocals) {
  // i = 0; s = 0; while (i < 10) { s += i; i += 1 } ; result s
  VMAsm a;
  // Both references carry their scope in the instruction and take no array index.
  uint32_t ri = VM_MakeVarRef(VAR_I, true, false, true), rs = VM_MakeVarRef(VAR_S, true, false, true);
  a.PushD(0).PopV(ri, VT_DOUBLE, VM_SCOPE_LOCAL).PushD(0).PopV(rs, VT_DOUBLE, VM_SCOPE_LOCAL);
  int32_t top = a.Here();
  // The variable was pushed first, so it is the left operand and its type is named second.
  a.PushV(ri, VM_SCOPE_LOCAL).PushD(10).Two(OP_SLT, VT_DOUBLE, VT_VARIABLE);
  // Leaves the loop when i < 10 is false; the target is filled in by Patch below.
  int32_t exit = a.BranchFwd(OP_BF);
  a.PushV(rs, VM_SCOPE_LOCAL).PushV(ri, VM_SCOPE_LOCAL).Two(OP_ADD, VT_VARIABLE, VT_VARIABLE);
  a.PopV(rs, VT_VARIABLE, VM_SCOPE_LOCAL);
  a.PushV(ri, VM_SCOPE_LOCAL).PushD(1).Two(OP_ADD, VT_DOUBLE, VT_VARIABLE).PopV(ri, VT_VARIABLE, VM_SCOPE_LOCAL);
  // The distance is worked out before the branch is emitted, so it runs from the branch itself
  // back to the loop's top and is negative.
  a.Branch(OP_B, (top - a.Here()) / 4);
  a.Patch(exit);
  a.PushV(rs, VM_SCOPE_LOCAL);
  ASSERT_TRUE(Run(a)) << Error();
  // The sum of 0 to 9.
  EXPECT_EQ(result_.real, 45);
  // The run has to give back the locals it borrowed.
  EXPECT_EQ(VM_LocalsPoolDepth(), 0);
}

// Variable-immediate shapes the loop runs in one step: `x op k` stored back,
// stored elsewhere, left on the stack, and compared for a branch.
TEST_F(VMTest, VariableWithImmediateShapes) {
  // i = 0; s = 0; while (i < 10) { i += 1; s = i * 3; s -= 2 } ; result s + (i - 1) * 100
  VMAsm a;
  uint32_t ri = VM_MakeVarRef(VAR_I, true, false, true), rs = VM_MakeVarRef(VAR_S, true, false, true);
  a.PushD(0).PopV(ri, VT_DOUBLE, VM_SCOPE_LOCAL).PushD(0).PopV(rs, VT_DOUBLE, VM_SCOPE_LOCAL);
  int32_t top = a.Here();
  // PushE puts a small whole number on the stack as an int, hence VT_INT as the right type.
  a.PushV(ri, VM_SCOPE_LOCAL).PushE(10).Two(OP_SLT, VT_INT, VT_VARIABLE);
  int32_t exit = a.BranchFwd(OP_BF);
  a.PushV(ri, VM_SCOPE_LOCAL).PushE(1).Two(OP_ADD, VT_INT, VT_VARIABLE).PopV(ri, VT_VARIABLE, VM_SCOPE_LOCAL);
  a.PushV(ri, VM_SCOPE_LOCAL).PushE(3).Two(OP_MUL, VT_INT, VT_VARIABLE).PopV(rs, VT_VARIABLE, VM_SCOPE_LOCAL);
  // Subtracting -2 adds 2, which checks that the immediate keeps its sign.
  a.PushV(rs, VM_SCOPE_LOCAL).PushE(-2).Two(OP_SUB, VT_INT, VT_VARIABLE).PopV(rs, VT_VARIABLE, VM_SCOPE_LOCAL);
  a.Branch(OP_B, (top - a.Here()) / 4);
  a.Patch(exit);
  a.PushV(rs, VM_SCOPE_LOCAL);
  a.PushV(ri, VM_SCOPE_LOCAL).PushE(1).Two(OP_SUB, VT_INT, VT_VARIABLE).PushD(100).Two(OP_MUL, VT_DOUBLE, VT_VARIABLE);
  a.Two(OP_ADD, VT_VARIABLE, VT_VARIABLE);
  ASSERT_TRUE(Run(a)) << Error();
  // In the last turn i becomes 10 and s becomes 30 and then 32; the tail adds (10 - 1) * 100.
  EXPECT_EQ(result_.real, 32 + 900);

  // A string in the variable takes the general path and its error.
  VMAsm b;
  b.PushS("x").PopV(ri, VT_STRING, VM_SCOPE_LOCAL);
  b.PushV(ri, VM_SCOPE_LOCAL).PushE(1).Two(OP_SUB, VT_INT, VT_VARIABLE).PopV(ri, VT_VARIABLE, VM_SCOPE_LOCAL);
  EXPECT_FALSE(Run(b));
  EXPECT_NE(Error().find("DoSub"), std::string::npos) << Error();
}

TEST_F(VMTest, BranchPopsItsOperandEitherWay) {
  for (bool cond : {true, false}) {
    VMAsm a;
    a.PushD(3).PushB(cond);
    int32_t skip = a.BranchFwd(OP_BT);
    // Patching to the very next instruction makes both ways arrive at the same place, so a
    // difference can come just from what the branch took off the stack.
    a.Patch(skip);
    a.Conv(VT_DOUBLE, VT_VARIABLE);  // only correct when the bool went
    ASSERT_TRUE(Run(a)) << Error();
    EXPECT_EQ(result_.real, 3);
  }
}

TEST_F(VMTest, NoOneScopeAndLeftoverStack) {
  VMAsm a;
  // Reading from no instance is not an error here; it gives the real 0.
  a.PushV(VM_MakeVarRef(VAR_I, true, false, true), VM_SCOPE_NOONE);
  ASSERT_TRUE(Run(a)) << Error();
  EXPECT_EQ(result_.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result_.real, 0);
  // Nothing left on the stack leaves the result alone.
  VMAsm b;
  b.PushD(1).Popz(VT_DOUBLE);
  Value_SetReal(&result_, 77);
  // Calls the machine directly because the Run helper would reset the 77.
  EXPECT_TRUE(VM_Exec_Run(b.View(), nullptr, nullptr, &result_));
  EXPECT_EQ(result_.real, 77);
}

// --- Calls

void SumArgs(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  double s = 0;
  for (int32_t k = 0; k < argc; ++k) s = s * 10 + args[k].real;
  Value_SetReal(result, s);
}
// Reports the count of the script that is running, not the count passed to this function.
void ArgCount(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Value_SetReal(result, VM_ArgumentCount);
}
// argument(n): a copy of the running script's argument n.
void ArgN(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  // Copies instead of sharing, so the result stays valid after the argument is released.
  Value_Copy(result, &g_ScriptArguments[int32_t(args[0].real)]);
}

TEST_F(VMTest, BuiltinCallTakesArgumentsFirstOnTop) {
  // A count of -1 lets the function be called with a varying number of arguments.
  int32_t sum = Function_Add("sum_args", SumArgs, -1) - 1;
  VMAsm a;
  // The first argument is pushed last.
  a.PushD(3).Conv(VT_DOUBLE, VT_VARIABLE).PushD(2).Conv(VT_DOUBLE, VT_VARIABLE);
  a.PushD(1).Conv(VT_DOUBLE, VT_VARIABLE).Call(sum, 3);
  ASSERT_TRUE(Run(a)) << Error();
  EXPECT_EQ(result_.real, 123);
}

TEST_F(VMTest, CallIdsAreRangeChecked) {
  for (int32_t id : {-1, 5, 99999}) {
    VMAsm a;
    // The string argument gives the leak check something to find if a refused call does not
    // release what was pushed for it.
    a.PushS("x").Conv(VT_STRING, VT_VARIABLE).Call(id, 1);
    EXPECT_FALSE(Run(a));
    EXPECT_NE(Error().find("out of range"), std::string::npos) << id;
  }
  VMAsm a;
  // Ids from 100000 on are scripts, and without a resolver the first one does not exist.
  a.Call(100000, 0);
  EXPECT_FALSE(Run(a));
  EXPECT_EQ(Error(), "call to non-existent script\n");
  VMAsm b;
  // A call instruction whose type is not the variable type is refused before its id is looked at,
  // since id 0 would be reported as out of range here.
  b.Word(Instr_MakeWithOperand(OP_CALL, VT_DOUBLE, 0, 0)).PushD(0);
  EXPECT_FALSE(Run(b));
  EXPECT_EQ(Error(), "DoCall :: Execution Engine type error");
}

int32_t g_extensionSeen = -1;
// Returning the argument count lets a test see that both the index and the count arrived.
bool FakeExtension(int32_t index, int32_t argc, ScriptValue*, ScriptValue* result) {
  g_extensionSeen = index;
  Value_SetReal(result, argc);
  return true;
}

// Scripts for the call tests, by index.
VMAsm* g_scripts[4];
bool ResolveScript(int32_t index, VMCodeView* out) {
  // False tells the machine that there is no such script; empty slots are treated like indexes
  // outside the table.
  if (index < 0 || index >= 4 || !g_scripts[index]) return false;
  *out = *g_scripts[index]->View("script");
  return true;
}

// Adds scripts and three helper functions to the plain machine tests. Scripts are found through
// g_scripts, which holds plain pointers to assemblers owned by the running test.
class VMCallTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    argc_ = Function_Add("argument_count", ArgCount, 0) - 1;
    arg_ = Function_Add("argument", ArgN, 1) - 1;
    sum_ = Function_Add("sum_args", SumArgs, -1) - 1;
    // The pointers left by an earlier test refer to locals that are gone.
    for (auto& s : g_scripts) s = nullptr;
    VM_SetScriptResolver(ResolveScript);
  }
  void TearDown() override {
    VM_SetScriptResolver(nullptr);
    // Tests replace single services, so the whole set saved when the fixture was built is put
    // back.
    Code_Services() = services_;
    VMTest::TearDown();
  }
  // Emits a call of argument(n): n is pushed as a variable and the call replaces it with the
  // value.
  VMAsm& PushArg(VMAsm& a, int n) { return a.PushD(n).Conv(VT_DOUBLE, VT_VARIABLE).Call(arg_, 1); }
  int32_t argc_, arg_, sum_;
  // The services as start-up connected them, put back after the test.
  const SCodeServices services_ = Code_Services();
};

TEST_F(VMCallTest, ScriptSeesItsArgumentsAndCallerGetsThemBack) {
  // script 0: sum_args(argument0, argument1, argument2, argument3, argument_count)
  VMAsm script;
  // The last argument of sum_args is pushed first, so the count comes before arguments 3 to 0.
  script.Call(argc_, 0);
  for (int n = 3; n >= 0; --n) PushArg(script, n);
  script.Call(sum_, 5).Ret(VT_VARIABLE);
  g_scripts[0] = &script;
  // The caller has arguments of its own: 8 and 9.
  Value_SetReal(&g_ScriptArguments[0], 8);
  // A string among the caller's arguments shows that owned values survive the call as well as
  // numbers.
  Value_SetString(&g_ScriptArguments[1], "nine");
  VM_ArgumentCount = 2;
  VMAsm a;
  a.PushD(3).Conv(VT_DOUBLE, VT_VARIABLE).PushD(2).Conv(VT_DOUBLE, VT_VARIABLE);
  a.PushD(1).Conv(VT_DOUBLE, VT_VARIABLE).Call(100000, 3);
  a.Call(argc_, 0).Two(OP_ADD, VT_VARIABLE, VT_VARIABLE);  // + the caller's argument_count
  ASSERT_TRUE(Run(a)) << Error();
  // The digits 1, 2, 3, 0, 3 make 12303. The fourth is 0 because an argument that was not passed
  // reads as 0 and not as something of the caller's. The 2 is the caller's own count, read after
  // the call came back.
  EXPECT_EQ(result_.real, 12303 + 2);  // 1,2,3, argument3 = 0, count 3
  EXPECT_EQ(g_ScriptArguments[0].real, 8);
  EXPECT_STREQ(g_ScriptArguments[1].str, "nine");
  EXPECT_EQ(VM_ArgumentCount, 2);
  EXPECT_EQ(VM_LocalsPoolDepth(), 0);
}

TEST_F(VMCallTest, ScriptWithoutRetGivesZeroAndDiscardsItsStack) {
  VMAsm script;
  // The 4 is still on the stack when the code runs out; it must neither become the result nor
  // disturb the caller.
  script.PushS("left behind").Popz(VT_STRING).PushD(4);
  g_scripts[1] = &script;
  VMAsm ex;
  // An exit does not return the variable on top, so the 5 is dropped.
  ex.PushD(5).Conv(VT_DOUBLE, VT_VARIABLE).Exit();
  g_scripts[2] = &ex;
  VMAsm a;
  a.PushD(10).Call(100001, 0).Conv(VT_VARIABLE, VT_DOUBLE).Two(OP_ADD, VT_DOUBLE, VT_DOUBLE);
  a.Call(100002, 0).Conv(VT_VARIABLE, VT_DOUBLE).Two(OP_ADD, VT_DOUBLE, VT_DOUBLE);
  a.Conv(VT_DOUBLE, VT_VARIABLE);
  ASSERT_TRUE(Run(a)) << Error();
  // Both calls give 0, and the caller's 10 below them is intact.
  EXPECT_EQ(result_.real, 10);
}

TEST_F(VMCallTest, ExtensionIdsStartAt500000) {
  Code_Services().ExtensionCall = FakeExtension;
  VMAsm script;
  script.PushD(42).Conv(VT_DOUBLE, VT_VARIABLE).Ret(VT_VARIABLE);
  g_scripts[3] = &script;
  VMAsm a;
  // Ids from 500000 on go to the extension service, with 500000 as its index 0. It answers with
  // the argument count 1, and script 3 adds 42.
  a.PushD(1).Conv(VT_DOUBLE, VT_VARIABLE).Call(500000, 1);
  a.Call(100000 + 3, 0).Two(OP_ADD, VT_VARIABLE, VT_VARIABLE);
  ASSERT_TRUE(Run(a)) << Error();
  EXPECT_EQ(g_extensionSeen, 0);
  EXPECT_EQ(result_.real, 43);
}

// script 0: f(n) = n <= 0 ? 0 : 1 + f(n - 1)
void BuildRecursive(VMAsm& s, int32_t arg) {
  // Fetches argument 0 and tests it against 0; the branch goes to the deeper part when n is still
  // above it.
  s.PushD(0).Conv(VT_DOUBLE, VT_VARIABLE).Call(arg, 1).PushD(0).Two(OP_SLE, VT_DOUBLE, VT_VARIABLE);
  int32_t deeper = s.BranchFwd(OP_BF);
  s.PushD(0).Conv(VT_DOUBLE, VT_VARIABLE).Ret(VT_VARIABLE);
  s.Patch(deeper);
  s.PushD(0).Conv(VT_DOUBLE, VT_VARIABLE).Call(arg, 1).PushD(1).Two(OP_SUB, VT_DOUBLE, VT_VARIABLE);
  // The n - 1 left on the stack is the argument of the inner call, whose result gets 1 added.
  s.Call(100000, 1).PushD(1).Two(OP_ADD, VT_DOUBLE, VT_VARIABLE).Ret(VT_VARIABLE);
}

TEST_F(VMCallTest, DeepRecursionGrowsTheStack) {
  VMAsm script;
  BuildRecursive(script, arg_);
  g_scripts[0] = &script;
  VMAsm a;
  // The string waits on the stack during the whole recursion, so it shows whether the values below
  // are still whole after the stack has grown.
  a.PushS("kept").PushD(3000).Conv(VT_DOUBLE, VT_VARIABLE).Call(100000, 1);
  a.Conv(VT_VARIABLE, VT_DOUBLE).Conv(VT_DOUBLE, VT_STRING).Two(OP_ADD, VT_STRING, VT_STRING);
  a.Conv(VT_STRING, VT_VARIABLE);
  VM_MaxStackUse = 0;
  ASSERT_TRUE(Run(a)) << Error();
  EXPECT_STREQ(result_.str, "kept3000");
  // Growth of more than 20 steps proves that the block was enlarged repeatedly during this one
  // run.
  EXPECT_GT(VM_MaxStackUse, 20 * VM_STACK_STEP);
  EXPECT_EQ(VM_LocalsPoolDepth(), 0);
}

TEST_F(VMCallTest, OverflowStopsTheRunAndRestoresArguments) {
  VMAsm script;  // f() = f()
  script.Call(100000, 0).Ret(VT_VARIABLE);
  g_scripts[0] = &script;
  Value_SetReal(&g_ScriptArguments[0], 6);
  // A small limit makes the endless recursion fail soon.
  VM_SetStackLimit(4 * VM_STACK_STEP);
  VMAsm a;
  a.Call(100000, 0);
  EXPECT_FALSE(VM_Exec_Run(a.View("runaway"), nullptr, nullptr, &result_));
  EXPECT_TRUE(g_ErrorPending);
  EXPECT_EQ(Error().rfind("Stack overflow...", 0), 0u) << Error();
  // The message also names the code that was running, here by the name the resolver gives its
  // views.
  EXPECT_NE(Error().find("script"), std::string::npos);
  // The abandoned calls had each set their own arguments, so the outermost values must be restored
  // on the error path too.
  EXPECT_EQ(g_ScriptArguments[0].real, 6);
  EXPECT_EQ(VM_LocalsPoolDepth(), 0);
}

// Bytecode that pops more than it pushed must not reach below its own frame:
// at the top level the stack's spare slot, in a script the caller's frame.
TEST_F(VMCallTest, PoppingBelowTheFrameIsAnUnderflow) {
  struct Case {
    const char* name;
    bool inScript;
    uint32_t popType;
  } cases[] = {
      {"top level, variable", false, VT_VARIABLE},
      {"top level, double", false, VT_DOUBLE},
      {"script, double", true, VT_DOUBLE},
      {"script, int", true, VT_INT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VM_ClearLastError();
    g_ErrorPending = false;
    VMAsm script;
    // The script's first instruction pops although its own frame is still empty. The code after it
    // is valid, so a machine that let the pop through would finish without an error.
    script.Popz(c.popType).PushD(1).Conv(VT_DOUBLE, VT_VARIABLE).Ret(VT_VARIABLE);
    g_scripts[0] = &script;
    VMAsm a;
    if (c.inScript) {
      a.PushD(5).Conv(VT_DOUBLE, VT_VARIABLE).Call(100000, 0).Popz(VT_VARIABLE);
    } else {
      a.Popz(c.popType);
    }
    EXPECT_FALSE(Run(a));
    EXPECT_NE(Error().find("stack underflow"), std::string::npos) << Error();
    EXPECT_EQ(VM_LocalsPoolDepth(), 0);
  }
}

// A process ended by a signal does not count, so a crash cannot pass for an orderly failure.
bool ExitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
// The death test matches its pattern against standard error, so the console text has to be sent
// there.
void ToStderr(const char* text) { std::fputs(text, stderr); }

TEST(VMDeathTest, OverflowOutsideCaptureEndsTheProcessWithFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Everything is set up inside the statement because the child process runs it. Should the
  // machine return after the overflow, exit(0) ends the child with success and the test fails.
  EXPECT_EXIT(
      {
        CScriptedDialogProvider unattended;
        Host_SetDialogProvider(&unattended);
        Console_SetCapture(ToStderr);
        VMAsm script;
        script.Call(100000, 0).Ret(VT_VARIABLE);
        g_scripts[0] = &script;
        VM_SetScriptResolver(ResolveScript);
        VM_SetStackLimit(2 * VM_STACK_STEP);
        VMAsm a;
        a.Call(100000, 0);
        ScriptValue r{};
        VM_Exec_Run(a.View("runaway"), nullptr, nullptr, &r);
        std::exit(0);
      },
      ExitedWithFailure, "Stack overflow");
}

}  // namespace

namespace {

const char* TestAssetString(uint32_t index) {
  static const char* table[] = {"zero", "one"};
  // Answers null past the end, which is how a missing entry is reported to the machine.
  return index < 2 ? table[index] : nullptr;
}

// Bytecode from the asset file carries no table of its own: push.s reads the
// file's string table, and a missing entry pushes a null string.
TEST_F(VMTest, AssetBytecodeReadsTheFileStringTable) {
  VM_SetAssetStrings(TestAssetString);
  struct Case {
    int32_t index;
    const char* expected;
  } cases[] = {{1, "one"}, {0, "zero"}, {7, ""}};
  for (const Case& c : cases) {
    VMAsm a;
    a.PushStringIndex(c.index).Conv(VT_STRING, VT_VARIABLE);
    // Works on a copy of the view so that codeIndex can be changed without touching the
    // assembler's own.
    VMCodeView view = *a.View();
    view.codeIndex = 0;
    Value_Free(&result_);
    Value_SetUndefined(&result_);
    ASSERT_TRUE(VM_Exec_Run(&view, nullptr, nullptr, &result_)) << c.index;
    ASSERT_EQ(result_.Kind(), uint32_t(VALUE_STRING)) << c.index;
    // The string value may hold a null pointer, which is compared as empty text.
    EXPECT_STREQ(result_.str ? result_.str : "", c.expected) << c.index;
  }
  // SetUp does not reset this hook, so it is cleared before other tests run.
  VM_SetAssetStrings(nullptr);
}

}  // namespace

namespace {

// The compiled game calls built-ins by id: an id out of range, or one whose
// module has not filled in its routine, is reported instead of called.
TEST_F(VMTest, CompiledCallsToMissingBuiltinsAreReported) {
  Function_Add("held_for_later", nullptr, 0);
  ScriptValue result{};
  // One id below the range, one whose routine is null, and one just past the end.
  for (int32_t id : {-1, 0, g_BuiltinFunctionCount}) {
    Error_ResetState();
    // The caller gets its own result back, set to a real 0, so compiled code can go on using it
    // after a failed call.
    EXPECT_EQ(Builtin_CallByIndex(id, nullptr, nullptr, &result, 0, nullptr), &result);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.real, 0.0);
  }
  Error_ResetState();
}

}  // namespace

namespace {
// CountingPump counts first and compares afterwards: with a limit of 3 the first two calls answer
// true and the third answers false.
int g_pumps = 0, g_pumpsBeforeQuit = 0;
// Answers "go on" until the given number of calls, then "the game is closing".
bool CountingPump() { return ++g_pumps < g_pumpsBeforeQuit; }
}  // namespace

// A long loop pumps the window's messages every 4,096 branches; a pump that
// says the game is closing stops the run, inside a script too, and leaves the
// caller's arguments and the locals pool as they were.
TEST_F(VMCallTest, MessagePumpKeepsALongLoopAnsweringAndStopsItOnQuit) {
  Code_Services().MessagePump = CountingPump;
  VMAsm forever;
  int32_t top = forever.Here();
  // Nothing has been emitted since top, so the distance is 0 and the branch jumps to itself for
  // ever.
  forever.Branch(OP_B, (top - forever.Here()) / 4);
  g_scripts[0] = &forever;
  Value_SetReal(&g_ScriptArguments[0], 8);
  VM_ArgumentCount = 1;
  g_pumps = 0;
  g_pumpsBeforeQuit = 3;
  VMAsm a;
  // The 7 would become the result if the caller went on after the script was stopped.
  a.PushD(1).Conv(VT_DOUBLE, VT_VARIABLE).Call(100000, 1).Popz(VT_VARIABLE).PushD(7);
  EXPECT_FALSE(Run(a));
  EXPECT_EQ(g_pumps, 3);
  EXPECT_EQ(result_.Kind(), uint32_t(VALUE_UNDEFINED)) << "the stopped run gives no result";
  EXPECT_EQ(g_ScriptArguments[0].real, 8);
  EXPECT_EQ(VM_ArgumentCount, 1);
  EXPECT_EQ(VM_LocalsPoolDepth(), 0);

  // While the game goes on, a loop of 20,000 turns runs to its end, pumping on the way.
  g_pumps = 0;
  g_pumpsBeforeQuit = 1000;
  VMAsm loop;
  uint32_t ri = VM_MakeVarRef(VAR_I, true, false, true);
  loop.PushD(0).PopV(ri, VT_DOUBLE, VM_SCOPE_LOCAL);
  int32_t head = loop.Here();
  loop.PushV(ri, VM_SCOPE_LOCAL).PushD(20000).Two(OP_SLT, VT_DOUBLE, VT_VARIABLE);
  int32_t exit = loop.BranchFwd(OP_BF);
  loop.PushV(ri, VM_SCOPE_LOCAL).PushD(1).Two(OP_ADD, VT_DOUBLE, VT_VARIABLE).PopV(ri, VT_VARIABLE, VM_SCOPE_LOCAL);
  loop.Branch(OP_B, (head - loop.Here()) / 4);
  loop.Patch(exit);
  loop.PushV(ri, VM_SCOPE_LOCAL);
  ASSERT_TRUE(Run(loop)) << Error();
  EXPECT_EQ(result_.real, 20000);
  // A turn takes two branches, the test and the jump back. With the final test that makes 40,001,
  // which holds 4,096 nine times.
  EXPECT_GE(g_pumps, 9);
}

// The machine's remainder of reals gives fmod's bits for every pair: whole and
// not, signs, zeros, both sides of 2^31 and 2^53, infinities and NaN.
TEST(VMRealMod, GivesFmodBitForBit) {
  const double inf = HUGE_VAL, nan = std::nan("");
  const double values[] = {0.0, -0.0, 1, -1, 2, -2, 3, -3, 7, -7, 6.5, -6.5, 0.25, 1e-300, 2147483647.0,
                           -2147483647.0, 2147483648.0, -2147483648.0, 4294967296.0, 9007199254740991.0,
                           -9007199254740991.0, 9007199254740992.0, 1e300, -1e300, inf, -inf, nan};
  for (double a : values) {
    for (double b : values) {
      const double want = std::fmod(a, b), got = Operator_RealMod(a, b);
      uint64_t wantBits, gotBits;
      // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal.
      std::memcpy(&wantBits, &want, 8);
      std::memcpy(&gotBits, &got, 8);
      // A NaN has many bit patterns, so here it is enough that both sides are NaN.
      if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << a << " mod " << b;
      else EXPECT_EQ(gotBits, wantBits) << a << " mod " << b;
      // By a whole divisor given as an integer.
      if (b != 0 && std::fabs(b) < 2147483648.0 && double(int32_t(b)) == b) {
        // The condition checks the range before it converts b, since converting a double that does
        // not fit int32_t is undefined. NaN and the infinities fail the range check, and so does
        // -2147483648 because the bound is strict.
        const double byWhole = Operator_RealModByWhole(a, int32_t(b));
        std::memcpy(&gotBits, &byWhole, 8);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(byWhole)) << a << " mod " << b;
        else EXPECT_EQ(gotBits, wantBits) << a << " mod whole " << b;
      }
    }
  }
}
