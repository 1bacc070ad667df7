// The operator table: every operator of the language against operands of
// every kind a game holds, in every form the bytecode generator types
// differently (a literal folded, a local, an instance variable, a global, an
// array element, a script's result, and the result of another operator),
// against a variable and against a literal. One game per executor runs every
// cell; each cell runs as the create event of an instance of its own, and the
// frame callback keeps errors from ending the game (as the debugger's watch
// evaluation does), so a cell that fails leaves the others to run. The
// virtual machine must answer what the interpreter answers (value and kind),
// or fail where it fails, except where README lists the difference.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

struct SOperand {
  const char* kind;
  const char* form;
  const char* lcl;
};

// Values: a whole real 7 (and 1000000000), a fraction 1.25 (within 1 of true, so a difference
// cut to a whole number shows), true/false values of every source
// (true unless named false), a string, a string of digits, undefined, an array.
const SOperand kOperands[] = {
    {"real", "literal", "7"},
    {"real", "local", "lr"},
    {"real", "instance", "self.ir"},
    {"real", "global", "global.gr"},
    {"real", "element", "ar[1]"},
    {"real", "script", "scr_id(lr)"},
    {"real", "bitwise", "(lr | 0)"},
    {"real", "shift-and", "((lr << 8) >> 8 & 255)"},
    {"real", "times", "(lr * 1)"},
    {"real", "negated", "(-lr)"},
    {"fraction", "literal", "1.25"},
    {"fraction", "local", "lf"},
    {"fraction", "plus", "(lf + 0)"},
    {"comparison", "literal", "(1 < 3)"},
    {"comparison", "local", "lc"},
    {"comparison", "instance", "self.ic"},
    {"comparison", "global", "global.gc"},
    {"comparison", "element", "ac[1]"},
    {"comparison", "script", "scr_id(lr < 9)"},
    {"comparison", "operator", "(lr < 9)"},
    {"comparison false", "operator", "(lr > 9)"},
    {"comparison", "negated", "-(lr < 9)"},
    {"comparison", "complement", "~(lr < 9)"},
    {"&&", "literal", "(1 && 1)"},
    {"&&", "operator", "(lr && lr)"},
    {"||", "operator", "(lz || lr)"},
    {"^^", "operator", "(lr ^^ lz)"},
    {"!", "literal", "(!0)"},
    {"!", "operator", "(!lz)"},
    {"built-in", "call", "is_real(lr)"},
    {"string", "literal", "\"ab\""},
    {"string", "local", "ls"},
    {"string", "element", "as[1]"},
    {"string", "script", "scr_id(ls)"},
    {"digits", "local", "ln"},
    {"undefined", "literal", "undefined"},
    {"undefined", "local", "lu"},
    {"array", "local", "la"},
    {"array", "instance", "self.ia"},
};

// The other side of a binary cell: a variable of each kind, and the literals.
const SOperand kSides[] = {
    {"real", "local", "lr"},          {"fraction", "local", "lf"}, {"comparison", "local", "lc"},
    {"zero", "local", "lz"},          {"string", "local", "ls"},   {"undefined", "local", "lu"},
    {"array", "local", "la"},         {"big", "local", "lb"},      {"real", "literal", "7"},
    {"fraction", "literal", "1.25"},  {"big", "literal", "1000000000"},
    {"string", "literal", "\"ab\""}, {"comparison", "literal", "(1 < 3)"},
};

const char* const kBinary[] = {"+",  "-",  "*",  "/", "div", "mod", "&", "|",  "^",  "<<", ">>",
                               "&&", "||", "^^", "<", "<=",  "==",  "!=", ">=", ">"};
const char* const kUnary[] = {"-", "!", "~", "++", "--"};
const char* const kCompound[] = {"+=", "-=", "*=", "/=", "&=", "|=", "^="};

