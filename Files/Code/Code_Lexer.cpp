/*
 * Cuts source text into a list of tokens, ending with an end token or stopping at the first byte
 * that fits no token. The text is first copied into a padded work buffer, then read one token at a
 * time from a shared position, with blanks and comments skipped before each. Buffer and position
 * are static, so only one text can be read at a time. Token texts are separate copies owned by the
 * list, so they outlive the buffer's next use.
 */
#include "Files/Code/Code_Lexer.h"

#include <cstring>

#include "Platform/MemoryManager.h"

// The work buffer: the source followed by three blanks and a NUL, so that
// looking one or two bytes ahead never leaves it. Reused by every compilation.
static char* s_Buffer;
// Bytes allocated, counting the final NUL.
static int32_t s_BufferCapacity;
static int32_t s_Length;  // text length + 3
// String literals stop here rather than at s_Length, so the padding blanks never end up in an
// unterminated string.
static int32_t s_TextLength;
static int32_t s_Pos;

struct SKeyword {
  const char* word;
  int32_t kind;
};

// Matched with case, so "Begin" is a plain name. Word operators share their kind with the symbols:
// "and" gives the same token as &&, "begin" the same as an opening brace.
static const SKeyword s_Keywords[] = {
    {"begin", TOKEN_BEGIN},       {"end", TOKEN_BLOCK_END},   {"if", TOKEN_IF},
    {"then", TOKEN_THEN},         {"else", TOKEN_ELSE},       {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},             {"for", TOKEN_FOR},         {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},     {"exit", TOKEN_EXIT},       {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},       {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH},     {"case", TOKEN_CASE},       {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},           {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},             {"not", TOKEN_NOT},         {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},           {"xor", TOKEN_XOR},
};

struct SOperator {
  const char* text;
  int32_t kind;
};

// Tried before the single characters; otherwise <= would come out as < followed by =.
static const SOperator s_TwoCharOperators[] = {
    {":=", TOKEN_ASSIGN},       {"+=", TOKEN_ADD_ASSIGN},  {"-=", TOKEN_SUB_ASSIGN},
    {"*=", TOKEN_MUL_ASSIGN},   {"/=", TOKEN_DIV_ASSIGN},  {"|=", TOKEN_OR_ASSIGN},
    {"&=", TOKEN_AND_ASSIGN},   {"^=", TOKEN_XOR_ASSIGN},  {"&&", TOKEN_AND},
    {"||", TOKEN_OR},           {"^^", TOKEN_XOR},         {"<=", TOKEN_LESS_EQUAL},
    {"==", TOKEN_EQUAL},        {"!=", TOKEN_NOT_EQUAL},   {"<>", TOKEN_NOT_EQUAL},
    {">=", TOKEN_GREATER_EQUAL}, {"<<", TOKEN_SHIFT_LEFT}, {">>", TOKEN_SHIFT_RIGHT},
};

static int32_t OneCharOperator(char c) {
  switch (c) {
    case '{': return TOKEN_BEGIN;
    case '}': return TOKEN_BLOCK_END;
    case '=': return TOKEN_ASSIGN;
    case '(': return TOKEN_OPEN;
    case ')': return TOKEN_CLOSE;
    case ';': return TOKEN_SEMICOLON;
    case ',': return TOKEN_COMMA;
    case '[': return TOKEN_OPEN_BRACKET;
    case ']': return TOKEN_CLOSE_BRACKET;
    case '.': return TOKEN_DOT;
    case ':': return TOKEN_COLON;
    case '!': return TOKEN_NOT;
    case '<': return TOKEN_LESS;
    case '>': return TOKEN_GREATER;
    case '+': return TOKEN_PLUS;
    case '-': return TOKEN_MINUS;
    case '*': return TOKEN_TIMES;
    case '/': return TOKEN_DIVIDE;
    case '%': return TOKEN_MOD;
    case '|': return TOKEN_BIT_OR;
    case '&': return TOKEN_BIT_AND;
    case '^': return TOKEN_BIT_XOR;
    case '~': return TOKEN_BIT_NOT;
    default: return TOKEN_UNEXPECTED;
  }
}

static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Copies the bytes from start up to but not including end. An empty range gives an empty text, not
// null, so the literal "" still has a text.
static char* CopyText(int32_t start, int32_t end) {
  char* text = static_cast<char*>(MEM_ALLOC_RAW(end - start + 1));
  std::memcpy(text, s_Buffer + start, static_cast<size_t>(end - start));
  text[end - start] = 0;
  return text;
}

static void LoadBuffer(const char* text) {
  size_t len = std::strlen(text);
  s_TextLength = static_cast<int32_t>(len);
  s_Length = s_TextLength + 3;
  // The buffer only grows. For "x=1" s_Length is 6, and 7 bytes are needed with the NUL.
  if (s_Length + 1 > s_BufferCapacity) {
    s_BufferCapacity = s_Length + 1;
    s_Buffer = static_cast<char*>(MEM_REALLOC(s_Buffer, s_BufferCapacity));
  }
  std::memcpy(s_Buffer, text, len);
  // Four bytes: the three blanks and the literal's own NUL.
  std::memcpy(s_Buffer + len, "   ", 4);
  s_Pos = 0;
}

