/*
 * Backs the script routines for one current ini document and for a small in-memory table of named
 * values. The document lives in g_ini: opening one first closes whatever was open, reads and
 * writes go through it, and closing hands its text back to the script. Ini routines that need a
 * document ask HaveDocument first, which reports the problem when none is open. The plain registry
 * routines share g_registry, where values are kept as text and numbers are printed on writing and
 * parsed on reading. The two Register functions publish the routines, and IniFunctions_Free
 * empties both stores.
 */
#include "Files/Function/Function_Ini.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

// Gives each routine internal linkage and the F_ prefix the registration tables use:
// INI_BUILTIN(IniOpen) defines F_IniOpen.
#define INI_BUILTIN(name) static BUILTIN(F_##name)

namespace {
const char* const MSG_NO_DOCUMENT = "Trying to read from undefined INI file";
const char* const MSG_NO_DOCUMENT_CHANGE = "Trying to change undefined INI file";

// Owned here and null while no document is open. The open routines create it; CloseCurrent and
// IniFunctions_Free delete it.
IniFile* g_ini = nullptr;
RegistryTable g_registry;

// The argc test comes first, so a short argument list is not read past its end. A string value
// without text counts as no string, which lets callers use args[i].str without a null test.
bool IsString(const ScriptValue* args, int32_t argc, int32_t i) {
  return i < argc && args[i].Kind() == VALUE_STRING && args[i].str;
}
bool IsReal(const ScriptValue* args, int32_t argc, int32_t i) { return i < argc && args[i].Kind() == VALUE_REAL; }

// Null becomes the empty string; ini_close relies on this when nothing was open, and so do entries
// without a value.
void ReturnString(ScriptValue* result, const char* text) {
  Result_SetString(result, text ? text : "");
}

// Serialises the current document (writing it when it changed) and drops it;
// the serialised text, or null when none was open.
char* CloseCurrent() {
  if (!g_ini) return nullptr;
  // The text has to be taken before the delete. The caller owns it and must release it with
  // MEM_FREE.
  char* text = g_ini->Serialise();
  delete g_ini;
  g_ini = nullptr;
  return text;
}

// Callers return at once on false, so after this check they may use g_ini directly.
bool HaveDocument(const char* message) {
  if (g_ini) return true;
  Error_Report(message, false);
  return false;
}

// The registry name a built-in reads, or null when the argument is no string.
const char* NameArg(const ScriptValue* args, int32_t argc) { return IsString(args, argc, 0) ? args[0].str : nullptr; }
}  // namespace

// ---------------------------------------------------------------- registry table

void RegistryEntry::SetValue(const char* text) {
  // The old value is released before the new one is copied, so text must not point into this
  // entry's own value.
  MEM_FREE(value);
  value = text ? String_Dup(text) : nullptr;
}

// Walks from the oldest entry. A null name finds nothing, so the read routines can pass the result
// of NameArg on unchecked.
RegistryEntry* RegistryTable::Find(const char* name) const {
  if (!name) return nullptr;
  for (RegistryEntry* e = m_head; e; e = e->next)
    if (!strcasecmp(e->name, name)) return e;
  return nullptr;
}

RegistryEntry* RegistryTable::Append(const char* name) {
  // Raw memory with no constructor run: each field has to be set by hand here. Names are not
  // checked for duplicates, because RegistryWrite looks for an existing entry first; a second
  // entry of the same name would stay hidden behind the first.
  auto* e = static_cast<RegistryEntry*>(MEM_ALLOC(sizeof(RegistryEntry)));
  e->name = String_Dup(name ? name : "");
  e->value = nullptr;
  e->next = nullptr;
  if (m_tail) m_tail->next = e;
  else m_head = e;
  m_tail = e;
  return e;
}

void RegistryTable::Clear() {
  while (m_head) {
    RegistryEntry* n = m_head->next;
    MEM_FREE(m_head->name);
    MEM_FREE(m_head->value);
    MEM_FREE(m_head);
    m_head = n;
  }
  // A tail left behind would make the next Append write into a freed entry.
  m_tail = nullptr;
}

// A null name, meaning the script passed no string, stores nothing. Overwriting keeps the entry's
// place and its first spelling: writing "Score" and then "SCORE" leaves one entry named "Score"
// with the second value.
static void RegistryWrite(const char* name, const char* value) {
  if (!name) return;
  RegistryEntry* e = g_registry.Find(name);
  if (!e) e = g_registry.Append(name);
  e->SetValue(value);
}

