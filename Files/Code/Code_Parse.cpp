/*
 * Turns a list of resolved items into a syntax tree by recursive descent. Each parse function
 * takes the index of its first item and the node to fill, and returns the index where parsing goes
 * on. The list and the nesting depth sit in the shared s_P, so only one parse can run at a time.
 * Statements are told apart by their first item; expressions go down through the binary levels to
 * postfix and primary parts. Errors are not returned but raise a pending flag, which callers test
 * before they use the index or the children.
 */
#include "Files/Code/Code_Parse.h"

#include "Files/Code/Code_Function.h"

#include <cstdio>

namespace {

struct SParser {
  const SCodeSource* code;
  const SResolvedItem* items;
  int32_t count;
  int32_t depth;
};

SParser s_P;

bool Failed() { return g_ErrorPending; }

// Past the list's end everything reads as the end item.
int32_t KindAt(int32_t i) { return (i >= 0 && i < s_P.count) ? s_P.items[i].kind : TOKEN_END; }
int32_t PositionAt(int32_t i) {
  if (i >= 0 && i < s_P.count) return s_P.items[i].position;
  return s_P.count > 0 ? s_P.items[s_P.count - 1].position : 0;
}

void ErrorAt(int32_t i, const char* message) { Compile_Error(*s_P.code, PositionAt(i), message); }

// Guards the native stack against absurdly nested text.
struct SNesting {
  // When false, the caller must return without parsing. The destructor lowers the depth in that
  // case too.
  bool ok;
  explicit SNesting(int32_t i) {
    ok = ++s_P.depth <= PARSE_MAX_NESTING;
    if (!ok) ErrorAt(i, "Code nested too deeply.");
  }
  ~SNesting() { s_P.depth--; }
};

int32_t ParseStatement(int32_t i, SSyntaxNode* node);
int32_t ParseExpression(int32_t i, SSyntaxNode* node);
int32_t ParsePostfix(int32_t i, SSyntaxNode* node);

// Parses one part into a fresh node and appends it to the parent.
int32_t ParseChild(int32_t i, SSyntaxNode* parent, int32_t (*parse)(int32_t, SSyntaxNode*)) {
  SSyntaxNode child;
  SyntaxNode_Init(&child, PositionAt(i));
  i = parse(i, &child);
  // Added even after an error, so that whatever the child already holds hangs on the tree and is
  // not lost.
  SyntaxNode_AddChild(parent, &child);
  return i;
}

int32_t ParseExpressionChild(int32_t i, SSyntaxNode* parent) { return ParseChild(i, parent, ParseExpression); }
int32_t ParseStatementChild(int32_t i, SSyntaxNode* parent) { return ParseChild(i, parent, ParseStatement); }

// Comma-separated expressions up to `close` ("]" or ")"), each appended to
// the node; i is at the opening symbol and ends on the closing one.
int32_t ParseArguments(int32_t i, SSyntaxNode* node, int32_t close, const char* closeText) {
  char expected[32], separator[32];
  snprintf(expected, sizeof expected, "Symbol %s expected.", closeText);
  snprintf(separator, sizeof separator, "Symbol , or %s expected.", closeText);
  i++;
  for (;;) {
    // Tested at the start of each round, so f() has no arguments and a comma may stand right
    // before the closing symbol.
    if (KindAt(i) == close) break;
    if (KindAt(i) == TOKEN_END) {
      ErrorAt(i, expected);
      return i;
    }
    i = ParseExpressionChild(i, node);
    if (Failed()) return i;
    if (KindAt(i) == TOKEN_COMMA) {
      i++;
    } else if (KindAt(i) == TOKEN_END) {
      ErrorAt(i, expected);
      return i;
    } else if (KindAt(i) != close) {
      ErrorAt(i, separator);
      return i;
    }
  }
  return i;
}

// [ expression [, expression] ] after a name; i is at the "[".
int32_t ParseIndices(int32_t i, SSyntaxNode* node) {
  // A variable node already has its instance as child 0, so only children added here are counted:
  // for a[1, 2] that is 3 - 1 = 2.
  const int32_t before = node->childCount;
  i = ParseArguments(i, node, TOKEN_CLOSE_BRACKET, "]");
  if (Failed()) return i;
  i++;
  if (node->childCount - before > 2) ErrorAt(i, "Only 1- and 2-dimensional arrays are supported.");
  return i;
}

// A name item: variable node whose instance expression is `instance`
// (moved in), then optional indices.
int32_t ParseVariable(int32_t i, SSyntaxNode* node, SSyntaxNode* instance) {
  node->kind = NODE_VARIABLE;
  node->id = s_P.items[i].id;
  node->position = PositionAt(i);
  // The instance goes in first, so it is child 0 and the indices follow as children 1 and 2.
  SyntaxNode_AddChild(node, instance);
  i++;
  if (KindAt(i) == TOKEN_OPEN_BRACKET) i = ParseIndices(i, node);
  return i;
}

int32_t ParseCall(int32_t i, SSyntaxNode* node) {
  node->kind = NODE_CALL;
  node->id = s_P.items[i].id;
  node->position = PositionAt(i);
  i++;
  if (KindAt(i) != TOKEN_OPEN) {
    ErrorAt(i, "Symbol ( expected.");
    return i;
  }
  i = ParseArguments(i, node, TOKEN_CLOSE, ")");
  if (Failed()) return i;
  const int32_t wanted = Function_GetArgCount(node->id);
  // A negative wanted count accepts any number of arguments up to CALL_MAX_ARGUMENTS.
  if (node->childCount > CALL_MAX_ARGUMENTS || (wanted >= 0 && wanted != node->childCount)) {
    ErrorAt(i, "Wrong number of arguments to function or script.");
    return i;
  }
  return i + 1;
}

// The nesting guard here covers parentheses, unary operators and call arguments, each of which
// comes back to this function while the outer call is still open.
int32_t ParsePrimary(int32_t i, SSyntaxNode* node) {
  SNesting nesting(i);
  if (!nesting.ok) return i;
  node->position = PositionAt(i);
  switch (KindAt(i)) {
    case TOKEN_CONSTANT:
      node->kind = NODE_CONSTANT;
      Value_Copy(&node->value, &s_P.items[i].value);
      return i + 1;
    case TOKEN_FUNCTION:
      return ParseCall(i, node);
    case TOKEN_VARIABLE: {
      SSyntaxNode instance;
      SyntaxNode_Init(&instance, PositionAt(i));
      instance.kind = NODE_CONSTANT;
      // A bare name gets a constant scope as its instance, so a variable node has the same shape
      // with or without a dot.
      Value_SetReal(&instance.value, SCOPE_GLOBAL_OR_SELF);
      return ParseVariable(i, node, &instance);
    }
    case TOKEN_OPEN:
      i = ParseExpression(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) != TOKEN_CLOSE) {
        ErrorAt(i, "Symbol ) expected.");
        return i;
      }
      return i + 1;
    case TOKEN_NOT:
    case TOKEN_PLUS:
    case TOKEN_MINUS:
    case TOKEN_BIT_NOT: {
      node->kind = NODE_UNARY;
      node->id = KindAt(i);
      // The operand is a postfix part and no more: -a.b negates a.b, while -a * b multiplies the
      // negated a by b.
      return ParseChild(i + 1, node, ParsePostfix);
    }
    default:
      ErrorAt(i, "Unexpected symbol in expression.");
      return i;
  }
}

