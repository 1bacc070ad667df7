// The tree interpreter's prepared form of a code object: the syntax tree
// copied once into compact nodes whose operands are resolved (locals to
// slots, the argument variables, the kind of call, the operator), so that a
// run dispatches on one small number per node and reads operands in place.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

struct SSyntaxNode;

enum PreparedOp : uint8_t {
  // Expressions
  PX_REAL,            // a real constant
  PX_CONSTANT,        // any other constant (an empty string holds no text)
  PX_LOCAL,           // a local by slot, whole value
  PX_ARGUMENT,        // argument0..15 on self (slot: the argument)
  PX_ARGUMENT_COUNT,  // argument_count on self
  PX_SIMPLE,          // any other variable without an instance expression
  PX_VARIABLE,        // [instance expression, index?, index?]
  PX_CALL_BUILTIN,
  PX_CALL_SCRIPT,
  PX_CALL_EXTENSION,
  PX_UNARY,
  PX_BINARY,
  // A chain of two or more left-associative binary operators, run in a loop:
  // [first operand, link...]; each link an operator on what came before, with
  // [right operand]; id, realOp and position those of the operator's node.
  PX_CHAIN,
  PX_LINK,
  // Statements
  PS_ASSIGN,  // [target, value]
  PS_BLOCK,
  PS_IF,
  PS_WHILE,
  PS_DO,
  PS_FOR,
  PS_REPEAT,
  PS_EXIT,
  PS_RETURN,
  PS_BREAK,
  PS_CONTINUE,
  PS_WITH,
  PS_SWITCH,
  PS_CASE,
  PS_CASE_CONSTANT,
  PS_DEFAULT,
  PS_VAR,
  PS_GLOBALVAR,
  PS_EMPTY_PROGRAM,
  P_OTHER,  // neither a statement nor an expression
};

// Operators the interpreter computes itself on reals.
enum PreparedRealOp : uint8_t {
  PR_NONE,  // left to Operator_Binary
  PR_ADD,
  PR_SUB,
  PR_MUL,
  PR_DIV,
  PR_MOD,
  PR_IDIV,
  PR_EQ,
  PR_NE,
  PR_LT,
  PR_LE,
  PR_GT,
  PR_GE,
  PR_AND,
  PR_OR,
  // unary
  PR_SAME,
  PR_NEGATE,
  PR_NOT,
};

struct SPreparedNode {
  uint8_t op;       // PreparedOp
  uint8_t realOp;   // PreparedRealOp of a binary operator or an operator-assignment
  uint8_t fixed;    // PX_VARIABLE: the instance expression is a real constant (scope holds it)
  // Worked out from reals without side effects when every operand is a real:
  // constants, locals, arguments, elements of local arrays, real operators on them.
  uint8_t pure;
  int32_t count;    // children
  int32_t position; // byte offset into the source text
  int32_t id;       // variable id, function id or operator token
  int32_t scope;    // variables
  int32_t slot;     // local slot or argument number; -1 when none
  SPreparedNode* kids;
  ScriptValue value;  // constants (owned)
};

struct InterpretPrepared {
  const SSyntaxNode* tree;  // what it was made from
  SPreparedNode* nodes;     // nodes[0] is the root; null for no tree
  int32_t nodeCount;
  int32_t* localIds;        // the locals the code names, ascending; slot = position
  int32_t localCount;
};

// Builds the prepared form of a tree (null gives a form without root).
InterpretPrepared* InterpretPrepared_Make(const SSyntaxNode* tree);
// The slot of a local id, or -1 when the code names no such local.
int32_t InterpretPrepared_LocalSlot(const InterpretPrepared* p, int32_t id);
