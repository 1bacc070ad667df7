/*
 * Reads extension packages from the game file, prepares their functions and runs them.
 * Extension_Load builds a tree of packages, files and functions, which owns its texts.
 * Extension_Prepare then walks it twice, first to drop packages, add constants and find the
 * highest function index, then to fill the tables that calls look up by that index. A call goes to
 * a library or to compiled code, depending on the kind of file the function belongs to. Lookups by
 * name and of argument counts search the tree instead, so they don't need the tables.
 */
#include "Files/Extension/Extension_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Interpret.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_DLL.h"
#include "Platform/MemoryManager.h"

namespace {

// Owns the packages. Extension_Prepare sets the slot of a dropped package to null, so each loop
// over this array tests for null.
CExtensionPackage** g_packages = nullptr;
int32_t g_packageCount = 0;

// The prepared tables, one entry per index 0 .. highest.
int32_t g_highest = -1;
// These arrays run in parallel and hold g_highest + 1 entries each; an index must be checked
// against g_highest before any of them is read.
int32_t* g_dllIndex = nullptr;
int32_t* g_callKind = nullptr;
CCode** g_code = nullptr;
char** g_codeText = nullptr;  // the source each code object reads
// Borrowed from the package tree, so the tables must go before the packages do.
CExtensionFunction** g_function = nullptr;

constexpr const char* kDroppedTag = "ZarnGames";

char* CopyOf(const char* text) { return text != nullptr ? String_Dup(text) : nullptr; }

// A record of a fixed head and `count` trailing words, or null when it does
// not fit the file.
const uint8_t* RecordWithWords(uint32_t offset, uint32_t head, uint32_t count) {
  const SFormState& form = Form_State();
  // Bounding the count first keeps 4 * count from wrapping in 32 bits: a count of 0x40000000 would
  // otherwise come out as 0 trailing bytes and pass as a short record.
  if (uint64_t(count) > form.length / 4) return nullptr;
  return Form_Record(offset, head + 4 * count);
}

bool Empty(const char* text) { return text == nullptr || text[0] == 0; }

// The caller has already checked that the record holds its 24 fixed bytes and one word per
// argument. Types beyond EXTENSION_MAX_ARGUMENTS are not stored, but argCount keeps the number
// from the file.
void ReadFunction(CExtensionFunction* f, const uint8_t* r) {
  f->name = CopyOf(Form_String(Form_ReadU32(r)));
  f->index = int32_t(Form_ReadU32(r + 4));
  f->convention = int32_t(Form_ReadU32(r + 8));
  f->resultType = int32_t(Form_ReadU32(r + 12));
  f->externalName = CopyOf(Form_String(Form_ReadU32(r + 16)));
  f->argCount = int32_t(Form_ReadU32(r + 20));
  uint32_t a = Form_ReadU32(r + 20);
  for (uint32_t i = 0; i < a && i < uint32_t(EXTENSION_MAX_ARGUMENTS); ++i)
    f->argTypes[i] = int32_t(Form_ReadU32(r + 24 + 4 * i));
}

void ReadFile(CExtensionFile* file, const uint8_t* r) {
  file->name = CopyOf(Form_String(Form_ReadU32(r)));
  file->finalName = CopyOf(Form_String(Form_ReadU32(r + 4)));
  file->initName = CopyOf(Form_String(Form_ReadU32(r + 8)));
  file->kind = int32_t(Form_ReadU32(r + 12));
  uint32_t k = Form_ReadU32(r + 16);
  // The caller checked only the 20 fixed bytes. Now that the function count is known, the record
  // is checked again with its list of offsets, starting from the offset that r has in the form. If
  // the list doesn't fit, the file keeps its names and has no functions.
  const uint8_t* full = RecordWithWords(uint32_t(r - Form_State().base), 20, k);
  if (full == nullptr || k == 0) return;
  file->functions = static_cast<CExtensionFunction**>(MEM_ALLOC(sizeof(CExtensionFunction*) * k));
  file->functionCapacity = int32_t(k);
  file->functionCount = int32_t(k);
  for (uint32_t i = 0; i < k; ++i) {
    CExtensionFunction* f = new CExtensionFunction();
    // Stored before its record is checked, so a bad record still leaves an object in the slot.
    // Extension_Prepare reads these slots without a null test.
    file->functions[i] = f;
    uint32_t at = Form_ReadU32(full + 20 + 4 * i);
    const uint8_t* head = Form_Record(at, 24);
    if (head == nullptr) continue;
    const uint8_t* rec = RecordWithWords(at, 24, Form_ReadU32(head + 20));
    if (rec != nullptr) ReadFunction(f, rec);
  }
}

void FreeTables() {
  for (int32_t i = 0; i <= g_highest; ++i) {
    // The code object reads its source text while it lives, so it goes first and the text after
    // it.
    delete g_code[i];
    MEM_FREE(g_codeText[i]);
  }
  MEM_FREE(g_dllIndex);
  MEM_FREE(g_callKind);
  MEM_FREE(g_code);
  MEM_FREE(g_codeText);
  MEM_FREE(g_function);
  g_dllIndex = g_callKind = nullptr;
  g_code = nullptr;
  g_codeText = nullptr;
  g_function = nullptr;
  // With -1 the loop above has nothing to visit, so a second call finds no entries to release.
  g_highest = -1;
}

// Runs one initialisation or finalisation name of a file.
bool RunNamed(CExtensionPackage* package, const char* functionName, const char* missingFormat) {
  // A temporary instance serves as both self and other, since no instance of the game is behind
  // this call.
  CInstance* temp = new CInstance(0, 0, 0, 0, false);
  bool ok = true;
  int32_t script = Script_FindIndex(functionName);
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  // A script of that name wins over an extension function; the package is searched only when there
  // is no such script. The error is shown only when neither exists or the script fails.
  if (script >= 0) {
    if (!Script_Execute(script, temp, temp, 0, &result, nullptr)) {
      Error_Show(Error_GetText() ? Error_GetText() : "", true);
      ok = false;
    }
  } else {
    CExtensionFunction* f = package->FindFunctionByName(functionName);
    if (f == nullptr) {
      char message[512];
      std::snprintf(message, sizeof message, missingFormat, functionName);
      Error_Show(message, true);
      ok = false;
    } else {
      // Goes through the prepared tables, so Extension_Prepare must have run before.
      Extension_CallDLL(f->index, 0, nullptr, &result);
    }
  }
  Value_Free(&result);
  delete temp;
  return ok;
}

// Visits packages and files in load order, for finalisation too, and stops at the first failure,
// so later files are then not run. A file without a name for this phase is passed over.
bool RunFileFunctions(bool init) {
  for (int32_t p = 0; p < g_packageCount; ++p) {
    CExtensionPackage* package = g_packages[p];
    if (package == nullptr) continue;
    for (int32_t i = 0; i < package->fileCount; ++i) {
      CExtensionFile* file = package->files[i];
      if (file == nullptr) continue;
      const char* name = init ? file->initName : file->finalName;
      if (Empty(name)) continue;
      if (!RunNamed(package, name,
                    init ? "Could not locate initialization function %s" : "Could not locate finalization function %s"))
        return false;
    }
  }
  return true;
}

}  // namespace

