// The compiler's third pass: recursive descent over the resolved items into
// the syntax tree. Fixes the grammar, the precedence and the syntax errors.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Resolve.h"

// Deepest nesting a code object may have: each statement inside another,
// each parenthesis, call, index, unary operator and "." step counts one
// level (the passes recurse over it). A chain of binary operators is not
// nesting and has no limit.
constexpr int32_t PARSE_MAX_NESTING = 1000;

// The root must be empty (SyntaxNode_Init). True unless an error was recorded;
// on failure the partly built tree stays in the root for the caller to release.
bool Compile_ParseProgram(const SCodeSource& code, const SResolvedList* list, SSyntaxNode* root);
// One expression; items after it are ignored, and no items give real 0.
bool Compile_ParseExpression(const SCodeSource& code, const SResolvedList* list, SSyntaxNode* root);