// For a.b.c the node is first a, then b with a as its child 0, then c with b as its child 0, so
// the last name ends up on top.
int32_t ParsePostfix(int32_t i, SSyntaxNode* node) {
  i = ParsePrimary(i, node);
  int32_t steps = 0;
  while (!Failed() && KindAt(i) == TOKEN_DOT) {
    // Each step nests what came before it as its instance expression.
    steps++;
    // The chain is read in a loop, but the tree still grows one level deeper per dot, so each dot
    // counts as nesting. The steps are given back after the loop.
    if (++s_P.depth > PARSE_MAX_NESTING) {
      ErrorAt(i, "Code nested too deeply.");
      break;
    }
    i++;
    if (KindAt(i) != TOKEN_VARIABLE) {
      ErrorAt(i, "Variable name expected.");
      return i;
    }
    // Everything before the dot becomes the instance expression.
    SSyntaxNode instance = *node;
    SyntaxNode_Init(node, PositionAt(i));
    i = ParseVariable(i, node, &instance);
  }
  s_P.depth -= steps;
  return i;
}

// The binary levels, lowest first; each is left-associative.
bool IsLevelOperator(int32_t level, int32_t kind) {
  // Bitwise operators bind tighter than comparisons, so a & b == c reads as (a & b) == c. And, or
  // and xor share the lowest level, so a || b && c reads as (a || b) && c.
  switch (level) {
    case 0: return kind == TOKEN_AND || kind == TOKEN_OR || kind == TOKEN_XOR;
    case 1:
      // A single = is a comparison here; ParseAssignment takes its own operator before the
      // expression starts.
      return kind == TOKEN_ASSIGN || kind == TOKEN_EQUAL || kind == TOKEN_NOT_EQUAL || kind == TOKEN_LESS ||
             kind == TOKEN_LESS_EQUAL || kind == TOKEN_GREATER || kind == TOKEN_GREATER_EQUAL;
    case 2: return kind == TOKEN_BIT_OR || kind == TOKEN_BIT_AND || kind == TOKEN_BIT_XOR;
    case 3: return kind == TOKEN_SHIFT_LEFT || kind == TOKEN_SHIFT_RIGHT;
    case 4: return kind == TOKEN_PLUS || kind == TOKEN_MINUS;
    case 5: return kind == TOKEN_TIMES || kind == TOKEN_DIVIDE || kind == TOKEN_DIV || kind == TOKEN_MOD;
    default: return false;
  }
}
// Must match the cases of IsLevelOperator: at this level ParseLevel hands over to ParsePostfix.
constexpr int32_t LEVEL_COUNT = 6;