// Targets of a compound assignment: where it stores, and what it holds first.
const struct {
  const char* kind;
  const char* form;
  const char* init;    // statement giving the target its first value
  const char* target;  // the target as written
} kTargets[] = {
    {"real", "local", "lt = 7;", "lt"},
    {"real", "instance", "self.it = 7;", "self.it"},
    {"real", "global", "global.gt = 7;", "global.gt"},
    {"real", "element", "at[1] = 7;", "at[1]"},
    {"fraction", "local", "lt = 2.5;", "lt"},
    {"string", "local", "lt = \"ab\";", "lt"},
    {"undefined", "local", "lt = undefined;", "lt"},
    {"array", "local", "lt = la;", "lt"},
};

struct SCell {
  std::string op;
  std::string left, right;  // "kind form" of each operand ("" for none)
  std::string code;         // statements leaving the answer in `v`
  bool literals = false;    // folded: both operands are literals
  std::string computed;     // for a folded cell: the same values in variables
};

// The variable holding what a literal gives.
std::string InVariable(const char* lcl) {
  const std::string s = lcl;
  if (s == "7") return "lr";
  if (s == "1000000000") return "lb";
  if (s == "1.25") return "lf";
  if (s == "\"ab\"") return "ls";
  return "lc";  // (1 < 3), (1 && 1), (!0): true
}

bool IsLiteral(const char* form) { return std::strcmp(form, "literal") == 0; }
bool IsString(const char* kind) { return std::strcmp(kind, "string") == 0; }

// Whether the folder takes two literals (a refusal would fail the compile of
// the whole game, on both executors alike): numbers with numbers, strings
// joined or compared, a count times a string.
bool Folds(const char* op, const SOperand& l, const SOperand& r) {
  const bool ls = IsString(l.kind), rs = IsString(r.kind);
  if (!ls && !rs) return true;
  const std::string o = op;
  if (std::strcmp(l.lcl, "1000000000") == 0) return false;  // a string a billion times is too long
  const bool compare = o == "<" || o == "<=" || o == "==" || o == "!=" || o == ">=" || o == ">";
  if (ls && rs) return o == "+" || compare;
  return o == "*" && !ls && rs;
}

std::string Name(const SOperand& o) { return std::string(o.kind) + " " + o.form; }

std::vector<std::vector<SCell>> BuildTable() {
  std::vector<std::vector<SCell>> ops;
  for (const char* op : kUnary) {
    std::vector<SCell> cells;
    for (const SOperand& o : kOperands) {
      if (IsLiteral(o.form) && IsString(o.kind)) continue;  // the folder refuses it
      SCell c;
      c.op = std::string("unary ") + op;
      c.left = Name(o);
      c.code = std::string("v = ") + op + o.lcl + ";";
      c.literals = IsLiteral(o.form) && std::strcmp(o.kind, "undefined") != 0;
      if (c.literals) c.computed = std::string("v = ") + op + InVariable(o.lcl) + ";";
      cells.push_back(c);
    }
    ops.push_back(cells);
  }
  for (const char* op : kBinary) {
    std::vector<SCell> cells;
    std::set<std::string> seen;
    auto add = [&](const SOperand& l, const SOperand& r) {
      const bool literals = IsLiteral(l.form) && IsLiteral(r.form) && std::strcmp(l.kind, "undefined") != 0 &&
                            std::strcmp(r.kind, "undefined") != 0;
      if (literals && !Folds(op, l, r)) return;
      std::string code = std::string("v = ") + l.lcl + " " + op + " " + r.lcl + ";";
      if (!seen.insert(code).second) return;
      SCell c;
      c.op = op;
      c.left = Name(l);
      c.right = Name(r);
      c.code = code;
      c.literals = literals;
      if (literals) c.computed = "v = " + InVariable(l.lcl) + " " + op + " " + InVariable(r.lcl) + ";";
      cells.push_back(c);
    };
    for (const SOperand& l : kOperands)
      for (const SOperand& r : kSides) add(l, r);
    for (const SOperand& l : kSides)
      for (const SOperand& r : kOperands) add(l, r);
    ops.push_back(cells);
  }
  for (const char* op : kCompound) {
    std::vector<SCell> cells;
    for (const auto& t : kTargets)
      for (const SOperand& r : kOperands) {
        SCell c;
        c.op = op;
        c.left = std::string(t.kind) + " " + t.form;
        c.right = Name(r);
        c.code = std::string(t.init) + " " + t.target + " " + op + " " + r.lcl + "; v = " + t.target + ";";
        cells.push_back(c);
      }
    ops.push_back(cells);
  }
  return ops;
}

