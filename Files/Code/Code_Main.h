// Code objects: one runnable piece of game code, backed by a native routine
// of the compiled game, by bytecode, or by a syntax tree compiled from text;
// and the code list through which the asset file's code entries are addressed.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

struct SCompiledFunction;
struct SSyntaxNode;

// A block of bytecode or line-table words. Blocks that point into the asset
// file or the debug-information file are not owned.
class VMBuffer {
 public:
  VMBuffer(int32_t size, uint8_t* data, bool owned) : size(size), data(data), ownsData(owned) {}
  virtual ~VMBuffer();
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  int32_t size;
  uint8_t* data;
  bool ownsData;
};

enum CodeKind : int32_t { CODE_PROGRAM = 1, CODE_EXPRESSION = 2, CODE_CONSTANT = 3 };

class CCode {
 public:
  static CCode* FromText(const char* text, bool expression);
  static CCode* FromIndex(int32_t index, bool expression);
  virtual ~CCode();
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  const char* GetText() const { return sourceText; }
  // Compiles code made from text, at most once; false with the error text recorded.
  bool Compile(const char* name);
  // Stores a copy of the name with every white-space byte replaced by '_'.
  void SetName(const char* newName);

  CCode* next = nullptr;  // live list of code made from an index
  int32_t kind = CODE_PROGRAM;
  uint8_t compiled = 0;
  const char* sourceText = "";     // borrowed
  SSyntaxNode* syntaxTree = nullptr;
  ScriptValue constant = {};       // kind 3
  VMBuffer* bytecode = nullptr;    // owned object; its data may be borrowed
  VMBuffer* lineTable = nullptr;
  char* vmText = nullptr;          // owned copy, or null
  const char* name = nullptr;      // owned when nameOwned
  int32_t codeIndex = -1;
  const SCompiledFunction* compiledFunction = nullptr;
  uint8_t madeFromText = 0;
  uint8_t nameOwned = 0;

 private:
  CCode() {}
};

// Runs the compiler's phases on the code's text (tree, folding, bytecode);
// false with the error recorded. Set by the compiler when it starts.
typedef bool (*CodeCompiler)(CCode* code);
void Code_SetCompiler(CodeCompiler compile);

// Frees a syntax tree; set by the compiler, which owns the node layout.
typedef void (*SyntaxTreeRelease)(SSyntaxNode* root);
void Code_SetSyntaxTreeRelease(SyntaxTreeRelease release);

// The asset image and its CODE chunk payload (a count and entry offsets from
// the image start); every offset read from them is checked against the image.
void Code_SetAssetData(const uint8_t* image, uint32_t imageSize, const uint8_t* codeChunk,
                       uint32_t codeChunkLength);
int32_t Code_EntryCount();

// Appends a code object made from a code index (or, for games stored as text,
// from a source-text offset) and answers its position; -1 when nothing could
// be added.
int32_t Code_Add(int32_t argument, bool expression);
CCode* Code_GetByIndex(int32_t position);
int32_t Code_ListCount();
CCode* Code_LiveHead();
int32_t Code_LiveCount();
// Teardown: deletes every listed code object and frees the list.
void Code_FreeAll();