// --- The records

CExtensionConstant::~CExtensionConstant() {
  MEM_FREE(name);
  MEM_FREE(value);
}
// The record types here take their storage from MEM_ALLOC and give it back with MEM_FREE; the two
// operators must change together.
void* CExtensionConstant::operator new(size_t n) { return MEM_ALLOC(n); }
void CExtensionConstant::operator delete(void* p) { MEM_FREE(p); }

CExtensionFunction::CExtensionFunction() {
  // Arguments that no record describes count as reals, the same answer GetArgType gives for a
  // position out of range.
  for (int32_t& t : argTypes) t = EXTENSION_TYPE_REAL;
}
CExtensionFunction::~CExtensionFunction() {
  MEM_FREE(name);
  MEM_FREE(externalName);
  MEM_FREE(codeText);
}
void* CExtensionFunction::operator new(size_t n) { return MEM_ALLOC(n); }
void CExtensionFunction::operator delete(void* p) { MEM_FREE(p); }

int32_t CExtensionFunction::GetArgType(int32_t i) const {
  return i >= 0 && i < EXTENSION_MAX_ARGUMENTS ? argTypes[i] : EXTENSION_TYPE_REAL;
}
void CExtensionFunction::SetArgType(int32_t i, int32_t type) {
  if (i >= 0 && i < EXTENSION_MAX_ARGUMENTS) argTypes[i] = type;
}
// Returns a new copy, or null when there is no name; the caller frees it.
char* CExtensionFunction::GetName() const { return CopyOf(name); }
char* CExtensionFunction::GetExternalName() const { return CopyOf(externalName); }
void CExtensionFunction::SetCodeText(const char* text) {
  MEM_FREE(codeText);
  codeText = CopyOf(text);
}