// The kind and value of v as the game sees them.
const char* const kDescribe =
    "var v; v = argument0;"
    "if (is_string(v)) return \"string:\" + v;"
    "if (is_real(v)) return \"real:\" + string_format(v, 0, 6);"
    "if (is_int64(v)) return \"int64:\" + string(v);"
    "if (is_int32(v)) return \"int32:\" + string(v);"
    "if (is_undefined(v)) return \"undefined\";"
    "if (is_array(v)) return \"array\";"
    "return \"other\";";

// What every cell starts from.
const char* const kPreamble =
    "var lr, lf, lz, lc, ls, ln, lu, la, lb, lt, v;"
    "lr = 7; lb = 1000000000; lf = 1.25; lz = 0; lc = (lr < 9); ls = \"ab\"; ln = \"5\"; lu = undefined; la[0] = 1; la[1] = 5;"
    "ir = 7; ic = (lr < 9); ia = la; ar[1] = 7; ac[1] = (lr < 9); as[1] = \"ab\";"
    "global.gr = 7; global.gc = (lr < 9);";

// One object per operator; its create event runs the cell global.k.
std::string OperatorCode(const std::vector<SCell>& cells) {
  std::string s = kPreamble;
  s += "switch (global.k div 64) {\n";
  for (size_t block = 0; block * 64 < cells.size(); ++block) {
    s += "case " + std::to_string(block) + ": switch (global.k mod 64) {\n";
    for (size_t i = block * 64; i < cells.size() && i < block * 64 + 64; ++i)
      s += "case " + std::to_string(i % 64) + ": " + cells[i].code + " break;\n";
    s += "} break;\n";
  }
  s += "}\nglobal.answer = scr_describe(v); global.done = 1;";
  return s;
}

struct SAnswers {
  std::map<std::string, std::string> byCell;  // "op.k" -> answer, "error" or "crash"
  std::vector<std::string> crashes;
};

