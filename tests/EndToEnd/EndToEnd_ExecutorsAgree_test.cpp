// Answers that must not depend on the executor: each game runs on the
// virtual machine and on the interpreter (-oldexec), and both must print
// what the rule computed here gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Host/Host_Dialog.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// The text of a real with 20 decimals, as string_format(v, 0, 20) prints it.
std::string Decimals20(double v) {
  char text[128];
  std::snprintf(text, sizeof text, "%.20f", v);
  return text;
}

// A number as LCL text that reads back as the same double.
std::string Literal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

struct SValueRow {
  std::string lcl;  // an expression
  double want;
};

// Prints each row as "v#<i>=<20 decimals>" and checks every row on both executors.
void ExpectValuesOnBothExecutors(const std::vector<SValueRow>& rows) {
  std::string lcl;
  for (size_t i = 0; i < rows.size(); ++i)
    lcl += "show_debug_message(\"v#" + std::to_string(i) + "=\" + string_format(" + rows[i].lcl + ", 0, 20));\n";
  SGame g;
  g.Place(g.AddObject("obj_rows", {Event(kCreate, 0, lcl)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    std::string wrong;
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string want = Decimals20(rows[i].want);
      if (!r.Printed("v#" + std::to_string(i) + "=" + want)) wrong += rows[i].lcl + " should print " + want + "\n";
    }
    EXPECT_TRUE(wrong.empty()) << wrong << r.Describe();
  }
}

// --- The trigonometry rule: the argument taken as a float, the library
// function in double precision, the result rounded to a float and snapped to
// 0 below 0.00001.

const double kPiF = double(float(M_PI));

double Snap(double r) { return std::fabs(r) < double(0.00001f) ? 0.0 : r; }
double F(double v) { return double(float(v)); }
double Radians(double degrees) { return F(F(degrees) * kPiF / 180.0); }
double Degrees(double radians) { return Snap(F(F(radians) * 180.0 / kPiF)); }
// Fractions within 0.0001 of a whole number snap to it.
double SnapLength(double r) {
  float f = float(r), whole = std::trunc(f);
  return double(std::fabs(f - whole) < 0.0001f ? whole : f);
}
double LengthDirX(double len, double dir) { return SnapLength(F(F(std::cos(F(dir * kPiF / 180.0))) * len)); }
double LengthDirY(double len, double dir) { return SnapLength(-F(F(std::sin(F(dir * kPiF / 180.0))) * len)); }

// Arguments where the single-precision library functions give the float next
// to the rule's answer, and plain ones.
TEST(EndToEndExecutorsAgree, TrigonometryRoundsTheDoubleLibraryResultToAFloat) {
  std::vector<SValueRow> rows;
  auto one = [&](const char* name, double (*fn)(double), double x, bool degrees = false) {
    double r = degrees ? Degrees(fn(F(x))) : Snap(F(fn(F(x))));
    rows.push_back({std::string(name) + "(" + Literal(x) + ")", r});
  };
  for (double x : {34.06111145019531, -41.325656890869141, 47.621383666992188, 1.0, 3.141592653589793})
    one("sin", std::sin, x);
  for (double x : {35.789577484130859, -42.730159759521484, 48.067859649658203}) one("cos", std::cos, x);
  for (double x : {23.0103759765625, -18.160076141357422, 46.591346740722656}) one("tan", std::tan, x);
  for (double x : {-2.7724950313568115, 23.266925811767578, -31.439548492431641}) {
    one("arctan", std::atan, x);
    one("darctan", std::atan, x, true);
  }
  for (double x : {-0.4078216552734375, 0.84635442495346069, -0.74783623218536377}) {
    one("arcsin", std::asin, x);
    one("darcsin", std::asin, x, true);
  }
  for (double x : {-0.88941407203674316, 0.12655647099018097, 0.49906677007675171}) {
    one("arccos", std::acos, x);
    one("darccos", std::acos, x, true);
  }
  const double pairs[][2] = {{34.418663024902344, 46.40325927734375}, {-34.277233123779297, -16.852542877197266},
                             {20.337665557861328, 11.737348556518555}};
  for (const auto& p : pairs) {
    std::string args = "(" + Literal(p[0]) + ", " + Literal(p[1]) + ")";
    double r = std::atan2(F(p[0]), F(p[1]));
    rows.push_back({"arctan2" + args, Snap(F(r))});
    rows.push_back({"darctan2" + args, Degrees(r)});
  }
  for (double x : {10.374246597290039, 318.71493530273438, -327.51705932617188})
    rows.push_back({"dsin(" + Literal(x) + ")", Snap(F(std::sin(Radians(x))))});
  for (double x : {-75.583511352539062, -79.990837097167969, -123.57518768310547})
    rows.push_back({"dcos(" + Literal(x) + ")", Snap(F(std::cos(Radians(x))))});
  for (double x : {-213.03981018066406, -158.14820861816406, 35.144371032714844})
    rows.push_back({"dtan(" + Literal(x) + ")", Snap(F(std::tan(Radians(x))))});
  // The direction is not rounded to a float before it becomes radians.
  const double lengthdir[][2] = {{100, 0.3}, {100, 10.374246597290039}, {7.5, -75.583511352539062}, {10, 90}};
  for (const auto& p : lengthdir) {
    std::string args = "(" + Literal(p[0]) + ", " + Literal(p[1]) + ")";
    rows.push_back({"lengthdir_x" + args, LengthDirX(p[0], p[1])});
    rows.push_back({"lengthdir_y" + args, LengthDirY(p[0], p[1])});
  }
  ExpectValuesOnBothExecutors(rows);
}


// --- Variable scopes: each scope number reads and writes alike on both
// executors; `all` (-3) writes every instance, the writer included.
TEST(EndToEndExecutorsAgree, EveryScopeWritesAndReadsAlike) {
  const struct {
    const char* code;
    const char* printed;
  } cases[] = {
      {"all.zz = 5; var s; s = \"\"; with (all) s += string(zz) + \" \";"
       "show_debug_message(\"got \" + s + string(all.zz));",
       "got 5 5 5 5"},
      {"all.x = 7; var s; s = \"\"; with (obj_b) s += string(x) + \" \"; show_debug_message(\"got \" + s + string(x));",
       "got 7 7 7"},
      {"self.zz = 1; show_debug_message(\"got \" + string(self.zz) + string(zz));", "got 11"},
      {"other.zz = 2; show_debug_message(\"got \" + string(other.zz) + string(zz));", "got 22"},
      {"global.zz = 3; show_debug_message(\"got \" + string(global.zz));", "got 3"},
      {"local.zz = 4; show_debug_message(\"got \" + string(local.zz));", "got 4"},
      {"var i; i = instance_find(obj_b, 1); i.zz = 6; show_debug_message(\"got \" + string(i.zz));", "got 6"},
      {"obj_b.zz = 8; show_debug_message(\"got \" + string(obj_b.zz) + string(zz));", "got 80"},
  };
  for (const auto& c : cases) {
    SGame g;
    int32_t b = g.AddObject("obj_b", {Event(kCreate, 0, "zz = 0;")});
    g.Place(b, 0, 0);
    g.Place(b, 10, 0);
    g.Place(g.AddObject("obj_a", {Event(kCreate, 0, c.code)}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 2);
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.Printed(c.printed)) << c.printed << "\n" << r.Describe();
    }
  }
}

