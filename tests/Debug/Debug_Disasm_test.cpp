/*
 * Compares the disassembler's text with exact expected lines, using bytecode built with VMAsm.
 * Line captures the output for one instruction and can also give the offset of the next. Call
 * names come from the global function table, so a test fills it first and the fixture empties it
 * afterwards.
 */
#include "Files/Debug/Debug_Disasm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Base/Console.h"
#include "support/CaptureConsole.h"
#include "support/LeakCheck.h"
#include "support/VMAssembler.h"

namespace {

void Nothing(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

class DisasmTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Function_FreeTable();
    LeakCheckedTest::TearDown();
  }
  std::string Line(VMAsm& a, int32_t offset, int32_t* next = nullptr) {
    CaptureConsole c;
    int32_t n = VM_DisassembleInstruction(a.View(), offset, &c);
    if (next) *next = n;
    return c.text;
  }
};

TEST_F(DisasmTest, LinesByInstructionShape) {
  // Ids follow the order of adding: the eleven fillers take 0 to 10, which puts the two named
  // functions at 11 and 12.
  for (int k = 0; k < 11; ++k) Function_Add(k == 10 ? "" : "filler", Nothing, 0);
  Function_Add("show_message", Nothing, 1);  // id 11
  Function_Add("abs", Nothing, 1);           // id 12
  VMAsm a;
  for (int k = 0; k < 4; ++k) a.Word(0);     // 0x00..0x0F
  a.Word(VM_BREAKPOINT_WORD);                 // 0x10
  a.PushD(1.5);                               // 0x14
  a.Branch(OP_BT, 0xFFFFFE);                  // 0x20
  a.Call(12, 1);                              // 0x24
  a.Call(100003, 0);                          // 0x2C
  a.Two(OP_ADD, VT_INT, VT_DOUBLE);           // 0x34
  a.PushS("hi");                              // 0x38
  a.PushE(-3);                                // 0x40
  a.Dup(VT_VARIABLE, 0);                      // 0x44
  int32_t next = 0;
  EXPECT_EQ(Line(a, 0x10, &next), "00000010 : 0000ffff                 break     0\n");
  EXPECT_EQ(next, 0x14);
  EXPECT_EQ(Line(a, 0x14, &next),
            "00000014 : 000000c0000000000000f83f push.d    1.500000\n");
  // One instruction word and an 8-byte double: 0x14 + 12 = 0x20.
  EXPECT_EQ(next, 0x20);
  // The 24-bit operand 0xFFFFFE is -2, counted in words from the branch itself: 0x20 - 8 = 0x18.
  // The hex column shows bytes in memory order, low byte first.
  EXPECT_EQ(Line(a, 0x20), "00000020 : feffffb8                 bt        0x00000018\n");
  EXPECT_EQ(Line(a, 0x24), "00000024 : 010002da0c000000         call.i    abs\n");
  // No function has this id, so the number is printed in place of a name.
  EXPECT_EQ(Line(a, 0x2C), "0000002c : 000002daa3860100         call.i    100003\n");
  EXPECT_EQ(Line(a, 0x34), "00000034 : 00000208                 add.i.d   \n");
  EXPECT_EQ(Line(a, 0x38), "00000038 : 000006c000000000         push.s    \"hi\"\n");
  EXPECT_EQ(Line(a, 0x40), "00000040 : fdff0fc0                 push.e    -3\n");
  EXPECT_EQ(Line(a, 0x44), "00000044 : 00000582                 dup.v     \n");
}

TEST_F(DisasmTest, WholeCodeAndTruncatedOperand) {
  VMAsm a;
  // The integer push takes 8 bytes and the conversion 4, so the bare push word lands at 0x0c and
  // the code ends right after it.
  a.PushI(1).Conv(VT_INT, VT_VARIABLE).Word(Instr_MakeWithOperand(OP_PUSH, VT_DOUBLE, 0, 0));
  CaptureConsole c;
  VM_Disassemble(a.View(), &c);
  // Three lines; the last push has no room for its operand and prints none.
  EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n'), 3);
  EXPECT_NE(c.text.find("conv.i.v"), std::string::npos);
  EXPECT_NE(c.text.find("0000000c : 000000c0                 push.d    \n"), std::string::npos) << c.text;
}

}  // namespace
