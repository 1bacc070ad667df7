// A small world for running script text end to end: compiler, interpreter
// and virtual machine, a room of three instances of one object, and a few
// built-ins. Run() compiles the text and runs it on either executor.
#pragma once
#include <string>

#include "Files/Code/Code_Compile.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Interpret.h"
#include "Files/Code/Code_Lexer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Syntax.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "support/LeakCheck.h"
#include "support/ScriptImage.h"

namespace script_world {

inline int g_Destroyed = 0;

// destroy_me(): marks self deleted and unlinks it from the room, as the engine's destroy would.
inline void DestroyMe(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*) {
  // TearDown reads this flag and skips its own InstanceList_Remove for the instance, so nothing is
  // unlinked from the active list twice.
  self->deleted = true;
  InstanceList_Remove(&Run_CurrentRoom->active, self);
  ++g_Destroyed;
}

inline void Twice(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  Value_SetReal(result, 2 * args[0].real);
}

inline int g_Calls = 0;
// Returns the number of this call, so a script's result shows how often and in what order its
// calls ran: the first gives 1, the second 2. SetUp puts the counter back to 0.
inline void Count(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Value_SetReal(result, ++g_Calls);
}

class ScriptWorldTest : public LeakCheckedTest {
 protected:
  // GoogleTest calls this once, before it builds the first test's fixture, so the id hash is ready
  // when SetUp adds the instances to it.
  static void SetUpTestSuite() { CInstance_Hash_Init(); }

  void SetUp() override {
    g_Code_UseVM = true;  // code gets both its tree and its bytecode
    g_ErrorCapture = true;
    Compile_Init();
    Interpret_Init();
    VM_Init();
    RegisterEngineConstants();
    Runner_RegisterVariables();
    Variable_InitGlobals();
    Function_Add("destroy_me", DestroyMe, 0);
    Function_Add("twice", Twice, 1);
    Function_Add("count", Count, 0);
    Object_InitTable();
    Object_Add();
    room = new CRoom();
    Run_CurrentRoom = room;
    for (int i = 0; i < 3; ++i) {
      // The ids run 100001, 100002, 100003 for inst[0] to inst[2]; each instance must be in both
      // the id hash and the room's active list.
      inst[i] = new CInstance(0, 0, 100001 + i, 0, true);
      CInstance_Hash_Add(inst[i]->id, inst[i]);
      InstanceList_Insert(&room->active, inst[i]);
    }
    g_Destroyed = g_Calls = 0;
  }

  void TearDown() override {
    Script_FreeAll();
    Run_CurrentRoom = nullptr;
    for (auto* i : inst) {
      // The surviving instances leave the room's list while the room still exists; they are freed
      // after it, by Instance_FreeAll.
      if (!i->deleted) InstanceList_Remove(&room->active, i);
    }
    delete room;
    Instance_FreeAll();
    Object_FreeAll();
    Run_FreeQueues();
    Variable_Free();
    VariableList_FreePool();
    Code_Lexer_End();
    Function_FreeTable();
    ConstantFreeAll();
    Code_Variable_FreeAll();
    Arguments_FreeAll();
    Error_ResetState();
    Variable_SetUninitialisedError(false);
    g_Code_UseVM = true;
    g_ErrorCapture = false;
    VM_ClearLastError();
    VM_FreeLocalsPool();
    // The base TearDown comes last, once every table filled by SetUp or by a script has been
    // released.
    LeakCheckedTest::TearDown();
  }

  // The result's text form, or "ERROR:" and the recorded message.
  // vm: run the bytecode, else the tree.
  std::string Run(const char* text, bool expression = false, bool vm = false) {
    CCode* code = CCode::FromText(text, expression);
    std::string out;
    // Compilation happens while g_Code_UseVM is still true, whatever `vm` says; the flag picks the
    // executor only around Code_Execute. A failure here gets its own "COMPILE:" prefix.
    if (!code->Compile("test")) {
      out = std::string("COMPILE:") + Error_GetText();
    } else {
      ScriptValue result;
      Value_SetReal(&result, 0.0);
      g_Code_UseVM = vm;
      // Drops a message left by an earlier run, which the test after execution would otherwise
      // report as this run's error.
      VM_ClearLastError();
      // The script runs with inst[0] as self and inst[1] as other; inst[2] is a bystander.
      bool ok = Code_Execute(inst[0], inst[1], code, &result);
      g_Code_UseVM = true;
      // The recorded message is looked at before `ok`, so a VM error is reported even when
      // Code_Execute returned true.
      if (vm && VM_GetLastError()[0]) {
        out = std::string("ERROR:") + VM_GetLastError();
      } else if (ok) {
        TextBuffer tb;
        Value_ToText(&tb, &result);
        out = tb.start ? tb.start : "";
        TextBuffer_Free(&tb);
      } else {
        out = std::string("ERROR:") + Error_GetText();
      }
      Value_Free(&result);
    }
    delete code;
    return out;
  }

  std::string RunVM(const char* text, bool expression = false) { return Run(text, expression, true); }

  bool HasError(const std::string& out, const char* message) {
    // rfind from position 0 can match only at the start, so a "COMPILE:" result is no match even
    // if it holds the message.
    return out.rfind("ERROR:", 0) == 0 && out.find(message) != std::string::npos;
  }

  CRoom* room = nullptr;
  CInstance* inst[3] = {};
};

}  // namespace script_world
