// What every compiler pass shares: the token kinds (one numbering for the
// lexer, the resolver and the syntax tree) and the syntax-tree node.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

// Token kinds. The resolver adds kinds 5 to 7; the parser reuses the
// numbers as node kinds where a node stands for the token.
enum TokenKind : int32_t {
  TOKEN_END = -2,
  TOKEN_UNEXPECTED = -1,
  TOKEN_NAME = 0,
  TOKEN_NUMBER = 1,
  TOKEN_STRING = 2,
  TOKEN_CONSTANT = 5,  // resolved: a constant value
  TOKEN_FUNCTION = 6,  // resolved: a call, id = function id
  TOKEN_VARIABLE = 7,  // resolved: a variable, id = variable id
  TOKEN_BEGIN = 11,
  TOKEN_BLOCK_END = 12,
  TOKEN_IF = 13,
  TOKEN_THEN = 14,
  TOKEN_ELSE = 15,
  TOKEN_WHILE = 16,
  TOKEN_DO = 17,
  TOKEN_FOR = 18,
  TOKEN_UNTIL = 19,
  TOKEN_REPEAT = 20,
  TOKEN_EXIT = 21,
  TOKEN_BREAK = 22,
  TOKEN_CONTINUE = 23,
  TOKEN_WITH = 24,
  TOKEN_RETURN = 25,
  TOKEN_SWITCH = 26,
  TOKEN_CASE = 27,
  TOKEN_DEFAULT = 28,
  TOKEN_VAR = 29,
  TOKEN_GLOBALVAR = 30,
  TOKEN_ASSIGN = 101,  // "=" and ":="; equality inside expressions
  TOKEN_ADD_ASSIGN = 102,
  TOKEN_SUB_ASSIGN = 103,
  TOKEN_MUL_ASSIGN = 104,
  TOKEN_DIV_ASSIGN = 105,
  TOKEN_OPEN = 106,
  TOKEN_CLOSE = 107,
  TOKEN_SEMICOLON = 108,
  TOKEN_COMMA = 109,
  TOKEN_OPEN_BRACKET = 110,
  TOKEN_CLOSE_BRACKET = 111,
  TOKEN_DOT = 112,
  TOKEN_COLON = 113,
  TOKEN_OR_ASSIGN = 114,
  TOKEN_AND_ASSIGN = 115,
  TOKEN_XOR_ASSIGN = 116,
  TOKEN_AND = 201,
  TOKEN_OR = 202,
  TOKEN_NOT = 203,
  TOKEN_LESS = 204,
  TOKEN_LESS_EQUAL = 205,
  TOKEN_EQUAL = 206,
  TOKEN_NOT_EQUAL = 207,
  TOKEN_GREATER_EQUAL = 208,
  TOKEN_GREATER = 209,
  TOKEN_PLUS = 210,
  TOKEN_MINUS = 211,
  TOKEN_TIMES = 212,
  TOKEN_DIVIDE = 213,
  TOKEN_DIV = 214,
  TOKEN_MOD = 215,
  TOKEN_XOR = 216,
  TOKEN_BIT_OR = 217,
  TOKEN_BIT_AND = 218,
  TOKEN_BIT_XOR = 219,
  TOKEN_BIT_NOT = 220,
  TOKEN_SHIFT_LEFT = 221,
  TOKEN_SHIFT_RIGHT = 222,
};

// Node kinds; statement nodes carry the number of their keyword.
enum SyntaxNodeKind : int32_t {
  NODE_EMPTY_PROGRAM = -2,
  NODE_EMPTY = -1,
  NODE_CONSTANT = 5,
  NODE_CALL = 6,
  NODE_VARIABLE = 7,         // [instance expression, index?, index?]
  NODE_SIMPLE_VARIABLE = 8,  // made by the folder: id and scope, no children
  NODE_IF = 13,
  NODE_WHILE = 16,
  NODE_DO = 17,
  NODE_FOR = 18,
  NODE_REPEAT = 20,
  NODE_EXIT = 21,
  NODE_BREAK = 22,
  NODE_CONTINUE = 23,
  NODE_WITH = 24,
  NODE_RETURN = 25,
  NODE_SWITCH = 26,
  NODE_CASE = 27,
  NODE_DEFAULT = 28,
  NODE_VAR = 29,
  NODE_GLOBALVAR = 30,
  NODE_CASE_CONSTANT = 31,  // made by the folder
  NODE_ASSIGN = 101,
  NODE_BLOCK = 1000,
  NODE_UNARY = 1010,
  NODE_BINARY = 1011,
};

// Instance selectors that code names with constants.
constexpr int32_t SCOPE_SELF = -1;
constexpr int32_t SCOPE_OTHER = -2;
constexpr int32_t SCOPE_ALL = -3;
constexpr int32_t SCOPE_NOONE = -4;
constexpr int32_t SCOPE_GLOBAL = -5;
constexpr int32_t SCOPE_GLOBAL_OR_SELF = -6;  // a plain name: globals when declared global, else self
constexpr int32_t SCOPE_LOCAL = -7;

constexpr int32_t CALL_MAX_ARGUMENTS = 16;

// One node of the tree. Children are held by value in one owned array; a
// node owns its children and its string value.
struct SSyntaxNode {
  int32_t kind;
  int32_t id;     // function id, variable id or operator token
  int32_t scope;  // simple variables only
  ScriptValue value;
  int32_t childCount;
  SSyntaxNode* children;
  int32_t position;  // byte offset into the source text
  int32_t childCapacity;  // elements the children array has room for
};

// What a pass needs of the code it compiles or runs: the source text (for
// error positions) and the code kind (1 program, else expression).
struct SCodeSource {
  const char* text;
  int32_t kind;
};

// An empty node (kind -1, no children, value real 0) at the position.
void SyntaxNode_Init(SSyntaxNode* node, int32_t position);
// Releases the subtree and the value; the node is left as SyntaxNode_Init leaves it.
void SyntaxNode_Reset(SSyntaxNode* node, int32_t position);
void SyntaxNode_Release(SSyntaxNode* node);
// Moves `child` to the end of the node's children; `child` is left empty.
void SyntaxNode_AddChild(SSyntaxNode* node, SSyntaxNode* child);
// Deep copy; dst is overwritten (it must not own anything).
void SyntaxNode_Copy(SSyntaxNode* dst, const SSyntaxNode* src);

// A chain of left-associative binary operators (a + b - c ...) is a left
// spine as deep as the chain is long; the passes walk it in a loop, not by
// recursion. The length: binary nodes from this one down the first children.
int32_t SyntaxNode_ChainLength(const SSyntaxNode* node);
// Those nodes, top first, in a new block (MEM_FREE it); the operand below the
// last is its first child.
SSyntaxNode** SyntaxNode_GatherChain(const SSyntaxNode* node, int32_t* length);

// Records a compile (or tree-interpreter) error through the error report's
// Error_Compile; the first one of a pass wins. The message and the byte
// position of the first error are also kept, for callers that want them raw.
void Compile_Error(const SCodeSource& code, int32_t position, const char* message);
const char* Compile_LastErrorMessage();
int32_t Compile_LastErrorPosition();
