/*
 * Turns the text of a code object into a syntax tree and, when g_Code_UseVM is set, into bytecode.
 * Each pass runs only if the one before it succeeded: lexing, resolving, parsing, folding, then
 * generation. The token and item lists are freed as soon as folding is done. The new tree passes
 * to the code object only on success; after a failure it is released here.
 */
#include "Files/Code/Code_Compile.h"

#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Generate.h"
#include "Files/Code/Code_Lexer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/Code_Phase4.h"
#include "Files/Code/Code_Resolve.h"
#include "Platform/MemoryManager.h"

void Compile_ReleaseTree(SSyntaxNode* root) {
  if (!root) return;
  SyntaxNode_Release(root);
  MEM_FREE(root);
}

namespace {
// Bytecode for the tree, with a private copy of the text for the machine's messages.
bool Generate(CCode* code, const SCodeSource& source, const SSyntaxNode* root) {
  SGenerator gen;
  Compile_GenInit(&gen, source);
  bool ok = code->kind == CODE_PROGRAM ? Compile_GenProgram(&gen, root) : Compile_GenExpression(&gen, root);
  if (ok) {
    Compile_GenFinish(&gen, code);
    // The copy from an earlier compile goes first, so compiling the same object again does not
    // leak it.
    MemoryManager::Free(code->vmText);
    code->vmText = String_Dup(code->sourceText ? code->sourceText : "");
    // Nothing to run: no buffer at all.
    if (code->bytecode && code->bytecode->size == 0) {
      delete code->bytecode;
      code->bytecode = nullptr;
    }
  }
  Compile_GenRelease(&gen);
  return ok;
}
}  // namespace

bool Compile_Code(CCode* code) {
  const SCodeSource source{code->sourceText, code->kind};
  STokenList tokens{};
  SResolvedList items{};
  SSyntaxNode* root = static_cast<SSyntaxNode*>(MEM_ALLOC(sizeof(SSyntaxNode)));
  SyntaxNode_Init(root, 0);
  bool ok = Compile_Lex(source, &tokens) && Compile_Resolve(source, &tokens, &items);
  if (ok) {
    ok = code->kind == CODE_PROGRAM ? Compile_ParseProgram(source, &items, root)
                                    : Compile_ParseExpression(source, &items, root);
  }
  if (ok) ok = Compile_FoldTree(source, root);
  ResolvedList_Free(&items);
  TokenList_Free(&tokens);
  if (ok && g_Code_UseVM && code->kind != CODE_CONSTANT) ok = Generate(code, source, root);
  if (!ok) {
    Compile_ReleaseTree(root);
    return false;
  }
  if (code->syntaxTree) Compile_ReleaseTree(code->syntaxTree);
  code->syntaxTree = root;
  // An expression whose root is a constant node after folding also stores the value itself. The
  // kind changes only here, so the passes above still handle it as an expression.
  if (code->kind == CODE_EXPRESSION && root->kind == NODE_CONSTANT) {
    Value_Copy(&code->constant, &root->value);
    code->kind = CODE_CONSTANT;
  }
  return true;
}

STARTUP_CODE void Compile_Init() {
  Code_SetCompiler(Compile_Code);
  Code_SetSyntaxTreeRelease(Compile_ReleaseTree);
}