// Runs the cells from (op, k) on; the answers it printed, and whether it got
// to the end.
bool RunFrom(const std::vector<std::vector<SCell>>& ops, bool interpreter, size_t op, size_t k, SAnswers* a,
             std::string* last, std::string* describe) {
  SGame g;
  g.scripts.push_back({"scr_id", "return argument0;"});
  g.scripts.push_back({"scr_describe", kDescribe});
  std::vector<int32_t> objects;
  for (size_t o = 0; o < ops.size(); ++o)
    objects.push_back(g.AddObject("obj_op" + std::to_string(o), {Event(kCreate, 0, OperatorCode(ops[o]))}));
  std::string counts;
  for (size_t o = 0; o < ops.size(); ++o)
    counts += " global.count[" + std::to_string(o) + "] = " + std::to_string(ops[o].size()) +
              "; global.object[" + std::to_string(o) + "] = " + std::to_string(objects[o]) + ";";
  // The cells run from the second step on, when the callback has made errors
  // leave only the code that failed.
  const std::string drive =
      "frame += 1; if (frame != 2) exit;"
      "var o, i; for (o = " + std::to_string(op) + "; o < " + std::to_string(ops.size()) + "; o += 1) {"
      "  for (global.k = (o == " + std::to_string(op) + ") * " + std::to_string(k) +
      "; global.k < global.count[o]; global.k += 1) {"
      "    global.done = 0; global.answer = \"\";"
      "    i = instance_create(0, 0, global.object[o]);"
      "    if (global.done) show_debug_message(\"c#\" + string(o) + \".\" + string(global.k) + \"=\" + global.answer);"
      "    else show_debug_message(\"c#\" + string(o) + \".\" + string(global.k) + \"=error\");"
      "    with (i) instance_destroy();"
      "  }"
      "}"
      "show_debug_message(\"table done\");";
  g.Place(g.AddObject("obj_drive", {Event(kCreate, 0, counts + " frame = 0;"), Event(kStep, 0, drive)}), 0, 0);
  SRunOptions opt;
  opt.pixels = false;
  opt.maxFrames = 4;
  opt.timeoutSeconds = 1800;  // a guard against a hang only
  opt.args = {"-noerrors"};
  if (interpreter) opt.args.push_back("-oldexec");
  opt.onFrame = [](CFrame&) {
    g_ErrorCapture = true;
    return true;
  };
  SRunResult r = RunGame(g, opt);
  size_t at = 0;
  while ((at = r.output.find("c#", at)) != std::string::npos) {
    const size_t eq = r.output.find('=', at), end = r.output.find('\n', at);
    if (eq == std::string::npos || end == std::string::npos || eq > end) break;
    *last = r.output.substr(at + 2, eq - at - 2);
    a->byCell[*last] = r.output.substr(eq + 1, end - eq - 1);
    at = end;
  }
  *describe = r.Describe().substr(0, 4000);
  return r.Printed("table done");
}

// Every cell on one executor. A cell that ends the game (a crash) is marked
// "crash" and the game starts again after it, so it hides no other cell.
SAnswers RunTable(const std::vector<std::vector<SCell>>& ops, bool interpreter) {
  SAnswers a;
  size_t op = 0, k = 0;
  int silent = 0;  // runs in a row that printed no cell
  for (int runs = 0; runs < 64; ++runs) {
    std::string last, describe;
    if (RunFrom(ops, interpreter, op, k, &a, &last, &describe)) return a;
    // The cell after the last one that printed ended the game.
    if (!last.empty()) {
      op = std::stoul(last.substr(0, last.find('.')));
      k = std::stoul(last.substr(last.find('.') + 1)) + 1;
    } else if (++silent >= 2) {
      ADD_FAILURE() << "no cell ran\n" << describe;  // the game itself fails
      return a;
    }
    if (!last.empty()) silent = 0;
    if (k >= ops[op].size()) op += 1, k = 0;
    if (op >= ops.size()) return a;
    a.byCell[std::to_string(op) + "." + std::to_string(k)] = "crash";
    a.crashes.push_back(ops[op][k].code + (interpreter ? " on the interpreter" : " on the virtual machine"));
    if (++k >= ops[op].size()) op += 1, k = 0;
    if (op >= ops.size()) return a;
  }
  ADD_FAILURE() << "more than 64 crashes";
  return a;
}

bool Has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The differences README lists, by the cell's operands: the reason, or null.
const char* ListedDifference(const SCell& c) {
  const std::string& op = c.op;
  const bool bitwise = op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>" || op == "unary ~" ||
                       op == "&=" || op == "|=" || op == "^=";
  const bool logical = op == "&&" || op == "||" || op == "^^" || op == "unary !";
  const bool compare = op == "<" || op == "<=" || op == "==" || op == "!=" || op == ">=" || op == ">";
  const bool text = Has(c.left, "string") || Has(c.right, "string") || Has(c.left, "digits") ||
                    Has(c.right, "digits");
  if (text && bitwise) return "a string in a bitwise operator is read as a number on the virtual machine";
  if (text && logical) return "a string as a truth value is true when exactly \"true\" on the virtual machine";
  const bool undef = Has(c.left, "undefined") || Has(c.right, "undefined");
  if (undef && compare) return "undefined in a comparison reads as false on the virtual machine";
  // A true/false value still typed as one (an operator's answer, not stored).
  auto typedBool = [](const std::string& s) {
    return Has(s, "operator") && !Has(s, "real") && !Has(s, "fraction") && !Has(s, "string");
  };
  if (compare && text && (typedBool(c.left) || typedBool(c.right)))
    return "a comparison's answer against a string compares with 1 on the virtual machine";
  return nullptr;
}