int32_t ParseLevel(int32_t level, int32_t i, SSyntaxNode* node) {
  if (level == LEVEL_COUNT) return ParsePostfix(i, node);
  const int32_t start = PositionAt(i);
  i = ParseLevel(level + 1, i, node);
  // A chain of operators is parsed in this loop, not by recursion, and is
  // not nesting: every pass walks its left spine in a loop too.
  while (!Failed() && IsLevelOperator(level, KindAt(i))) {
    SSyntaxNode left = *node;
    // In 1 - 2 - 3 the finished 1 - 2 becomes the left child of the second minus, giving (1 - 2) -
    // 3 = -4. Each node of the chain keeps the position where the whole chain starts.
    SyntaxNode_Init(node, start);
    node->kind = NODE_BINARY;
    node->id = KindAt(i);
    SyntaxNode_AddChild(node, &left);
    SSyntaxNode right;
    SyntaxNode_Init(&right, PositionAt(i + 1));
    // The right side is parsed one level further in, so it stops at an operator of this level and
    // leaves it to the loop.
    i = ParseLevel(level + 1, i + 1, &right);
    SyntaxNode_AddChild(node, &right);
  }
  return i;
}

int32_t ParseExpression(int32_t i, SSyntaxNode* node) { return ParseLevel(0, i, node); }

// Statements appended to the node up to the block's end, stepped over.
int32_t ParseStatementsToBlockEnd(int32_t i, SSyntaxNode* node) {
  // The loop ends because a statement either uses up an item or raises an error.
  while (!Failed() && KindAt(i) != TOKEN_BLOCK_END) {
    if (KindAt(i) == TOKEN_END) {
      ErrorAt(i, "Symbol  } expected.");
      return i;
    }
    i = ParseStatementChild(i, node);
  }
  return Failed() ? i : i + 1;
}

// begin statements end; i is at the begin item.
int32_t ParseBlock(int32_t i, SSyntaxNode* node) {
  node->kind = NODE_BLOCK;
  node->position = PositionAt(i + 1);
  return ParseStatementsToBlockEnd(i + 1, node);
}

