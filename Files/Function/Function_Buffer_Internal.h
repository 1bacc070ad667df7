// What the buffer built-in files share: the argument checks, results, and the
// slot store behind loads.
#pragma once
#include <cstdint>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Buffer.h"

// Stores a loaded buffer in a new slot; its slot, or -1 after the report (a
// failed load, whose buffer is deleted).
int32_t Buffer_StoreNewOrReport(IBuffer* b, bool ok);

namespace BufferBuiltin {

inline const char* const MSG_COUNT = "Illegal argument count";
inline const char* const MSG_TYPE = "Illegal argument type";
inline const char* const MSG_INDEX = "Illegal Buffer Index";


inline bool IsReal(const ScriptValue& v) { return v.Kind() == VALUE_REAL; }
inline bool IsString(const ScriptValue& v) { return v.Kind() == VALUE_STRING; }
inline int32_t Int(const ScriptValue& v) { return Value_TruncInt32(v.real); }

// The common checks: the exact count, then the kind of each argument ('r' a
// real, 's' a string, '*' anything). Reports and answers false on a misfit.
inline bool CheckArgs(int32_t argc, const ScriptValue* args, const char* kinds, const char* countMsg = MSG_COUNT,
               const char* typeMsg = MSG_TYPE) {
  int32_t n = int32_t(std::strlen(kinds));
  if (argc != n) {
    Error_Report(countMsg, false);
    return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    bool ok = kinds[i] == '*' || (kinds[i] == 'r' && IsReal(args[i])) || (kinds[i] == 's' && IsString(args[i]));
    if (!ok) {
      Error_Report(typeMsg, false);
      return false;
    }
  }
  return true;
}

inline IBuffer* BufferArg(const ScriptValue& v, const char* indexMsg = MSG_INDEX) {
  IBuffer* b = Buffer_Get(Int(v));
  if (!b) Error_Report(indexMsg, false);
  return b;
}

// Checks and the buffer named by the first argument.
inline IBuffer* Checked(ScriptValue* result, double preset, int32_t argc, const ScriptValue* args, const char* kinds) {
  Result_SetReal(result, preset);
  if (!CheckArgs(argc, args, kinds)) return nullptr;
  return BufferArg(args[0]);
}

}  // namespace BufferBuiltin
