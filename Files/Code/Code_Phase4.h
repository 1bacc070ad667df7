// The compiler's fourth pass, the constant folder: declared local names become
// locals, variables with a constant instance become simple variables, and
// operators on constants are replaced by their results.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Syntax.h"

// Most var-declared names one code object may hold.
constexpr int32_t FOLD_MAX_LOCALS = 10000;

bool Compile_FoldTree(const SCodeSource& code, SSyntaxNode* root);
