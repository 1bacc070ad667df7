/*
 * Script entry points for JSON conversion; with no argument, decode answers -1 and encode converts
 * -1.
 */
#include "Files/Function/Function_Json.h"

#include "Files/Code/Code_Builtin.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/Support_Json.h"

DS_BUILTIN(JsonDecode) {
  Result_SetReal(result, argc < 1 ? -1 : Json_Decode(&args[0]));
}

DS_BUILTIN(JsonEncode) {
  Json_Encode(argc < 1 ? -1 : Ds_TruncateToInt(Ds_ArgNumber(&args[0])), result);
}
