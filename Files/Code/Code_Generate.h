// The bytecode generator: the last compile step while the virtual machine is
// in use. Walks the folded syntax tree once, tracking the type of every value
// the instructions leave on the stack, and lowers the structured statements
// onto branches whose targets are patched when they become known.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Syntax.h"

// A growable block of instruction words; the capacity doubles as it fills.
class VMWriteBuffer : public VMBuffer {
 public:
  explicit VMWriteBuffer(int32_t capacity);
  ~VMWriteBuffer() override {}
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  void Write(uint32_t word);
  int32_t Used() const { return used; }  // bytes
  uint32_t* At(int32_t byteOffset) { return reinterpret_cast<uint32_t*>(data + byteOffset); }

  int32_t capacity;
  int32_t used = 0;
};

constexpr int32_t GEN_TYPE_STACK_SIZE = 1024;
struct SGenLabel;

struct SGenerator {
  SCodeSource source;
  VMWriteBuffer* code;
  VMWriteBuffer* lines;
  uint8_t types[GEN_TYPE_STACK_SIZE];
  int32_t depth;
  int32_t maxDepth;
  bool overflow;  // the type stack ran out: reported as a compile error
  SGenLabel* continueLabel;
  SGenLabel* breakLabel;
  // Values the enclosing statements keep on the stack (switch values, repeat
  // counters, with-environments), innermost last.
  uint8_t* switchTypes;
  int32_t switchCount;
  int32_t switchCapacity;
  int32_t loopSwitchBase;  // switchCount when the innermost loop's body began
  // Where the last long constant's push ends (0: none), so a bitwise
  // operator can take it as the shared rule converts it.
  int32_t longPushEnd;
  // Where the last whole constant of 32 bits or fewer starts and ends, so an
  // operator that takes it as a real can push the real instead.
  int32_t wholePushAt, wholePushEnd;
  int32_t boolIntEnd;  // where the last conversion of an operand from true/false to a number ends
  // Interned string constants, handed to the code object.
  char** strings;
  int32_t stringCount;
  int32_t stringCapacity;
};

void Compile_GenInit(SGenerator* gen, const SCodeSource& source);
// Frees whatever the generator still holds (after Finish: nothing).
void Compile_GenRelease(SGenerator* gen);
// False with a compile error when the type stack overflowed.
bool Compile_GenProgram(SGenerator* gen, const SSyntaxNode* root);
bool Compile_GenExpression(SGenerator* gen, const SSyntaxNode* root);
// Hands the buffers (sized to what was written) and the string table to the code object.
void Compile_GenFinish(SGenerator* gen, CCode* code);
