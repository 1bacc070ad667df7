// Calls registered built-ins by name the way the virtual machine does: the
// result cleared to real 0, the arguments freed afterwards. Reports are
// collected from the error state with the error display off.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "support/LeakCheck.h"

struct Arg {
  ScriptValue v;
  Arg(double d) { Value_SetReal(&v, d); }            // NOLINT: tables read better without casts
  Arg(int d) { Value_SetReal(&v, d); }               // NOLINT
  Arg(const char* text) { Value_SetString(&v, text); }  // NOLINT: null makes the null string
  static Arg Raw(uint32_t kind) {
    Arg a(0.0);
    a.v.kind = kind;
    return a;
  }
};

// What a call gave, with its text copied out of the tracked block.
struct Result {
  uint32_t kind = VALUE_REAL;
  double real = 0;
  bool isNull = false;
  std::string text;
};

class BuiltinTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    Function_FreeTable();
    Error_ResetState();
    Error_SetDisplay(false);
  }
  void TearDown() override {
    Function_FreeTable();
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }

  // Calls with values the caller keeps (arrays); the result is the caller's.
  static void CallRaw(const char* name, ScriptValue* result, int32_t argc, ScriptValue* args) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    result->kind = VALUE_REAL;
    result->real = 0;
    g_CurrentBuiltinName = name;
    Function_GetRoutine(id)(result, nullptr, nullptr, argc, args);
    g_CurrentBuiltinName = nullptr;
  }

  static Result Call(const char* name, std::initializer_list<Arg> list = {}) {
    std::vector<ScriptValue> args;
    for (const Arg& a : list) {
      ScriptValue v = {};
      Value_Copy(&v, &a.v);
      args.push_back(v);
    }
    for (const Arg& a : list) Value_Free(const_cast<ScriptValue*>(&a.v));
    ScriptValue out = {};
    CallRaw(name, &out, int32_t(args.size()), args.data());
    for (ScriptValue& v : args) Value_Free(&v);
    Result r;
    r.kind = out.kind;
    if (out.Kind() == VALUE_STRING) {
      r.isNull = out.str == nullptr;
      r.text = out.str ? out.str : "";
    } else {
      r.real = out.real;
    }
    Value_Free(&out);
    return r;
  }

  static double Real(const char* name, std::initializer_list<Arg> list = {}) { return Call(name, list).real; }

  static std::string LastReport() {
    const char* m = Error_GetLastMessage();
    return m ? m : "";
  }
  static bool Reported(const char* text) { return LastReport().find(text) != std::string::npos; }
};

// Death tests: console lines go to stderr, where the death test looks for them.
inline void ConsoleToStderr() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Console_SetCapture([](const char* text) { std::fputs(text, stderr); });
}
inline bool ExitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
