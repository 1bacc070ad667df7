/*
 * Compiles short program and expression texts and checks the tree, the constant or the error text
 * that comes out. The fixture first fills the tables of functions, constants and built-in
 * variables, because names in the source are resolved against them while compiling. Each test then
 * builds a CCode from text, compiles it once, looks at its public fields and deletes it. Errors
 * are read back through Error_GetText, whose state is shared and is reset at tear-down.
 */
#include "Files/Code/Code_Compile.h"

#include <string>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lexer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Syntax.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Main.h"
#include "support/LeakCheck.h"

namespace {

bool GetNothing(CInstance*, int32_t, ScriptValue*) { return false; }
bool SetNothing(CInstance*, int32_t, const ScriptValue*) { return false; }

class CompileCodeTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    Compile_Init();
    // Order matters here: abs goes in first, so the call node below is expected to carry id 0. The
    // -1 for max admits a variable number of arguments, which lets max(1, 2, 3) compile.
    Function_Add("abs", nullptr, 1);
    Function_Add("max", nullptr, -1);
    ConstantAddReal("c_red", 255);
    ConstantAddReal("self", -1);
    Variable_BuiltIn_Add("x", GetNothing, SetNothing);
  }
  // The tables are global, so they are emptied before the base class TearDown makes its leak
  // check.
  void TearDown() override {
    Code_Lexer_End();
    Function_FreeTable();
    ConstantFreeAll();
    Variable_BuiltIn_Free();
    Code_Variable_FreeAll();
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(CompileCodeTest, ProgramTextBecomesAResolvedFoldedTree) {
  CCode* code = CCode::FromText("x = abs(-2) + c_red; speed_y = max(1, 2, 3); self.speed_y = 2 * 3", false);
  ASSERT_TRUE(code->Compile("my event 1"));
  EXPECT_STREQ(code->name, "my_event_1");
  ASSERT_TRUE(code->compiled);
  const SSyntaxNode* root = code->syntaxTree;
  ASSERT_EQ(root->kind, NODE_BLOCK);
  ASSERT_EQ(root->childCount, 3);
  const SSyntaxNode& first = root->children[0];
  EXPECT_EQ(first.kind, NODE_ASSIGN);
  EXPECT_EQ(first.children[0].kind, NODE_SIMPLE_VARIABLE);
  EXPECT_EQ(first.children[0].id, 0);  // the built-in x
  EXPECT_EQ(first.children[0].scope, SCOPE_GLOBAL_OR_SELF);
  const SSyntaxNode& sum = first.children[1];
  ASSERT_EQ(sum.kind, NODE_BINARY);
  EXPECT_EQ(sum.children[0].kind, NODE_CALL);
  EXPECT_EQ(sum.children[0].id, 0);
  EXPECT_EQ(sum.children[0].children[0].kind, NODE_CONSTANT);  // -2 folded
  EXPECT_EQ(sum.children[0].children[0].value.real, -2.0);
  EXPECT_EQ(sum.children[1].value.real, 255.0);  // the named constant
  const SSyntaxNode& second = root->children[1];
  // Ids of user variables start at 100000, which keeps them apart from built-in ones such as x
  // with id 0. The later self.speed_y finds the same id and differs only in scope.
  EXPECT_EQ(second.children[0].id, 100000);  // a new user variable
  EXPECT_EQ(second.children[1].childCount, 3);
  const SSyntaxNode& third = root->children[2];
  EXPECT_EQ(third.children[0].id, 100000);
  EXPECT_EQ(third.children[0].scope, SCOPE_SELF);
  EXPECT_EQ(third.children[1].value.real, 6.0);
  EXPECT_EQ(Code_Variable_Find("speed_y"), 100000);
  // A CCode compiles only once; the second call fails and reports at the start of the text.
  EXPECT_FALSE(code->Compile("again"));
  EXPECT_STREQ(Error_GetText(),
               "Error in code at line 1:\n   x = abs(-2) + c_red; speed_y = max(1, 2, 3); self.speed_y = 2 * 3\n\n"
               "at position 1: Internal Error: Recompiling compiled code.");
  delete code;
}

TEST_F(CompileCodeTest, ExpressionOfConstantsBecomesAConstantCode) {
  CCode* code = CCode::FromText("c_red div 2 + 'a' * 0", true);
  EXPECT_FALSE(code->Compile("e"));
  // Positions in the message count from 1, so 21 is the 0 to the right of the *.
  EXPECT_STREQ(Error_GetText(), "Error in expression: c_red div 2 + 'a' * 0\n position 21: Wrong type of arguments to *.");
  delete code;
  code = CCode::FromText("c_red div 2 + 1", true);
  ASSERT_TRUE(code->Compile("e"));
  EXPECT_EQ(code->kind, CODE_CONSTANT);
  // 255 div 2 drops the fraction and gives 127, and adding 1 gives 128.
  EXPECT_EQ(code->constant.real, 128.0);
  delete code;
}

TEST_F(CompileCodeTest, UnknownCallsFailEvenWhenAVariableHasTheName) {
  // The assignment makes y a variable, yet a name followed by parentheses is looked up among
  // functions and scripts only. The failed compile leaves no tree behind.
  CCode* code = CCode::FromText("y = 1\nz = y(2)", false);
  EXPECT_FALSE(code->Compile("s"));
  EXPECT_FALSE(code->compiled);
  EXPECT_EQ(code->syntaxTree, nullptr);
  EXPECT_STREQ(Error_GetText(), "Error in code at line 2:\n   z = y(2)\n\nat position 5: Unknown function or script: y");
  delete code;
}

}  // namespace