INI_BUILTIN(RegistryWriteString) {
  if (IsString(args, argc, 1)) RegistryWrite(NameArg(args, argc), args[1].str);
}

INI_BUILTIN(RegistryWriteReal) {
  if (argc < 2) return;
  char text[512];
  // Six decimals are kept, so 2.5 is stored as "2.500000" and 0.0000001 reads back as 0. The
  // largest double takes 317 characters with its sign, which fits the buffer.
  snprintf(text, sizeof(text), "%f", Argument_GetReal(args, 1));
  RegistryWrite(NameArg(args, argc), text);
}

INI_BUILTIN(RegistryReadString) {
  RegistryEntry* e = g_registry.Find(NameArg(args, argc));
  ReturnString(result, e ? e->value : "");
}

INI_BUILTIN(RegistryReadReal) {
  RegistryEntry* e = g_registry.Find(NameArg(args, argc));
  // Text that does not start with a number gives 0, the same answer as a missing name.
  Result_SetReal(result, e && e->value ? atof(e->value) : 0);
}

INI_BUILTIN(RegistryExists) { Result_SetReal(result, g_registry.Exists(NameArg(args, argc)) ? 1 : 0); }

// Key paths name places in a system registry there is none of: nothing is stored or found.
INI_BUILTIN(RegistryWriteStringExt) {}
INI_BUILTIN(RegistryWriteRealExt) {}
INI_BUILTIN(RegistryReadStringExt) { ReturnString(result, ""); }
INI_BUILTIN(RegistryReadRealExt) { Result_SetReal(result, 0); }
INI_BUILTIN(RegistryExistsExt) { Result_SetReal(result, 0); }
INI_BUILTIN(RegistrySetRoot) {}

// ---------------------------------------------------------------- ini documents

INI_BUILTIN(IniOpenFromString) {
  // The previous document is serialised here, which writes it if it changed; its text is not
  // wanted and is freed.
  MEM_FREE(CloseCurrent());
  g_ini = new IniFile(nullptr, false);
  if (IsString(args, argc, 0)) g_ini->OpenFromString(args[0].str);
}

INI_BUILTIN(IniOpen) {
  // Checked before the current document is closed, so a bad call leaves that document open.
  if (argc != 1 || !IsString(args, argc, 0)) {
    Error_Report("invalid parameter", true);
    return;
  }
  MEM_FREE(CloseCurrent());
  g_ini = new IniFile(args[0].str, false);
}

INI_BUILTIN(IniClose) {
  char* text = CloseCurrent();
  // The result is set before the text is freed, which relies on Result_SetString taking its own
  // copy.
  ReturnString(result, text);
  MEM_FREE(text);
}

INI_BUILTIN(IniReadString) {
  if (!HaveDocument(MSG_NO_DOCUMENT)) return;
  // Set first so that the type error below still answers with a string.
  ReturnString(result, "");
  if (argc != 3 || !IsString(args, argc, 0) || !IsString(args, argc, 1) ||
      !(IsString(args, argc, 2) || IsReal(args, argc, 2))) {
    Error_Report("ini_read_string wrong type of arguments", false);
    return;
  }
  // A key that exists wins over the default even when it has no value; the answer is then the
  // empty string.
  if (IniKey* k = g_ini->FindKey(args[0].str, args[1].str)) {
    ReturnString(result, k->value);
  } else if (args[2].Kind() == VALUE_STRING) {
    ReturnString(result, args[2].str);
  } else {
    char text[32];
    // A real default comes back as whole-number text without decimals: 7.0 gives "7".
    snprintf(text, sizeof(text), "%d", Value_TruncInt32(args[2].real));
    ReturnString(result, text);
  }
}

INI_BUILTIN(IniReadReal) {
  if (!IsString(args, argc, 0) || !IsString(args, argc, 1) || !IsReal(args, argc, 2)) {
    Error_Report("ini_read_real wrong type of arguments", false);
    return;
  }
  // The default goes into the result before the document check, so a script with no document open
  // gets its default as well as the error.
  double def = args[2].real;
  Result_SetReal(result, def);
  if (!HaveDocument(MSG_NO_DOCUMENT)) return;
  if (IniKey* k = g_ini->FindKey(args[0].str, args[1].str)) Result_SetReal(result, k->value ? atof(k->value) : 0);
}

// Written as they stand, such names would read back as other keys or
// sections, so nothing is written.
static void ReportNames(const char* caller, const ScriptValue* args) {
  char message[512];
  // Each name is cut at 120 characters. The fixed wording is under 200, so the message fits the
  // buffer with its explanation intact.
  snprintf(message, sizeof message,
           "%s: refused section \"%.120s\" key \"%.120s\": an ini file cannot hold a section name with ] or a line "
           "break, nor a key with = or a line break, starting with [, # or ;, or with blanks at its ends",
           caller, args[0].str, args[1].str);
  Error_Report(message, false);
}