CExtensionFile::~CExtensionFile() {
  MEM_FREE(name);
  MEM_FREE(initName);
  MEM_FREE(finalName);
  for (int32_t i = 0; i < functionCount; ++i) delete functions[i];
  MEM_FREE(functions);
  for (int32_t i = 0; i < constantCount; ++i) delete constants[i];
  MEM_FREE(constants);
}
void* CExtensionFile::operator new(size_t n) { return MEM_ALLOC(n); }
void CExtensionFile::operator delete(void* p) { MEM_FREE(p); }

CExtensionPackage::CExtensionPackage() {
  char text[32];
  // A placeholder: Extension_Load frees it and puts the tag from the file in its place.
  std::snprintf(text, sizeof text, "temp%d", int(Random_Int(998)));
  tag = String_Dup(text);
}
CExtensionPackage::~CExtensionPackage() {
  MEM_FREE(name);
  MEM_FREE(tag);
  MEM_FREE(third);
  for (int32_t i = 0; i < fileCount; ++i) delete files[i];
  MEM_FREE(files);
}
void* CExtensionPackage::operator new(size_t n) { return MEM_ALLOC(n); }
void CExtensionPackage::operator delete(void* p) { MEM_FREE(p); }

// Returns the first match in file order. When two functions share an index, the tables keep the
// last one instead.
CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t index) const {
  for (int32_t i = 0; i < fileCount; ++i) {
    CExtensionFile* file = files[i];
    if (file == nullptr) continue;
    for (int32_t j = 0; j < file->functionCount; ++j)
      if (file->functions[j] != nullptr && file->functions[j]->index == index) return file->functions[j];
  }
  return nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionByName(const char* functionName) const {
  if (functionName == nullptr) return nullptr;
  for (int32_t i = 0; i < fileCount; ++i) {
    CExtensionFile* file = files[i];
    if (file == nullptr) continue;
    for (int32_t j = 0; j < file->functionCount; ++j) {
      CExtensionFunction* f = file->functions[j];
      if (f != nullptr && f->name != nullptr && std::strcmp(f->name, functionName) == 0) return f;
    }
  }
  return nullptr;
}

// --- Reading

bool Extension_Load(const uint8_t* payload, uint32_t length, uint8_t* base) {
  Extension_Free();
  const SFormState& form = Form_State();
  // Offsets in the payload are resolved against the current form, so a payload from another base
  // is left unread. These early returns still give true, with no packages loaded.
  if (payload == nullptr || base == nullptr || base != form.base || length < 4) return true;
  uint32_t n = Form_ReadU32(payload);
  // A payload of 12 bytes has room for the count and (12 - 4) / 4 = 2 offsets, so a count of 3 is
  // refused before the list is read.
  if (n > (length - 4) / 4 || n == 0) return true;
  g_packages = static_cast<CExtensionPackage**>(MEM_ALLOC(sizeof(CExtensionPackage*) * n));
  g_packageCount = int32_t(n);
  for (uint32_t p = 0; p < n; ++p) {
    uint32_t at = Form_ReadU32(payload + 4 + 4 * p);
    const uint8_t* head = Form_Record(at, 16);
    if (head == nullptr) continue;
    // The fixed 16 bytes are read first to learn the file count, then the record is checked again
    // with one offset per file.
    const uint8_t* rec = RecordWithWords(at, 16, Form_ReadU32(head + 12));
    if (rec == nullptr) continue;
    CExtensionPackage* package = new CExtensionPackage();
    g_packages[p] = package;
    MEM_FREE(package->tag);
    package->tag = CopyOf(Form_String(Form_ReadU32(rec)));
    package->name = CopyOf(Form_String(Form_ReadU32(rec + 4)));
    package->third = CopyOf(Form_String(Form_ReadU32(rec + 8)));
    uint32_t m = Form_ReadU32(rec + 12);
    if (m == 0) continue;
    package->files = static_cast<CExtensionFile**>(MEM_ALLOC(sizeof(CExtensionFile*) * m));
    package->fileCapacity = package->fileCount = int32_t(m);
    for (uint32_t i = 0; i < m; ++i) {
      // The slot is filled even when the file record is bad, because Extension_Prepare uses each
      // file without a null test.
      CExtensionFile* file = new CExtensionFile();
      package->files[i] = file;
      uint32_t fileAt = Form_ReadU32(rec + 16 + 4 * i);
      const uint8_t* fileRec = Form_Record(fileAt, 20);
      if (fileRec != nullptr) ReadFile(file, fileRec);
    }
  }
  return true;
}

// --- Preparing

STARTUP_CODE bool Extension_Prepare() {
  // Must come before packages are deleted below, since g_function points into them.
  FreeTables();
  int32_t highest = 0;
  for (int32_t p = 0; p < g_packageCount; ++p) {
    CExtensionPackage* package = g_packages[p];
    if (package == nullptr) continue;
    // Dropped before its constants are added and its indices counted, so nothing of the package
    // reaches the tables.
    if (package->tag != nullptr && std::strcmp(package->tag, kDroppedTag) == 0) {
      delete package;
      g_packages[p] = nullptr;
      continue;
    }
    for (int32_t i = 0; i < package->fileCount; ++i) {
      CExtensionFile* file = package->files[i];
      for (int32_t c = 0; c < file->constantCount; ++c)
        ConstantAddUser(file->constants[c]->name, file->constants[c]->value ? file->constants[c]->value : "");
      for (int32_t j = 0; j < file->functionCount; ++j)
        if (file->functions[j]->index > highest) highest = file->functions[j]->index;
    }
  }
  // Indices come from the file: one beyond what any table may hold is refused.
  if (highest >= FUNCTION_EXTENSION_BASE) highest = FUNCTION_EXTENSION_BASE - 1;
  // Index 0 always has an entry, because highest starts at 0; a highest index of 7 makes 8
  // entries.
  size_t entries = size_t(highest) + 1;
  g_highest = highest;
  g_dllIndex = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * entries));
  g_callKind = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * entries));
  g_code = static_cast<CCode**>(MEM_ALLOC(sizeof(CCode*) * entries));
  g_codeText = static_cast<char**>(MEM_ALLOC(sizeof(char*) * entries));
  g_function = static_cast<CExtensionFunction**>(MEM_ALLOC(sizeof(CExtensionFunction*) * entries));
  for (size_t i = 0; i < entries; ++i) g_dllIndex[i] = -1;

  for (int32_t p = 0; p < g_packageCount; ++p) {
    CExtensionPackage* package = g_packages[p];
    if (package == nullptr) continue;
    for (int32_t i = 0; i < package->fileCount; ++i) {
      CExtensionFile* file = package->files[i];
      for (int32_t j = 0; j < file->functionCount; ++j) {
        CExtensionFunction* f = file->functions[j];
        f->package = package;
        // Leaves out negative indices and those above the limit set before. Such a function stays
        // in the package tree but has no table entry, so calls by its index are refused.
        if (f->index < 0 || f->index > g_highest) continue;
        int32_t at = f->index;
        // A later function with the same index replaces an earlier one.
        g_function[at] = f;
        switch (file->kind) {
          case EXTENSION_FILE_DLL: {
            bool strings[EXTENSION_MAX_ARGUMENTS] = {};
            for (int32_t a = 0; a < f->argCount && a < EXTENSION_MAX_ARGUMENTS; ++a)
              strings[a] = f->argTypes[a] == EXTENSION_TYPE_STRING;
            // DLL_Define gets 0 for stdcall and 1 for every other convention. The flags tell it
            // which arguments, and whether the result, are strings; other types are not passed on.
            int32_t convention = f->convention == EXTENSION_CONVENTION_STDCALL ? 0 : 1;
            g_dllIndex[at] = DLL_Define(file->name ? file->name : "", f->externalName ? f->externalName : "",
                                        convention, f->argCount, strings, f->resultType == EXTENSION_TYPE_STRING);
            g_callKind[at] = EXTENSION_CALL_DLL;
            break;
          }
          case EXTENSION_FILE_SCRIPT: {
            // Without code the function is still a script-file one: its
            // calls fail rather than reach a library.
            g_callKind[at] = EXTENSION_CALL_CODE;
            if (Empty(f->codeText)) break;
            // The code object reads its source for as long as it lives.
            delete g_code[at];
            MEM_FREE(g_codeText[at]);
            g_codeText[at] = f->codeText;
            // The text now belongs to the table and is freed with it. Clearing the pointer keeps
            // the function's destructor from freeing it again; a later Extension_Prepare needs the
            // text set anew.
            f->codeText = nullptr;
            CCode* code = CCode::FromText(g_codeText[at], false);
            g_code[at] = code;
            char codeName[256];
            std::snprintf(codeName, sizeof codeName, "Extension.%s.%s", package->name ? package->name : "",
                          f->name ? f->name : "");
            // A compile error ends the preparation at once, so functions after this one get no
            // entries.
            if (!code->Compile(codeName)) {
              char message[1024];
              std::snprintf(message, sizeof message, "COMPILATION ERROR in extension package %s\n%s",
                            package->name ? package->name : "", Error_GetText() ? Error_GetText() : "");
              Error_Show(message, true);
              return false;
            }
            g_callKind[at] = EXTENSION_CALL_CODE;
            break;
          }
          case EXTENSION_FILE_OTHER:
            MEM_FREE(f->codeText);
            f->codeText = nullptr;
            g_callKind[at] = EXTENSION_CALL_NONE;
            break;
          default: break;
        }
      }
    }
  }
  return true;
}

