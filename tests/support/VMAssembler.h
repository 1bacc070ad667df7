// A small bytecode assembler for tests: writes instruction words and their
// operands so each instruction family runs before any compiler exists.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Instruction.h"
#include "Files/Code/Code_VM.h"

// Each emitter appends one 4-byte instruction word, plus its operand bytes if it has any, and
// returns the assembler so calls can be chained. Nothing is checked, so a test can also write
// malformed code.
class VMAsm {
 public:
  VMAsm& Word(uint32_t w) {
    Raw(&w, 4);
    return *this;
  }
  // A position in bytes, while branch distances count 4-byte words.
  int32_t Here() const { return int32_t(bytes_.size()); }

  VMAsm& PushD(double v) { return Op(OP_PUSH, VT_DOUBLE, 0, 0).Raw(&v, 8); }
  VMAsm& PushF(float v) { return Op(OP_PUSH, VT_FLOAT, 0, 0).Raw(&v, 4); }
  VMAsm& PushI(int32_t v) { return Op(OP_PUSH, VT_INT, 0, 0).Raw(&v, 4); }
  VMAsm& PushL(int64_t v) { return Op(OP_PUSH, VT_LONG, 0, 0).Raw(&v, 8); }
  VMAsm& PushB(bool v) {
    int32_t i = v ? 1 : 0;
    return Op(OP_PUSH, VT_BOOL, 0, 0).Raw(&i, 4);
  }
  // The value sits in the low 16 bits of the word and no operand follows, so this takes 4 bytes
  // where PushI takes 8.
  VMAsm& PushE(int16_t v) { return Word(Instr_MakeWithOperand(OP_PUSH, VT_IMMEDIATE, 0, uint16_t(v))); }
  // Interns the text in the code's string table.
  VMAsm& PushS(const std::string& text) {
    // The index is the table's size before the text is added. Equal texts are not merged: pushing
    // "a" twice uses indices 0 and 1.
    int32_t index = int32_t(strings_.size());
    strings_.push_back(text);
    return Op(OP_PUSH, VT_STRING, 0, 0).Raw(&index, 4);
  }
  VMAsm& PushStringIndex(int32_t index) { return Op(OP_PUSH, VT_STRING, 0, 0).Raw(&index, 4); }
  VMAsm& PushV(uint32_t ref, int16_t scope = 0) { return Op(OP_PUSH, VT_VARIABLE, 0, uint16_t(scope)).Raw(&ref, 4); }
  // pop.<dest>.<source>: T1 the form (5 or 2), T2 the stored value's type.
  VMAsm& PopV(uint32_t ref, uint32_t valueType, int16_t scope = 0, uint32_t form = VT_VARIABLE) {
    return Op(OP_POP, form, valueType, uint16_t(scope)).Raw(&ref, 4);
  }
  VMAsm& Shuffle(uint32_t type, int8_t e, int8_t move) {
    // The casts through uint8_t stop a negative value from spreading its sign into the higher
    // bits: e = 2 and move = -1 give 0xFF02.
    return Word(Instr_Make(OP_POP, VT_IMMEDIATE, type, uint32_t(uint8_t(e)) | (uint32_t(uint8_t(move)) << 8)));
  }
  VMAsm& Two(uint32_t op, uint32_t right, uint32_t left) { return Word(Instr_Make(op, right, left, 0)); }
  VMAsm& One(uint32_t op, uint32_t type) { return Word(Instr_Make(op, type, 0, 0)); }
  VMAsm& Conv(uint32_t from, uint32_t to) { return Word(Instr_Make(OP_CONV, from, to, 0)); }
  VMAsm& Dup(uint32_t type, uint16_t extra) { return Word(Instr_Make(OP_DUP, type, 0, extra)); }
  VMAsm& Popz(uint32_t type) { return One(OP_POPZ, type); }
  VMAsm& Branch(uint32_t op, int32_t words) { return Word(Instr_MakeBranch(op, words)); }
  // A branch to be pointed later with Patch.
  int32_t BranchFwd(uint32_t op) {
    // Returns the branch's byte offset rather than a pointer, because bytes_ may move as it grows.
    // The distance stays 0 until Patch.
    int32_t at = Here();
    Branch(op, 0);
    return at;
  }
  void Patch(int32_t at) {
    uint32_t w;
    std::memcpy(&w, &bytes_[size_t(at)], 4);
    // Points the branch at the current end, measured from the branch word itself, and keeps the
    // opcode in the top byte. A branch at byte 8 patched when Here() is 24 gets (24 - 8) / 4 = 4
    // words.
    w = (w & 0xFF000000u) | (uint32_t((Here() - at) / 4) & 0xFFFFFFu);
    std::memcpy(&bytes_[size_t(at)], &w, 4);
  }
  VMAsm& Call(int32_t id, uint16_t argc) { return Op(OP_CALL, VT_INT, 0, argc).Raw(&id, 4); }
  VMAsm& Ret(uint32_t type) { return One(OP_RET, type); }
  VMAsm& Exit() { return Word(Instr_Make(OP_EXIT, 0, 0, 0)); }
  VMAsm& PushEnv(int32_t words) { return Branch(OP_PUSHENV, words); }
  VMAsm& PopEnv(int32_t words, bool leave = false) {
    uint32_t w = Instr_MakeBranch(OP_POPENV, words);
    // The leave form overwrites all 24 distance bits, so `words` has no effect when `leave` is
    // true.
    if (leave) w = (w & 0xFF000000u) | (uint32_t(VM_POPENV_LEAVE) << 16);
    return Word(w);
  }

  // The view stays valid while the assembler lives and is not changed.
  const VMCodeView* View(const char* name = "test_code") {
    // The pointers are rebuilt on each call, since adding strings can move the earlier ones. Every
    // call fills and returns the same view_, so a second View changes what the first returned.
    ptrs_.clear();
    for (const std::string& s : strings_) ptrs_.push_back(s.c_str());
    view_ = VMCodeView{};
    view_.name = name;
    view_.bytecode = bytes_.data();
    view_.length = int32_t(bytes_.size());
    view_.strings = ptrs_.empty() ? nullptr : ptrs_.data();
    view_.stringCount = int32_t(ptrs_.size());
    view_.codeIndex = -1;
    return &view_;
  }

 private:
  VMAsm& Op(uint32_t op, uint32_t t1, uint32_t t2, uint32_t low) {
    return Word(Instr_MakeWithOperand(op, t1, t2, low));
  }
  VMAsm& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes_;
  std::vector<std::string> strings_;
  std::vector<const char*> ptrs_;
  VMCodeView view_{};
};