TEST(EndToEndVMTypedTable, EveryOperatorOnEveryKindAndFormAgreesAcrossExecutors) {
  const std::vector<std::vector<SCell>> ops = BuildTable();
  SAnswers machine = RunTable(ops, false);
  SAnswers interpreter = RunTable(ops, true);
  std::map<std::string, int> cellsPerOp, listedPerOp, cellsPerKind, listedPerReason;
  std::string wrong;
  int total = 0, listed = 0, bothError = 0, folded = 0;
  for (size_t o = 0; o < ops.size(); ++o) {
    std::map<std::string, size_t> byCode;
    for (size_t k = 0; k < ops[o].size(); ++k) byCode[ops[o][k].code] = k;
    for (size_t k = 0; k < ops[o].size(); ++k) {
      const SCell& c = ops[o][k];
      if (c.computed.empty()) continue;
      // The folder against the interpreter computing the same values.
      auto same = byCode.find(c.computed);
      if (same == byCode.end()) continue;
      ++folded;
      const std::string a = interpreter.byCell[std::to_string(o) + "." + std::to_string(k)];
      const std::string b = interpreter.byCell[std::to_string(o) + "." + std::to_string(same->second)];
      if (a != b) wrong += "folded " + c.code + " gives " + a + ", computed " + c.computed + " gives " + b + "\n";
    }
    for (size_t k = 0; k < ops[o].size(); ++k) {
      const SCell& c = ops[o][k];
      const std::string key = std::to_string(o) + "." + std::to_string(k);
      ++total;
      ++cellsPerOp[c.op];
      // Under each operand's kind (its name's first word, "comparison false" under "comparison").
      const std::string lk = c.left.substr(0, c.left.find(' ')), rk = c.right.substr(0, c.right.find(' '));
      ++cellsPerKind[lk];
      if (!rk.empty() && rk != lk) ++cellsPerKind[rk];
      auto m = machine.byCell.find(key), i = interpreter.byCell.find(key);
      const std::string what = c.code + "  [" + c.op + ": " + c.left + (c.right.empty() ? "" : " / " + c.right) + "]";
      if (m == machine.byCell.end() || i == interpreter.byCell.end()) {
        wrong += "no answer: " + what + "\n";
        continue;
      }
      if (m->second == "crash" || i->second == "crash") {
        wrong += "crash: " + what + "\n";
        continue;
      }
      if (m->second == i->second) {
        if (m->second == "error") ++bothError;
        continue;
      }
      if (const char* why = ListedDifference(c)) {
        ++listed;
        ++listedPerOp[c.op];
        ++listedPerReason[why];
        continue;
      }
      wrong += what + "  machine " + m->second + ", interpreter " + i->second + "\n";
    }
  }
  std::string summary;
  for (const auto& p : cellsPerOp)
    summary += p.first + " " + std::to_string(p.second) + " (listed " + std::to_string(listedPerOp[p.first]) + ")  ";
  summary += "\nby kind: ";
  for (const auto& p : cellsPerKind) summary += p.first + " " + std::to_string(p.second) + "  ";
  summary += "\nlisted: ";
  for (const auto& p : listedPerReason) summary += std::string(p.first) + ": " + std::to_string(p.second) + "; ";
  std::printf("operator table: %d cells, %d errors on both, %d listed differences, %d folded cells checked\n%s\n",
              total, bothError, listed, folded, summary.c_str());
  EXPECT_TRUE(wrong.empty()) << wrong;
}

}  // namespace