STARTUP_CODE bool Extension_RunInitFunctions() { return RunFileFunctions(true); }
STARTUP_CODE bool Extension_RunFinalFunctions() { return RunFileFunctions(false); }

// --- Lookups

int32_t Extension_FindFunction(const char* name) {
  if (Empty(name)) return -1;
  for (int32_t p = 0; p < g_packageCount; ++p) {
    CExtensionPackage* package = g_packages[p];
    if (package == nullptr) continue;
    CExtensionFunction* f = package->FindFunctionByName(name);
    if (f != nullptr) return f->index;
  }
  return -1;
}

// Gives the count stored in the file, which may exceed EXTENSION_MAX_ARGUMENTS, or -100 when no
// package has the index.
int32_t Extension_GetArgCount(int32_t index) {
  for (int32_t p = 0; p < g_packageCount; ++p) {
    CExtensionPackage* package = g_packages[p];
    if (package == nullptr) continue;
    CExtensionFunction* f = package->FindFunctionById(index);
    if (f != nullptr) return f->argCount;
  }
  return -100;
}

char* Extension_FunctionName(int32_t index) {
  for (int32_t p = 0; p < g_packageCount; ++p) {
    CExtensionPackage* package = g_packages[p];
    if (package == nullptr) continue;
    for (int32_t i = 0; i < package->fileCount; ++i) {
      CExtensionFile* file = package->files[i];
      for (int32_t j = 0; j < file->functionCount; ++j) {
        CExtensionFunction* f = file->functions[j];
        // An unnamed function with this index doesn't end the search, as a later one may have a
        // name. The caller frees the copy.
        if (f->index == index && !Empty(f->name)) return CopyOf(f->name);
      }
    }
  }
  return nullptr;
}

