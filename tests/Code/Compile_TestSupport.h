// Helpers for the compiler tests: a hand-made resolver over the lexer's
// tokens (names to fixed ids, no engine tables) and a compact text form of
// syntax trees.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lexer.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/Code_Phase4.h"
#include "Files/Code/Code_Resolve.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace compile_test {

// Variable names: "b_builtin" stands for a built-in (id 3); every other name
// gets 100000 + its order of first use.
class Names {
 public:
  // Names_ and ids_ grow together, so a repeated name gets its first id back. With "a", "b", "a"
  // the results are 100000, 100001 and 100000.
  int32_t Id(const std::string& name) {
    if (name == "b_builtin") return 3;
    // Indexed, so the limit tests' thousands of names stay quick.
    auto found = ids_.find(name);
    if (found != ids_.end()) return found->second;
    names_.push_back(name);
    // The name has already been pushed, so size minus one is its own index, which is what Name()
    // recovers by subtracting 100000.
    const int32_t id = 100000 + static_cast<int32_t>(names_.size() - 1);
    ids_.emplace(name, id);
    return id;
  }
  // The reverse of Id(). An id that was never handed out gives "?" and the number, such as "?7",
  // so a wrong id shows up in the tree text instead of failing.
  std::string Name(int32_t id) const {
    if (id == 3) return "b_builtin";
    // An id below 100000 wraps to a huge index here, which does no harm because the range test on
    // the next line comes before any access.
    size_t i = static_cast<size_t>(id - 100000);
    return (id >= 100000 && i < names_.size()) ? names_[i] : "?" + std::to_string(id);
  }

 private:
  // Entry i belongs to id 100000 + i, so entries must not be removed or reordered.
  std::vector<std::string> names_;
  std::unordered_map<std::string, int32_t> ids_;
};

