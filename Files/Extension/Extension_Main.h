// Extension packages: what the asset file's EXTN chunk declares (packages of
// files of functions), their preparation at game start, their initialisation
// and finalisation functions, and the calls that scripts make to extension
// function n through the function id 500000 + n.
#pragma once
#include <cstddef>
#include <cstdint>

struct ScriptValue;
class CInstance;
class CCode;
class CExtensionPackage;

constexpr int32_t EXTENSION_MAX_ARGUMENTS = 16;
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_REAL = 2;
constexpr int32_t EXTENSION_CONVENTION_STDCALL = 12;

enum EExtensionFileKind : int32_t {
  EXTENSION_FILE_DLL = 1,
  EXTENSION_FILE_SCRIPT = 2,
  EXTENSION_FILE_OTHER = 4,
};

// Call kinds of the prepared tables.
enum EExtensionCallKind : int32_t {
  EXTENSION_CALL_DLL = 0,
  EXTENSION_CALL_CODE = 1,
  EXTENSION_CALL_NONE = 2,
};


class CExtensionConstant {
 public:
  virtual ~CExtensionConstant();
  static void* operator new(size_t n);
  static void operator delete(void* p);
  char* name = nullptr;
  char* value = nullptr;
};

class CExtensionFunction {
 public:
  CExtensionFunction();
  virtual ~CExtensionFunction();
  static void* operator new(size_t n);
  static void operator delete(void* p);

  int32_t GetArgCount() const { return argCount; }
  // Types beyond the 16th read as real; setting one does nothing.
  int32_t GetArgType(int32_t i) const;
  void SetArgType(int32_t i, int32_t type);
  // Copies; the caller frees.
  char* GetName() const;
  char* GetExternalName() const;
  // The script source of a script-file function (a copy is kept).
  void SetCodeText(const char* text);

  char* name = nullptr;
  char* externalName = nullptr;
  int32_t convention = 0;
  int32_t index = 0;
  int32_t argCount = -1;
  int32_t argTypes[EXTENSION_MAX_ARGUMENTS];
  int32_t resultType = EXTENSION_TYPE_REAL;
  char* codeText = nullptr;
  CExtensionPackage* package = nullptr;  // set by preparation
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile();
  static void* operator new(size_t n);
  static void operator delete(void* p);

  char* name = nullptr;
  int32_t kind = 0;
  char* initName = nullptr;
  char* finalName = nullptr;
  int32_t functionCapacity = 0;
  CExtensionFunction** functions = nullptr;
  int32_t functionCount = 0;
  int32_t constantCapacity = 0;
  CExtensionConstant** constants = nullptr;
  int32_t constantCount = 0;
};

class CExtensionPackage {
 public:
  CExtensionPackage();
  virtual ~CExtensionPackage();
  static void* operator new(size_t n);
  static void operator delete(void* p);

  CExtensionFunction* FindFunctionById(int32_t index) const;
  CExtensionFunction* FindFunctionByName(const char* functionName) const;

  char* name = nullptr;
  char* tag = nullptr;
  char* third = nullptr;
  int32_t fileCapacity = 0;
  CExtensionFile** files = nullptr;
  int32_t fileCount = 0;
};

// The EXTN chunk: (payload, length, file base), as a chunk loader. The walk
// of the asset file goes on whatever it finds, so this always answers true;
// records that do not fit the file are skipped.
bool Extension_Load(const uint8_t* payload, uint32_t length, uint8_t* base);
// Defines the DLL functions, compiles the script-file functions and makes the
// call tables; false (after the compiler's report) stops the start-up.
bool Extension_Prepare();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

int32_t Extension_FindFunction(const char* name);  // index or -1
int32_t Extension_GetArgCount(int32_t index);      // declared count, -100 when unknown
char* Extension_FunctionName(int32_t index);       // a copy, or null

// The bytecode machine's path: DLL functions only.
bool Extension_CallDLL(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result);
// The tree interpreter's path: DLL and script-file functions.
bool Extension_Call(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args,
                    ScriptValue* result);
bool Extension_CallById(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result);

// The packages read (slots may be empty) and the highest prepared index.
int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t i);
int32_t Extension_HighestIndex();  // -1 before preparation

// Installs the EXTN loader, the name lookups of the compiler and the call
// paths of the virtual machine and the tree interpreter.
void Extension_Install();
// Frees every package and table (process end, and tests).
void Extension_Free();
