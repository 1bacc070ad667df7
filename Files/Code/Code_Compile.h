// Runs the compiler's passes over a code object's text: lexer, resolver,
// parser and constant folder, leaving the syntax tree in the code object.
#pragma once

class CCode;
struct SSyntaxNode;

// False with the first error recorded; the code object is left without a tree.
bool Compile_Code(CCode* code);
// Frees a tree made by Compile_Code.
void Compile_ReleaseTree(SSyntaxNode* root);
// Makes code objects compile through Compile_Code and release trees here.
void Compile_Init();
