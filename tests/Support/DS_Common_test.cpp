/*
 * Checks the behaviour that the data structure kinds share: how ids are handed out, which bad ids
 * are reported, how two values compare and how reals become integers. Routines run through Call
 * with a list of script values, and reports about missing structures pile up until
 * TakeMissingReports returns the count and resets it. A test therefore has to take its reports at
 * the point where it wants them counted. The comparison test works on raw ScriptValue objects
 * instead, and changes the precision that DsValue_Compare reads from shared state.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Code/Code_Value.h"
#include "support/DsTest.h"

namespace {

class DsCommonTest : public DsTest {};

// One row per kind. The create routine must work with an empty argument list, because the test
// loop calls it that way.
struct KindRoutines {
  const char* name;
  BuiltinRoutine create, destroy, size;
};

const KindRoutines kKinds[] = {
    {"stack", F_DsStackCreate, F_DsStackDestroy, F_DsStackSize},
    {"queue", F_DsQueueCreate, F_DsQueueDestroy, F_DsQueueSize},
    {"list", F_DsListCreate, F_DsListDestroy, F_DsListSize},
    {"map", F_DsMapCreate, F_DsMapDestroy, F_DsMapSize},
    {"priority", F_DsPriorityCreate, F_DsPriorityDestroy, F_DsPrioritySize},
};

TEST_F(DsCommonTest, LowestFreedIdIsReusedPerKind) {
  for (const KindRoutines& k : kKinds) {
    SCOPED_TRACE(k.name);
    // Each declarator is a full expression, so the three creates run from left to right and the
    // ids 0, 1 and 2 are guaranteed to land in a, b and c.
    Val a = Call(k.create, {}), b = Call(k.create, {}), c = Call(k.create, {});
    EXPECT_EQ(a.Real(), 0);
    EXPECT_EQ(b.Real(), 1);
    EXPECT_EQ(c.Real(), 2);
    Call(k.destroy, {b});
    // Destroying b left a hole at 1, which is filled before the table grows. With 0, 1 and 2 taken
    // again, the next create has to append and gives 3.
    EXPECT_EQ(Call(k.create, {}).Real(), 1);
    EXPECT_EQ(Call(k.create, {}).Real(), 3);
    for (int id = 0; id < 4; ++id) Call(k.destroy, {id});
    EXPECT_EQ(TakeMissingReports(), 0);
  }
}

// A list and a map can both hold id 0, because each kind has its own table. Adding to or
// destroying list 0 must not touch map 0.
TEST_F(DsCommonTest, IdsArePerKind) {
  Val list = Call(F_DsListCreate, {});
  Val map = Call(F_DsMapCreate, {});
  EXPECT_EQ(list.Real(), 0);
  EXPECT_EQ(map.Real(), 0);
  Call(F_DsListAdd, {list, 7});
  EXPECT_EQ(Call(F_DsListSize, {list}).Real(), 1);
  EXPECT_EQ(Call(F_DsMapSize, {map}).Real(), 0);
  Call(F_DsListDestroy, {list});
  EXPECT_EQ(Call(F_DsMapSize, {map}).Real(), 0);
  Call(F_DsMapDestroy, {map});
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsCommonTest, InvalidIdsAreReportedAndLeaveTheResult) {
  Val stack = Call(F_DsStackCreate, {});
  // Outside the table, negative, NaN, a huge real, a string: all reported.
  const Val bad[] = {Val(500), Val(-1), Val(std::nan("")), Val(1e300), Val("0")};
  for (const Val& id : bad) {
    Val r = Call(F_DsStackSize, {id});
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.Real(), 0);
    // Taking the reports resets the count, so each bad id must produce exactly one report of its
    // own.
    EXPECT_EQ(TakeMissingReports(), 1);
  }
  // Ids round halves to even: 0.5 names stack 0.
  EXPECT_EQ(Call(F_DsStackSize, {0.5}).Real(), 0);
  EXPECT_EQ(TakeMissingReports(), 0);
  Call(F_DsStackDestroy, {stack});
  // A destroyed id is invalid until reused; a second stack destroy is reported.
  Call(F_DsStackSize, {stack});
  Call(F_DsStackDestroy, {stack});
  EXPECT_EQ(TakeMissingReports(), 2);
}

// Destroying a list or map twice is silent, unlike a stack, as long as the id lies inside the
// table. Ids that were never inside it, such as 100000 or -1, are still reported.
TEST_F(DsCommonTest, ListAndMapDestroyIgnoreAnEmptiedSlot) {
  Val list = Call(F_DsListCreate, {});
  Val map = Call(F_DsMapCreate, {});
  Call(F_DsListDestroy, {list});
  Call(F_DsListDestroy, {list});
  Call(F_DsMapDestroy, {map});
  Call(F_DsMapDestroy, {map});
  EXPECT_EQ(TakeMissingReports(), 0);
  Call(F_DsListDestroy, {100000});
  Call(F_DsMapDestroy, {-1});
  EXPECT_EQ(TakeMissingReports(), 2);
}

ScriptValue RealValue(double d) {
  ScriptValue v;
  Value_SetReal(&v, d);
  return v;
}

// Builds a value of string kind with no text behind it. All fields are set by hand since the local
// starts uninitialised, and nothing is allocated, so it needs no Value_Free.
ScriptValue NullString() {
  ScriptValue v;
  v.str = nullptr;
  v.flags = 0;
  v.kind = VALUE_STRING;
  return v;
}

TEST_F(DsCommonTest, ComparisonTable) {
  Val a("a"), b("b"), empty1(""), empty2(""), upperA("A");
  ScriptValue nulls = NullString();
  ScriptValue undef;
  Value_SetUndefined(&undef);
  ScriptValue arr;
  Value_SetReal(&arr, 0);
  arr.kind = VALUE_ARRAY;
  arr.arr = Array_Create(&arr);
  // The payload stays the real 1 and only the kind changes, so the cases below show that the kind
  // alone decides whether a value counts as a real.
  ScriptValue marked = RealValue(1);
  marked.kind = VALUE_MARK_LIST;

  // In doubles 0.1 + 0.2 is 0.30000000000000004, so r12 and r3 differ slightly and are equal only
  // through the precision.
  ScriptValue r1 = RealValue(1), r2 = RealValue(2), r3 = RealValue(0.3), r12 = RealValue(0.1 + 0.2);
  // Floats near 1 are about 1.2e-7 apart, so 1.00000001 becomes exactly 1 in single precision,
  // while 1.001 stays distinct.
  ScriptValue rTiny = RealValue(1.00000001), r1001 = RealValue(1.001), r14 = RealValue(1.4);
  ScriptValue nan = RealValue(std::nan("")), huge = RealValue(1e300), inf = RealValue(INFINITY);

  // The expected result 1 means either greater or simply not equal. Pairs without an order, such
  // as a string and an array, give 1 both ways round, so swapping the operands does not always
  // flip the sign.
  struct Case {
    const char* what;
    const ScriptValue* a;
    const ScriptValue* b;
    int expected;
  } cases[] = {
      {"1 < 2", &r1, &r2, -1},
      {"2 > 1", &r2, &r1, 1},
      {"0.1+0.2 == 0.3", &r12, &r3, 0},
      {"1.00000001 == 1 (single precision)", &rTiny, &r1, 0},
      {"1 < 1.001", &r1, &r1001, -1},
      {"NaN is never equal", &nan, &nan, 1},
      {"beyond single range: both infinite, difference NaN", &huge, &inf, 1},
      {"real before string", &r1, a.get(), -1},
      {"string after real", a.get(), &r1, 1},
      {"a < b", a.get(), b.get(), -1},
      {"b > a", b.get(), a.get(), 1},
      {"empty strings equal", empty1.get(), empty2.get(), 0},
      {"case matters", upperA.get(), a.get(), -1},
      {"null string greater than any string", &nulls, a.get(), 1},
      {"string against null string", a.get(), &nulls, 1},
      {"two null strings", &nulls, &nulls, 1},
      {"string greater than array", a.get(), &arr, 1},
      {"array greater than string", &arr, a.get(), 1},
      {"two undefined", &undef, &undef, 1},
      {"real before array", &r1, &arr, -1},
      {"marked real is not a real", &marked, &r1, 1},
      {"real before marked real", &r1, &marked, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DsValue_Compare(c.a, c.b), c.expected) << c.what;

  // Precision is stored as an absolute value.
  Call(F_DsSetPrecision, {-0.5});
  EXPECT_EQ(DsValue_GetPrecision(), 0.5);
  // The difference between 1 and 1.4 is 0.4, below the precision of 0.5, so the two count as
  // equal.
  EXPECT_EQ(DsValue_Compare(&r1, &r14), 0);
  // Precision 0: no two reals are equal, not even a real with itself.
  DsValue_SetPrecision(0);
  // Equality needs a difference strictly below the precision, and 0 is not below 0. Strings ignore
  // the precision, so the two empty ones still match.
  EXPECT_EQ(DsValue_Compare(&r1, &r1), 1);
  EXPECT_EQ(DsValue_Compare(&r12, &r3), 1);
  EXPECT_EQ(DsValue_Compare(empty1.get(), empty2.get()), 0);

  Value_Free(&arr);
}

// Rounding sends halves to the even neighbour (2.5 to 2, but 1.5 to 2 as well), and truncation
// drops the fraction towards zero. NaN and values outside the 32-bit range give INT32_MIN in both,
// which is negative and so can never be a valid id.
TEST_F(DsCommonTest, IdConversions) {
  struct {
    double in;
    int32_t rounded, truncated;
  } cases[] = {
      {0.5, 0, 0},   {1.5, 2, 1},       {2.5, 2, 2},           {1.9, 2, 1},
      {-0.5, 0, 0},  {-1.5, -2, -1},    {2147483647.0, 2147483647, 2147483647},
      {3e9, INT32_MIN, INT32_MIN}, {-3e9, INT32_MIN, INT32_MIN}, {std::nan(""), INT32_MIN, INT32_MIN},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Ds_RoundToInt(c.in), c.rounded) << c.in;
    EXPECT_EQ(Ds_TruncateToInt(c.in), c.truncated) << c.in;
  }
}

}  // namespace