int32_t ParseAssignment(int32_t i, SSyntaxNode* node) {
  node->kind = NODE_ASSIGN;
  // The target is read as a postfix part, since a whole expression would take the = as a
  // comparison: a = b = c stores the result of comparing b with c in a.
  i = ParseChild(i, node, ParsePostfix);
  if (Failed()) return i;
  if (node->children[0].kind != NODE_VARIABLE) {
    ErrorAt(i, "Variable name expected.");
    return i;
  }
  switch (KindAt(i)) {
    case TOKEN_ASSIGN:
    case TOKEN_ADD_ASSIGN:
    case TOKEN_SUB_ASSIGN:
    case TOKEN_MUL_ASSIGN:
    case TOKEN_DIV_ASSIGN:
    case TOKEN_OR_ASSIGN:
    case TOKEN_AND_ASSIGN:
    case TOKEN_XOR_ASSIGN:
      node->id = KindAt(i);
      break;
    default:
      ErrorAt(i, "Assignment operator expected.");
      return i;
  }
  return ParseExpressionChild(i + 1, node);
}

// var and globalvar: names separated by commas or only by blanks.
int32_t ParseDeclaration(int32_t i, SSyntaxNode* node) {
  while (KindAt(i) == TOKEN_VARIABLE) {
    if (s_P.items[i].id < 100000) {
      ErrorAt(i, "Cannot redeclare a builtin variable.");
      return i;
    }
    SSyntaxNode name;
    SyntaxNode_Init(&name, PositionAt(i));
    name.kind = NODE_CONSTANT;
    name.id = s_P.items[i].id;
    SyntaxNode_AddChild(node, &name);
    i++;
    if (KindAt(i) == TOKEN_COMMA) i++;
  }
  return i;
}

int32_t ParseStatementBody(int32_t i, SSyntaxNode* node) {
  const int32_t kind = KindAt(i);
  switch (kind) {
    case TOKEN_FUNCTION:
      return ParseCall(i, node);
    case TOKEN_BEGIN:
      return ParseBlock(i, node);
    case TOKEN_IF:
      i = ParseExpressionChild(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) == TOKEN_THEN) i++;
      i = ParseStatementChild(i, node);
      if (Failed()) return i;
      // The statement before it has already skipped its semicolons, so an else after "x = 1;" is
      // still found. Only with an else does the node get a third child.
      if (KindAt(i) == TOKEN_ELSE) i = ParseStatementChild(i + 1, node);
      return i;
    case TOKEN_WITH:
      // The selector's errors (local, global) point at the statement: its
      // keyword's position is kept in the otherwise unused scope.
      node->scope = PositionAt(i);
      [[fallthrough]];
    case TOKEN_WHILE:
      i = ParseExpressionChild(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) == TOKEN_DO) i++;
      return ParseStatementChild(i, node);
    case TOKEN_DO:
      // The body is child 0 and the condition child 1, the other way round from while.
      i = ParseStatementChild(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) != TOKEN_UNTIL) {
        ErrorAt(i, "Keyword until expected.");
        return i;
      }
      return ParseExpressionChild(i + 1, node);
    case TOKEN_FOR:
      i++;
      if (KindAt(i) != TOKEN_OPEN) {
        ErrorAt(i, "Symbol ( expected.");
        return i;
      }
      // The children are start statement, condition, step statement and body. In for (i = 0; i <
      // 3; i += 1) the start statement takes the first semicolon itself, and the one after the
      // condition is skipped below.
      i = ParseStatementChild(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) == TOKEN_SEMICOLON) i++;
      i = ParseExpressionChild(i, node);
      if (Failed()) return i;
      if (KindAt(i) == TOKEN_SEMICOLON) i++;
      i = ParseStatementChild(i, node);
      if (Failed()) return i;
      if (KindAt(i) != TOKEN_CLOSE) {
        ErrorAt(i, "Symbol ) expected.");
        return i;
      }
      return ParseStatementChild(i + 1, node);
    case TOKEN_REPEAT:
      i = ParseExpressionChild(i + 1, node);
      if (Failed()) return i;
      return ParseStatementChild(i, node);
    case TOKEN_EXIT:
    case TOKEN_BREAK:
    case TOKEN_CONTINUE:
      return i + 1;
    case TOKEN_RETURN:
      return ParseExpressionChild(i + 1, node);
    case TOKEN_SWITCH:
      i = ParseExpressionChild(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) != TOKEN_BEGIN) {
        ErrorAt(i, "Symbol {  expected.");
        return i;
      }
      // Child 0 is the switch value. Case and default labels follow as siblings of the statements
      // after them, in text order, so a label owns no statements.
      return ParseStatementsToBlockEnd(i + 1, node);
    case TOKEN_CASE:
      i = ParseExpressionChild(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) != TOKEN_COLON) {
        ErrorAt(i, "Symbol : expected.");
        return i;
      }
      return i + 1;
    case TOKEN_DEFAULT:
      if (KindAt(i + 1) != TOKEN_COLON) {
        ErrorAt(i + 1, "Symbol : expected.");
        return i + 1;
      }
      return i + 2;
    case TOKEN_VAR:
    case TOKEN_GLOBALVAR:
      return ParseDeclaration(i + 1, node);
    case TOKEN_SEMICOLON:
      node->kind = NODE_EMPTY;
      return i + 1;
    case TOKEN_END:
      ErrorAt(i, "Unexpected end of code reached.");
      return i;
    default:
      return ParseAssignment(i, node);
  }
}