INI_BUILTIN(IniWriteString) {
  if (!HaveDocument(MSG_NO_DOCUMENT)) return;
  if (!IsString(args, argc, 0) || !IsString(args, argc, 1) || !IsString(args, argc, 2)) {
    Error_Report("Wrong argument types for ini_write_string", false);
    return;
  }
  // WriteString answers false when it refuses the names. Both are known to be strings by now, as
  // ReportNames requires.
  if (!g_ini->WriteString(args[0].str, args[1].str, args[2].str)) ReportNames("ini_write_string", args);
}

INI_BUILTIN(IniWriteReal) {
  if (!HaveDocument(MSG_NO_DOCUMENT)) return;
  if (!IsString(args, argc, 0) || !IsString(args, argc, 1) || !IsReal(args, argc, 2)) {
    Error_Report("Wrong argument types for ini_write_real", false);
    return;
  }
  char text[512];
  snprintf(text, sizeof(text), "%f", args[2].real);
  if (!g_ini->WriteString(args[0].str, args[1].str, text)) ReportNames("ini_write_real", args);
}

INI_BUILTIN(IniKeyExists) {
  if (!HaveDocument(MSG_NO_DOCUMENT)) return;
  // Arguments of the wrong type count as a key that is not there: the answer is 0 with no error.
  bool found = IsString(args, argc, 0) && IsString(args, argc, 1) && g_ini->FindKey(args[0].str, args[1].str);
  Result_SetReal(result, found ? 1 : 0);
}

INI_BUILTIN(IniSectionExists) {
  if (!HaveDocument(MSG_NO_DOCUMENT)) return;
  Result_SetReal(result, IsString(args, argc, 0) && g_ini->FindSection(args[0].str) ? 1 : 0);
}

INI_BUILTIN(IniKeyDelete) {
  if (!HaveDocument(MSG_NO_DOCUMENT_CHANGE)) return;
  if (IsString(args, argc, 0) && IsString(args, argc, 1)) g_ini->DeleteKey(args[0].str, args[1].str);
}

INI_BUILTIN(IniSectionDelete) {
  if (!HaveDocument(MSG_NO_DOCUMENT_CHANGE)) return;
  if (IsString(args, argc, 0)) g_ini->DeleteSection(args[0].str);
}

// ---------------------------------------------------------------- registration

STARTUP_CODE void RegisterRegistryFunctions() {
  static const SBuiltinEntry kEntries[] = {
      {"registry_write_string", F_RegistryWriteString, 2},
      {"registry_write_real", F_RegistryWriteReal, 2},
      {"registry_read_string", F_RegistryReadString, 1},
      {"registry_read_real", F_RegistryReadReal, 1},
      {"registry_exists", F_RegistryExists, 1},
      {"registry_write_string_ext", F_RegistryWriteStringExt, 3},
      {"registry_write_real_ext", F_RegistryWriteRealExt, 3},
      {"registry_read_string_ext", F_RegistryReadStringExt, 2},
      {"registry_read_real_ext", F_RegistryReadRealExt, 2},
      {"registry_exists_ext", F_RegistryExistsExt, 2},
      {"registry_set_root", F_RegistrySetRoot, 1},
  };
  Builtin_AddAll(kEntries);
}

STARTUP_CODE void RegisterIniFunctions() {
  static const SBuiltinEntry kEntries[] = {
      {"ini_open_from_string", F_IniOpenFromString, 1},
      {"ini_open", F_IniOpen, 1},
      {"ini_close", F_IniClose, 0},
      {"ini_read_string", F_IniReadString, 3},
      {"ini_read_real", F_IniReadReal, 3},
      {"ini_write_string", F_IniWriteString, 3},
      {"ini_write_real", F_IniWriteReal, 3},
      {"ini_key_exists", F_IniKeyExists, 2},
      {"ini_section_exists", F_IniSectionExists, 1},
      {"ini_key_delete", F_IniKeyDelete, 2},
      {"ini_section_delete", F_IniSectionDelete, 1},
  };
  Builtin_AddAll(kEntries);
}

void IniFunctions_Free() {
  // Deleted without Serialise, unlike in CloseCurrent. Deleting null does nothing, so calling this
  // twice is harmless.
  delete g_ini;
  g_ini = nullptr;
  g_registry.Clear();
}
