// The compiler's first pass: cuts source text into tokens. Keywords are
// recognised here; names are left to the resolver.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Syntax.h"

struct SToken {
  int32_t kind;
  char* text;  // owned; null for tokens without text
  int32_t position;
};

// Always ends with one end token once the lexer has run.
struct STokenList {
  int32_t count;
  int32_t capacity;
  SToken* tokens;
};

// Empties the list and reads every token of the source. False after
// recording "Unexpected symbol." at the offending byte; the tokens read so
// far stay in the list for the caller to release.
bool Compile_Lex(const SCodeSource& code, STokenList* list);
void TokenList_Free(STokenList* list);
// Frees the lexer's work buffer (end of game).
void Code_Lexer_End();