// Lists only tokens whose value serves as a node kind as well, since ParseStatement copies it
// unchanged. Blocks, calls, assignments and empty statements set their own kind.
bool IsKeywordStatement(int32_t kind) {
  switch (kind) {
    case TOKEN_IF: case TOKEN_WHILE: case TOKEN_DO: case TOKEN_FOR: case TOKEN_REPEAT:
    case TOKEN_EXIT: case TOKEN_BREAK: case TOKEN_CONTINUE: case TOKEN_WITH: case TOKEN_RETURN:
    case TOKEN_SWITCH: case TOKEN_CASE: case TOKEN_DEFAULT: case TOKEN_VAR: case TOKEN_GLOBALVAR:
      return true;
    default:
      return false;
  }
}

int32_t ParseStatement(int32_t i, SSyntaxNode* node) {
  SNesting nesting(i);
  if (!nesting.ok) return i;
  const int32_t kind = KindAt(i);
  SyntaxNode_Reset(node, PositionAt(i));
  if (IsKeywordStatement(kind)) {
    // Keyword statements carry the node kind of their keyword and the
    // position of the item after it.
    node->kind = kind;
    node->position = PositionAt(i + 1);
  }
  // Semicolons after a statement are skipped along with it, so the callers that read lists of
  // statements need no test for separators.
  i = ParseStatementBody(i, node);
  while (!Failed() && KindAt(i) == TOKEN_SEMICOLON) i++;
  return i;
}

void Begin(const SCodeSource& code, const SResolvedList* list) {
  // A flag left over from an earlier parse would stop this one at once.
  g_ErrorPending = false;
  s_P.code = &code;
  s_P.items = list->items;
  s_P.count = list->count;
  s_P.depth = 0;
}

}  // namespace

bool Compile_ParseProgram(const SCodeSource& code, const SResolvedList* list, SSyntaxNode* root) {
  Begin(code, list);
  SyntaxNode_Reset(root, PositionAt(0));
  if (KindAt(0) == TOKEN_END) {
    root->kind = NODE_EMPTY_PROGRAM;
    return true;
  }
  if (KindAt(0) == TOKEN_BEGIN) {
    // Code that opens with a block must end with it: { a = 1 } b = 2 fails because items remain
    // after the block.
    const int32_t i = ParseBlock(0, root);
    if (!Failed() && KindAt(i) != TOKEN_END) ErrorAt(i, "Program ends before end of the code.");
    return !Failed();
  }
  // Without an opening block the statements hang on a block node made here, so both forms give the
  // same kind of root.
  root->kind = NODE_BLOCK;
  int32_t i = 0;
  while (!Failed() && KindAt(i) != TOKEN_END) i = ParseStatementChild(i, root);
  return !Failed();
}

bool Compile_ParseExpression(const SCodeSource& code, const SResolvedList* list, SSyntaxNode* root) {
  Begin(code, list);
  SyntaxNode_Reset(root, PositionAt(0));
  if (KindAt(0) == TOKEN_END) {
    // No items give the constant 0, so an empty expression still yields a value.
    root->kind = NODE_CONSTANT;
    Value_SetReal(&root->value, 0.0);
    return true;
  }
  ParseExpression(0, root);
  return !Failed();
}
