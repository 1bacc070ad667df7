// The HTTP built-ins of the file area: requests started through the HTTP
// layer, whose results come back as Other event 62 with a result map.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

#define HTTP_BUILTIN(name) void F_##name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
HTTP_BUILTIN(HttpPostString);
HTTP_BUILTIN(HttpGet);
HTTP_BUILTIN(HttpGetFile);
HTTP_BUILTIN(HttpRequest);
#undef HTTP_BUILTIN

// "key: value\r\n" for every entry of the map, in its order (tracked; the
// empty text for an empty or missing map).
char* Http_MapToHeaders(int32_t map);
