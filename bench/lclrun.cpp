// lclrun: runs script files through the engine's compiler and executor.
//
//   lclrun [-oldexec | -list | -compileonly] [-instances N] main.lcl [other.lcl ...]
//
// Each file becomes a script named after its base name, so scripts can call
// each other and themselves. The built-in functions are those a game has: the
// start-up's own registration makes them. The first script runs (on the virtual
// machine, or on the syntax-tree interpreter with -oldexec); its result goes to
// standard output in the engine's text form, the CPU seconds of the run to
// standard error. Syntax and run-time errors print the engine's message and
// exit with 1. -list prints the first script's bytecode instead of running it;
// -compileonly compiles every script and prints the CPU seconds compiling took.
// -instances N creates N instances of object 1 (the running instance belongs to
// object 0) before the run, for programs that use `with`.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Files/Code/Code_Compile.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Interpret.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Disasm.h"
#include "Files/IO/LoadSave.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Connect.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Main.h"
#include "tests/support/ScriptImage.h"

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool ReadFile(const std::string& path, std::string* out) {
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
  if (!bytes) return false;
  out->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  MEM_FREE(bytes);
  return true;
}

class StdoutConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
  }
};

// Start-up's progress lines would mix with the result on standard output.
class QuietConsole : public tagIConsole {
 public:
  void Output(const char*, ...) override {}
};

int Usage() {
  fprintf(stderr, "usage: lclrun [-oldexec | -list | -compileonly] [-instances N] main.lcl [other.lcl ...]\n");
  return 2;
}

// The process's CPU time, as Lua's os.clock measures its side.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  bool list = false, compileOnly = false;
  int32_t instances = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-oldexec") == 0) {
      g_Code_UseVM = false;
    } else if (strcmp(argv[i], "-list") == 0) {
      list = true;
    } else if (strcmp(argv[i], "-compileonly") == 0) {
      compileOnly = true;
    } else if (strcmp(argv[i], "-instances") == 0 && i + 1 < argc) {
      instances = int32_t(strtol(argv[++i], nullptr, 10));
      if (instances < 0 || instances > 1000000) return Usage();
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return Usage();

  // What a game's start-up connects and registers: the compiler, both executors,
  // constants, built-in variables and every built-in function.
  QuietConsole quiet;
  tagIConsole* debugConsole = DebugConsole;
  tagIConsole* outputConsole = OutputConsole;
  DebugConsole = OutputConsole = &quiet;
  Runner_ConnectModules();
  VM_Init();
  // Run-time errors of the machine stop the run and come back here instead of ending the process.
  g_ErrorCapture = true;
  RegisterEngineConstants();
  Runner_RegisterVariables();
  Variable_InitGlobals();
  Script_Init();
  InitLCLFunctions();
  DebugConsole = debugConsole;
  OutputConsole = outputConsole;

  ScriptImage image;
  for (const auto& path : files) {
    std::string text;
    if (!ReadFile(path, &text)) {
      fprintf(stderr, "lclrun: cannot read %s\n", path.c_str());
      return 2;
    }
    image.Add(BaseName(path), text);
  }
  if (!image.Load()) {
    fprintf(stderr, "lclrun: the scripts could not be loaded\n");
    return 2;
  }
  // Compiled one by one so that a syntax error prints instead of opening the error form.
  double compileStart = CpuSeconds();
  for (int32_t i = 0; i < Script_Count(); ++i) {
    if (!Script_Get(i)->Compile()) {
      printf("COMPILATION ERROR in Script: %s\n%s\n", Script_GetName(i), Error_GetText());
      return 1;
    }
  }
  if (compileOnly) {
    fprintf(stderr, "%.6f\n", CpuSeconds() - compileStart);
    printf("compiled\n");
    return 0;
  }

  if (list) {
    CCode* code = Script_Get(0)->GetCode();
    if (code && code->bytecode) {
      VMCodeView view{};
      view.bytecode = code->bytecode->data;
      view.length = code->bytecode->size;
      view.strings = code->strings;
      view.stringCount = code->stringCount;
      view.codeIndex = -1;
      StdoutConsole console;
      VM_Disassemble(&view, &console);
    }
    return 0;
  }

  CInstance_Hash_Init();
  Object_InitTable();
  int32_t object = Object_Add();
  CInstance* self = new CInstance(0, 0, 100001, object, true);
  CInstance_Hash_Add(self->id, self);
  if (instances > 0) {
    // Made as instance_create makes them, in a room of their own.
    int32_t others = Object_Add();
    Room_SetLastInstanceId(self->id);
    Run_CurrentRoom = new CRoom();
    for (int32_t i = 0; i < instances; ++i) Command_InstanceCreate(others, float(i), 0.0f);
  }

  ScriptValue result;
  Value_SetReal(&result, 0.0);
  Error_SetOccurred(false);
  double start = CpuSeconds();
  bool ok = Script_Execute(0, self, self, 0, &result, nullptr);
  double end = CpuSeconds();
  const char* vmError = VM_GetLastError();
  if (ok && vmError && vmError[0]) {
    Error_SetText(vmError);
    ok = false;
  }
  fprintf(stderr, "%.6f\n", end - start);
  if (!ok) {
    printf("%s\n", Error_GetText() ? Error_GetText() : "error");
    return 1;
  }
  TextBuffer text;
  Value_ToText(&text, &result);
  printf("%s\n", text.start ? text.start : "");
  TextBuffer_Free(&text);
  Value_Free(&result);
  return 0;
}
