// json_decode and json_encode: the script side of the JSON conversion.
#pragma once
#include "Files/Function/Function_DS.h"

DS_BUILTIN(JsonDecode);
DS_BUILTIN(JsonEncode);