// Leaves *value untouched when the name is not in the table, so callers may read it only after a
// true result. The comparison is case-sensitive.
inline bool NamedConstant(const std::string& name, double* value) {
  static const struct {
    const char* name;
    double value;
  } table[] = {{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
               {"obj_thing", 4}, {"true", 1}, {"false", 0}};
  for (const auto& c : table) {
    if (name == c.name) {
      *value = c.value;
      return true;
    }
  }
  return false;
}

// Lexes and resolves by hand; false (with the error recorded) when lexing fails
// or a call names an unknown function.
inline bool HandResolve(const SCodeSource& code, Names* names, SResolvedList* out) {
  // Fills one item per token, in token order. When lexing fails, out is not touched at all, so the
  // caller must pass a zeroed list if it means to free it afterwards.
  STokenList tokens{};
  if (!Compile_Lex(code, &tokens)) {
    TokenList_Free(&tokens);
    return false;
  }
  out->count = tokens.count;
  out->items = static_cast<SResolvedItem*>(MEM_ALLOC(sizeof(SResolvedItem) * static_cast<size_t>(tokens.count)));
  bool ok = true;
  for (int32_t i = 0; i < tokens.count; i++) {
    const SToken& t = tokens.tokens[i];
    SResolvedItem& item = out->items[i];
    item.kind = t.kind;
    item.position = t.position;
    // The number and named-constant branches below write only value.real, so the real kind has to
    // be set here first.
    Value_SetReal(&item.value, 0.0);
    if (t.kind == TOKEN_NAME) {
      double c;
      // A name directly before an opening parenthesis counts as a function, and this is tested
      // before the constants: "self(" is looked up as a function, while "self" alone becomes -1.
      // The bounds test covers a name that is the last token.
      if (i + 1 < tokens.count && tokens.tokens[i + 1].kind == TOKEN_OPEN) {
        item.kind = TOKEN_FUNCTION;
        if (!Function_Find(t.text, &item.id)) {
          Compile_Error(code, t.position, (std::string("Unknown function or script: ") + t.text).c_str());
          // Items after this one were never filled in, so the count is cut to the ones that were.
          // A failure at index 2 of 10 tokens leaves a count of 3.
          out->count = i + 1;
          ok = false;
          break;
        }
      } else if (NamedConstant(t.text, &c)) {
        item.kind = TOKEN_CONSTANT;
        item.value.real = c;
      } else {
        item.kind = TOKEN_VARIABLE;
        item.id = names->Id(t.text);
      }
    } else if (t.kind == TOKEN_NUMBER) {
      item.kind = TOKEN_CONSTANT;
      item.value.real = Compile_NumberValue(t.text);
    } else if (t.kind == TOKEN_STRING) {
      item.kind = TOKEN_CONSTANT;
      Value_SetString(&item.value, t.text);
    }
  }
  TokenList_Free(&tokens);
  return ok;
}

// An operator without an entry prints as "op" and its number, so it stays visible in a failed
// comparison.
inline std::string OpText(int32_t op) {
  switch (op) {
    case TOKEN_ASSIGN: return "=";
    case TOKEN_ADD_ASSIGN: return "+=";
    case TOKEN_SUB_ASSIGN: return "-=";
    case TOKEN_MUL_ASSIGN: return "*=";
    case TOKEN_DIV_ASSIGN: return "/=";
    case TOKEN_OR_ASSIGN: return "|=";
    case TOKEN_AND_ASSIGN: return "&=";
    case TOKEN_XOR_ASSIGN: return "^=";
    case TOKEN_AND: return "&&";
    case TOKEN_OR: return "||";
    case TOKEN_NOT: return "!";
    case TOKEN_LESS: return "<";
    case TOKEN_LESS_EQUAL: return "<=";
    case TOKEN_EQUAL: return "==";
    case TOKEN_NOT_EQUAL: return "!=";
    case TOKEN_GREATER_EQUAL: return ">=";
    case TOKEN_GREATER: return ">";
    case TOKEN_PLUS: return "+";
    case TOKEN_MINUS: return "-";
    case TOKEN_TIMES: return "*";
    case TOKEN_DIVIDE: return "/";
    case TOKEN_DIV: return "div";
    case TOKEN_MOD: return "mod";
    case TOKEN_XOR: return "^^";
    case TOKEN_BIT_OR: return "|";
    case TOKEN_BIT_AND: return "&";
    case TOKEN_BIT_XOR: return "^";
    case TOKEN_BIT_NOT: return "~";
    case TOKEN_SHIFT_LEFT: return "<<";
    case TOKEN_SHIFT_RIGHT: return ">>";
    default: return "op" + std::to_string(op);
  }
}

// Serves only the default branch of TreeText, so the kinds handled there by name have no entry
// here. "case#" keeps a case constant apart from the "case" node.
inline std::string KindText(int32_t kind) {
  switch (kind) {
    case NODE_IF: return "if";
    case NODE_WHILE: return "while";
    case NODE_DO: return "do";
    case NODE_FOR: return "for";
    case NODE_REPEAT: return "repeat";
    case NODE_EXIT: return "exit";
    case NODE_BREAK: return "break";
    case NODE_CONTINUE: return "continue";
    case NODE_WITH: return "with";
    case NODE_RETURN: return "return";
    case NODE_SWITCH: return "switch";
    case NODE_CASE: return "case";
    case NODE_DEFAULT: return "default";
    case NODE_CASE_CONSTANT: return "case#";
    case NODE_BLOCK: return "block";
    default: return "kind" + std::to_string(kind);
  }
}

// Constants as %g or 'text'; variables as (var:name instance indices...);
// simple variables as name@scope; operators by their text.
inline std::string TreeText(const SSyntaxNode& n, const Names& names) {
  // Puts a space before each child rather than between them, so a node without children closes
  // cleanly, as in "(exit)". It calls TreeText again for each child, so the depth of recursion
  // follows the depth of the tree.
  auto children = [&](size_t from) {
    std::string s;
    for (int32_t i = static_cast<int32_t>(from); i < n.childCount; i++) s += " " + TreeText(n.children[i], names);
    return s;
  };
  char buf[64];
  switch (n.kind) {
    case NODE_EMPTY_PROGRAM: return "(program)";
    case NODE_EMPTY: return "()";
    case NODE_CONSTANT:
      if (n.value.Kind() == VALUE_STRING) return "'" + std::string(n.value.str ? n.value.str : "") + "'";
      // %g keeps six significant digits, so 0.1234567 prints as 0.123457 and constants that differ
      // only beyond that look the same in the text.
      std::snprintf(buf, sizeof(buf), "%g", n.value.real);
      return buf;
    case NODE_CALL: {
      const char* name = Function_GetName(n.id);
      return "(" + std::string(name ? name : "?") + children(0) + ")";
    }
    case NODE_VARIABLE: return "(var:" + names.Name(n.id) + children(0) + ")";
    case NODE_SIMPLE_VARIABLE: return names.Name(n.id) + "@" + std::to_string(n.scope);
    // Declarations print just the names of their children. "(var a b)" declares two names, while
    // "(var:a ...)" with a colon is a use of a variable.
    case NODE_VAR:
    case NODE_GLOBALVAR: {
      std::string s = n.kind == NODE_VAR ? "(var" : "(globalvar";
      for (int32_t i = 0; i < n.childCount; i++) s += " " + names.Name(n.children[i].id);
      return s + ")";
    }
    case NODE_ASSIGN:
    case NODE_BINARY: return "(" + OpText(n.id) + children(0) + ")";
    // The "u" separates unary from binary operators that share a token: "(u- 1)" against "(- 1
    // 2)".
    case NODE_UNARY: return "(u" + OpText(n.id) + children(0) + ")";
    default: return "(" + KindText(n.kind) + children(0) + ")";
  }
}

// Fixture: frees what the passes keep between compilations and the error
// text before the leak check; registers a few functions for calls.
class CompileTest : public LeakCheckedTest {
 protected:
  // HandResolve looks up each call in this function table, so a test that calls a function which
  // is not in it gets an error text instead of a tree.
  void SetUp() override {
    Function_Add("f0", nullptr, 0);
    Function_Add("f2", nullptr, 2);
    Function_Add("fany", nullptr, -1);
  }
  void TearDown() override {
    Code_Lexer_End();
    Function_FreeTable();
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }

  // Parses (and optionally folds) a text; "ERROR:<message>@<position>" on failure.
  std::string Tree(const char* text, bool program = true, bool fold = false) {
    // The second field goes with the parser chosen below: 1 for Compile_ParseProgram, 2 for
    // Compile_ParseExpression.
    SCodeSource code{text, program ? 1 : 2};
    // Must start zeroed, because a lexing failure leaves it as it is and it is still freed at the
    // end.
    SResolvedList items{};
    SSyntaxNode root;
    SyntaxNode_Init(&root, 0);
    bool ok = HandResolve(code, &names, &items);
    // Each stage runs only if the one before it succeeded, so the error reported is that of the
    // first stage to fail.
    if (ok) ok = program ? Compile_ParseProgram(code, &items, &root) : Compile_ParseExpression(code, &items, &root);
    if (ok && fold) ok = Compile_FoldTree(code, &root);
    // The result is built as a string of its own before the tree and the items are released, since
    // TreeText reads text held by the nodes.
    std::string out = ok ? TreeText(root, names)
                         : "ERROR:" + std::string(Compile_LastErrorMessage()) + "@" +
                               std::to_string(Compile_LastErrorPosition());
    // Both releases run on success and failure alike, which is why root is initialised before
    // anything can fail.
    SyntaxNode_Release(&root);
    ResolvedList_Free(&items);
    return out;
  }

  // Shared by all Tree() calls of one test, so a variable keeps its id from one text to the next.
  Names names;
};

}  // namespace compile_test