// Blanks (every byte that is at most 32 as a signed byte, so also every
// non-ASCII byte) and comments.
static void SkipBlanks() {
  // Loops because blanks and comments can follow one another in any order.
  for (;;) {
    while (s_Pos < s_Length && static_cast<signed char>(s_Buffer[s_Pos]) <= 32) s_Pos++;
    if (s_Pos + 1 >= s_Length || s_Buffer[s_Pos] != '/') return;
    if (s_Buffer[s_Pos + 1] == '/') {
      while (s_Pos < s_Length && s_Buffer[s_Pos] != '\r' && s_Buffer[s_Pos] != '\n') s_Pos++;
      // Takes one line-break byte; the second byte of a CR LF pair is skipped as a blank on the
      // next round.
      if (s_Pos < s_Length) s_Pos++;
    } else if (s_Buffer[s_Pos + 1] == '*') {
      s_Pos += 2;
      while (s_Pos < s_Length && !(s_Buffer[s_Pos] == '*' && s_Buffer[s_Pos + 1] == '/')) s_Pos++;
      // An unterminated comment swallows the rest of the text, and the next token is the end
      // token.
      s_Pos = s_Pos < s_Length ? s_Pos + 2 : s_Length;
    } else {
      return;
    }
  }
}

static void ReadToken(SToken* token) {
  SkipBlanks();
  token->text = nullptr;
  token->position = s_Pos;
  if (s_Pos >= s_Length) {
    token->kind = TOKEN_END;
    token->position = s_Length;
    return;
  }
  const int32_t start = s_Pos;
  const char c = s_Buffer[s_Pos];
  if (IsLetter(c)) {
    // Names of any length: the word is copied straight from the work buffer.
    while (IsLetter(s_Buffer[s_Pos]) || IsDigit(s_Buffer[s_Pos])) s_Pos++;
    token->text = CopyText(start, s_Pos);
    token->kind = TOKEN_NAME;
    // The text stays with the token even when it turns out to be a keyword, so it must be released
    // in either case.
    for (const SKeyword& k : s_Keywords) {
      if (std::strcmp(k.word, token->text) == 0) {
        token->kind = k.kind;
        break;
      }
    }
    return;
  }
  if (IsDigit(c) || (c == '.' && IsDigit(s_Buffer[s_Pos + 1]))) {
    bool point = false;
    while (IsDigit(s_Buffer[s_Pos]) || (s_Buffer[s_Pos] == '.' && !point)) {
      // Only one point belongs to a number: 1.2.3 is read as 1.2 and then .3, while "1." keeps its
      // point.
      if (s_Buffer[s_Pos] == '.') point = true;
      s_Pos++;
    }
    token->text = CopyText(start, s_Pos);
    token->kind = TOKEN_NUMBER;
    return;
  }
  if (c == '$') {
    s_Pos++;
    while (IsHexDigit(s_Buffer[s_Pos])) s_Pos++;
    // The dollar sign stays in the text: $1F gives "$1F", with the same kind as a decimal number.
    token->text = CopyText(start, s_Pos);
    token->kind = TOKEN_NUMBER;
    return;
  }
  if (c == '"' || c == '\'') {
    s_Pos++;
    // There are no escapes: the literal runs to the next quote of the same sort, and may hold the
    // other sort and line breaks. Its position is that of the first byte after the opening quote.
    const int32_t from = s_Pos;
    while (s_Pos < s_TextLength && s_Buffer[s_Pos] != c) s_Pos++;
    token->text = CopyText(from, s_Pos);
    token->position = from;
    token->kind = TOKEN_STRING;
    if (s_Pos < s_TextLength) s_Pos++;
    else s_Pos = s_Length;  // unterminated: the string took the rest of the text
    return;
  }
  for (const SOperator& op : s_TwoCharOperators) {
    if (op.text[0] == c && op.text[1] == s_Buffer[s_Pos + 1]) {
      token->kind = op.kind;
      s_Pos += 2;
      return;
    }
  }
  token->kind = OneCharOperator(c);
  // An unexpected byte is not consumed, so reading on would return it again; Compile_Lex stops
  // there.
  if (token->kind != TOKEN_UNEXPECTED) s_Pos++;
}

// The list takes over the token's text. Capacity goes from 0 to 16, then 32, 64 and so on.
static void Append(STokenList* list, const SToken& token) {
  if (list->count >= list->capacity) {
    // Doubling keeps a long text's tokens at one copy each on average.
    list->capacity = list->capacity < 16 ? 16 : list->capacity * 2;
    list->tokens = static_cast<SToken*>(MEM_REALLOC(list->tokens, sizeof(SToken) * static_cast<size_t>(list->capacity)));
  }
  list->tokens[list->count++] = token;
}

void TokenList_Free(STokenList* list) {
  for (int32_t i = 0; i < list->count; i++) {
    if (list->tokens[i].text) MEM_FREE(list->tokens[i].text);
  }
  if (list->tokens) MEM_FREE(list->tokens);
  // Clearing the fields lets the same list be filled or freed again.
  list->tokens = nullptr;
  list->count = 0;
  list->capacity = 0;
}

bool Compile_Lex(const SCodeSource& code, STokenList* list) {
  g_ErrorPending = false;
  // Reads the list's old fields, so a new list must be zeroed before its first use here.
  TokenList_Free(list);
  // Code without text reads as the empty text: just the end token.
  LoadBuffer(code.text ? code.text : "");
  for (;;) {
    SToken token;
    ReadToken(&token);
    // This token is not appended; it carries no text, so nothing is left to release.
    if (token.kind == TOKEN_UNEXPECTED) {
      Compile_Error(code, token.position, "Unexpected symbol.");
      return false;
    }
    Append(list, token);
    if (token.kind == TOKEN_END) return true;
  }
}

STARTUP_CODE void Code_Lexer_End() {
  if (s_Buffer) MEM_FREE(s_Buffer);
  // Pointer and capacity are reset together, so a later LoadBuffer allocates afresh.
  s_Buffer = nullptr;
  s_BufferCapacity = 0;
}