// --- Errors each executor reports by its own rule: the virtual machine ends
// the game with its instruction's message, the interpreter reports its own
// message, leaves the rest of that code and the game goes on. A physics variable of an instance without a
// body is a failed read of that variable, never a missing instance.
TEST(EndToEndExecutorsAgree, ErrorsFollowEachExecutorsRule) {
  const struct {
    const char* code;
    const char* machine;      // the fatal message on the virtual machine
    const char* interpreter;  // the reported message on the interpreter
  } cases[] = {
      {"var i; i = instance_find(obj_b, 0); v = i.phy_mass;",
       "Push :: Execution Error - Variable Get 100001.phy_mass(", "Unknown variable phy_mass"},
      {"v = phy_speed_x;", "Push :: Execution Error - Variable Get -6.phy_speed_x(", "Unknown variable phy_speed_x"},
      {"var i; i = instance_find(obj_b, 0); i.phy_speed_x = 3;",
       "Pop :: Execution Error - Variable set failed phy_speed_x - read only variable?",
       "Cannot assign to the variable"},
      {"event_type = 5;", "Pop :: Execution Error - Variable set failed event_type - read only variable?",
       "Cannot assign to the variable"},
      {"all.event_type = 5;", "Pop :: Execution Error - Variable set failed event_type - read only variable?",
       "Cannot assign to the variable"},
      {"a[0] = 1; v = (a == a);", "illegal array use", "Cannot compare arguments."},
      {"noone.zz = 5;", "Pop :: Execution Error - Variable references invalid object (-4).zz",
       "Cannot assign to the variable"},
  };
  for (const auto& c : cases) {
    SGame g;
    g.Place(g.AddObject("obj_b", {Event(kStep, 0, "show_debug_message(\"stepped\");")}), 0, 0);
    g.Place(g.AddObject("obj_a", {Event(kCreate, 0, c.code)}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      // Errors reported, not shown: the form's answer would end the game.
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 2;
      o.args = {"-noerrors"};
      if (interpreter) o.args.push_back("-oldexec");
      SRunResult r = RunGame(g, o);
      const char* want = interpreter ? c.interpreter : c.machine;
      EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.Describe();
      EXPECT_EQ(r.output.find("Unable to find any instance"), std::string::npos) << r.Describe();
      EXPECT_EQ(r.Printed("stepped"), interpreter) << r.Describe();
    }
  }
}

// --- Numbers as text: every place writes a whole number by one rule, so -0
// is "0" and a number past 32 bits has no decimals.

// show_message of a number shows what string() gives for it.
TEST(EndToEndExecutorsAgree, MessagesWriteNumbersAsStringDoes) {
  const char* values[] = {"-0", "3000000000", "-7", "2.5"};
  const char* shown[] = {"0", "3000000000", "-7", "2.50"};
  std::string step = "n += 1;";
  for (int i = 0; i < 4; ++i)
    step += std::string(" if (n == ") + std::to_string(i + 1) + ") { show_message(" + values[i] +
            "); show_debug_message(\"string \" + string(" + values[i] + ")); }";
  SGame g;
  g.Place(g.AddObject("obj_say", {Event(kCreate, 0, "n = 0;"), Event(kStep, 0, step)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 6;
    if (interpreter) o.args.push_back("-oldexec");
    // In the game's process: each frame notes the last message the step before it showed.
    o.onFrame = [](CFrame& f) {
      static CScriptedDialogProvider seen;
      Host_SetDialogProvider(&seen);
      if (f.number >= 1 && f.number <= 4) f.Note(seen.LastText() ? seen.LastText() : "(none)");
      return true;
    };
    SRunResult r = RunGame(g, o);
    ASSERT_EQ(r.notes.size(), 4u) << r.Describe();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.notes[size_t(i)], shown[i]) << "show_message(" << values[i] << ")";
      EXPECT_TRUE(r.Printed(std::string("string ") + shown[i])) << values[i] << "\n" << r.Describe();
    }
  }
}

// The error report lists the running code's variables with the same
// whole-number text (a list the virtual machine's reports carry).
TEST(EndToEndExecutorsAgree, ErrorReportListsWholeNumbersWithoutDecimals) {
  SGame g;
  g.Place(g.AddObject("obj_fail", {Event(kCreate, 0,
                                         "big = 3000000000; low = -5000000000; nz = -0; half = 2.5;"
                                         "a[0] = 1; v = a + 1;")}),
          0, 0);
  {
    SRunResult r = RunOnExecutor(g, false, 2);
    ASSERT_NE(r.output.find("Self Variables"), std::string::npos) << r.Describe();
    for (const char* want : {") = 3000000000", ") = -5000000000", ") = 0", ") = 2.500000"}) {
      EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.Describe();
    }
    EXPECT_EQ(r.output.find("3000000000.0"), std::string::npos) << r.Describe();
  }
}

}  // namespace