// --- Calls

bool Extension_CallDLL(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result) {
  if (index < 0 || index > g_highest) return false;
  switch (g_callKind[index]) {
    case EXTENSION_CALL_DLL: DLL_Call(g_dllIndex[index], argc, args, result); return true;
    // This can't recurse without end: g_highest stays below FUNCTION_EXTENSION_BASE, so
    // Extension_CallById turns the index down at once. The call does nothing but counts as
    // handled.
    case EXTENSION_CALL_NONE: Extension_CallById(index, argc, args, result); return true;
    default: return false;
  }
}

// Ids from FUNCTION_EXTENSION_BASE up stand for table indices: base + 3 is index 3.
bool Extension_CallById(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result) {
  if (id < FUNCTION_EXTENSION_BASE) return false;
  return Extension_CallDLL(id - FUNCTION_EXTENSION_BASE, argc, args, result);
}

bool Extension_Call(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args,
                    ScriptValue* result) {
  if (index < 0 || index > g_highest) return false;
  int32_t kind = g_callKind[index];
  if (kind == EXTENSION_CALL_DLL || kind == EXTENSION_CALL_NONE) {
    Extension_CallDLL(index, argc, args, result);
    return true;
  }
  CCode* code = g_code[index];
  if (code == nullptr) return false;
  if (argc > SCRIPT_ARG_COUNT) argc = SCRIPT_ARG_COUNT;
  // The script arguments are global, so the caller's values are set aside here and put back after
  // the call; nested calls each keep their own set. Slots past argc read as 0.0: with argc 2,
  // slots 0 and 1 hold the arguments and the rest are zero.
  ScriptValue saved[SCRIPT_ARG_COUNT];
  for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) {
    saved[i] = g_ScriptArguments[i];
    Value_SetReal(&g_ScriptArguments[i], 0.0);
    if (i < argc) Value_Copy(&g_ScriptArguments[i], &args[i]);
  }
  bool ok = Code_ExecuteQuiet(self, other, code, result);
  if (!ok) {
    const CExtensionFunction* f = g_function[index];
    // Built in a local buffer first, because it quotes the current error text that Error_SetText
    // is about to replace.
    char message[2048];
    std::snprintf(message, sizeof message, "In extension function %s: \n%s", f && f->name ? f->name : "",
                  Error_GetText() ? Error_GetText() : "");
    Error_SetText(message);
  }
  for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) {
    // Frees what this call put in the slot before the saved value returns. This runs after a
    // failed call too, so the caller gets its arguments back either way.
    Value_Free(&g_ScriptArguments[i]);
    g_ScriptArguments[i] = saved[i];
  }
  return ok;
}

// --- State

int32_t Extension_PackageCount() { return g_packageCount; }
CExtensionPackage* Extension_GetPackage(int32_t i) {
  return i >= 0 && i < g_packageCount ? g_packages[i] : nullptr;
}
int32_t Extension_HighestIndex() { return g_highest; }

// Ties the loader to the EXTN chunk, so it has to run before the game file's chunks are read.
STARTUP_CODE void Extension_Install() {
  Chunk_SetLoader("EXTN", Extension_Load);
}

STARTUP_CODE void Extension_Free() {
  // The tables go first because they point into the packages. Counts end at 0 and pointers at
  // null, so calling this again does nothing.
  FreeTables();
  for (int32_t p = 0; p < g_packageCount; ++p) delete g_packages[p];
  MEM_FREE(g_packages);
  g_packages = nullptr;
  g_packageCount = 0;
}
