// Shared fixture for the ds_ container suites: calls built-in routines with
// owned argument values, captures the error report's console text, and grows
// the slot tables once up front (they never shrink, so growing them inside a
// test would read as a leak).
#pragma once
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_DS.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "support/CaptureConsole.h"
#include "support/LeakCheck.h"

// An owned script value.
class Val {
 public:
  Val() { Value_SetReal(&v_, 0); }
  Val(double d) { Value_SetReal(&v_, d); }  // NOLINT: implicit on purpose for argument lists
  Val(int d) { Value_SetReal(&v_, d); }     // NOLINT
  Val(const char* s) { Value_SetString(&v_, s); }  // NOLINT
  static Val Undefined() {
    Val v;
    Value_SetUndefined(&v.v_);
    return v;
  }
  Val(const Val& o) {
    Value_SetReal(&v_, 0);
    Value_Copy(&v_, &o.v_);
  }
  Val& operator=(const Val& o) {
    if (this != &o) {
      Value_Free(&v_);
      Value_Copy(&v_, &o.v_);
    }
    return *this;
  }
  ~Val() { Value_Free(&v_); }

  ScriptValue* get() { return &v_; }
  const ScriptValue* get() const { return &v_; }
  uint32_t Kind() const { return v_.kind; }
  double Real() const { return v_.real; }
  std::string Str() const { return v_.Kind() == VALUE_STRING && v_.str ? v_.str : std::string(); }
  bool IsUndefined() const { return v_.kind == VALUE_UNDEFINED; }

 private:
  ScriptValue v_;
};

// The values as the routine sees them: views of the owned values.
inline std::vector<ScriptValue> RawValues(std::vector<Val>& values) {
  std::vector<ScriptValue> raw;
  for (Val& v : values) raw.push_back(*v.get());
  return raw;
}

// Calls a routine with owned values, as the virtual machine does: the
// arguments stay the caller's; `result` holds what the call left there.
inline void CallRoutineInto(Val* result, BuiltinRoutine fn, std::vector<Val> args, CInstance* self = nullptr,
                            CInstance* other = nullptr) {
  std::vector<ScriptValue> raw = RawValues(args);
  fn(result->get(), self, other, int32_t(raw.size()), raw.data());
}

inline Val CallRoutine(BuiltinRoutine fn, std::vector<Val> args, CInstance* self = nullptr,
                       CInstance* other = nullptr) {
  Val result;
  CallRoutineInto(&result, fn, std::move(args), self, other);
  return result;
}

// The routine registered under the name; a missing name or routine fails the test.
inline BuiltinRoutine RoutineNamed(const char* name) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << name << " is not registered";
    return nullptr;
  }
  BuiltinRoutine fn = Function_GetRoutine(id);
  if (!fn) ADD_FAILURE() << name << " has no routine";
  return fn;
}

// Calls the built-in by its registered name; a missing one gives real 0.
inline Val CallNamed(const char* name, std::vector<Val> args, CInstance* self = nullptr,
                     CInstance* other = nullptr) {
  BuiltinRoutine fn = RoutineNamed(name);
  return fn ? CallRoutine(fn, std::move(args), self, other) : Val();
}

class DsTest : public LeakCheckedTest {
 protected:
  static void SetUpTestSuite() {
    // Grow every slot table past what a test uses, then free the slots again.
    std::vector<double> ids;
    const BuiltinRoutine creates[] = {F_DsStackCreate, F_DsQueueCreate, F_DsListCreate, F_DsMapCreate,
                                      F_DsPriorityCreate};
    const BuiltinRoutine destroys[] = {F_DsStackDestroy, F_DsQueueDestroy, F_DsListDestroy, F_DsMapDestroy,
                                       F_DsPriorityDestroy};
    for (int k = 0; k < 5; ++k) {
      std::vector<Val> made;
      for (int i = 0; i < 64; ++i) made.push_back(CallRaw(creates[k], {}));
      for (Val& id : made) CallRaw(destroys[k], {id});
    }
  }

  // For suites that make grids: grows the grid table as SetUpTestSuite does the others.
  static void GrowGridTable() {
    std::vector<Val> made;
    for (int i = 0; i < 64; ++i) made.push_back(CallRaw(F_DsGridCreate, {1, 1}));
    for (Val& id : made) CallRaw(F_DsGridDestroy, {id});
  }
  // Frees every grid a test left, keeping the slots.
  static void DeleteAllGrids() {
    for (int32_t i = 0; i < g_DsGrids.count; ++i) {
      delete g_DsGrids.slots[i];
      g_DsGrids.Release(i);
    }
  }

  void SetUp() override {
    saved_ = OutputConsole;
    OutputConsole = &console_;
    // Reports go to the console only: no form, no abort that would hide
    // later reports, and a fresh error state per test.
    Error_ResetState();
    Error_SetDisplay(false);
    DsValue_SetPrecision(0.00000001);
  }
  void TearDown() override {
    OutputConsole = saved_;
    DsValue_SetPrecision(0.00000001);
    Error_ResetState();  // the last message is a tracked block
    LeakCheckedTest::TearDown();
  }

  static Val CallRaw(BuiltinRoutine fn, std::initializer_list<Val> args) { return CallRoutine(fn, args); }
  Val Call(BuiltinRoutine fn, std::initializer_list<Val> args) { return CallRaw(fn, args); }

  // Number of missing-structure reports since the last call.
  int TakeMissingReports() { return TakeReports(DS_MSG_NO_STRUCTURE); }
  int TakeReports(const std::string& message) {
    int n = 0;
    for (size_t at = console_.text.find(message); at != std::string::npos;
         at = console_.text.find(message, at + 1))
      ++n;
    console_.text.clear();
    return n;
  }
  std::string& ConsoleText() { return console_.text; }

 private:
  tagIConsole* saved_ = nullptr;
  CaptureConsole console_;
};

// For suites that make grids: the grid table grown up front, and every grid
// a test left freed at its end.
class DsGridsTest : public DsTest {
 protected:
  static void SetUpTestSuite() {
    DsTest::SetUpTestSuite();
    GrowGridTable();
  }
  void TearDown() override {
    DeleteAllGrids();
    DsTest::TearDown();
  }
};
