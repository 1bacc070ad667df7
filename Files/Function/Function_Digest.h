// Base64, MD5 and SHA-1 built-ins of strings and of files in the game folder
// or the save area, all answering text.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

#define DIGEST_BUILTIN(name) void F_##name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
DIGEST_BUILTIN(Base64Encode);
DIGEST_BUILTIN(Base64Decode);
DIGEST_BUILTIN(Md5StringUnicode);
DIGEST_BUILTIN(Md5StringUtf8);
DIGEST_BUILTIN(Md5File);
DIGEST_BUILTIN(Sha1StringUnicode);
DIGEST_BUILTIN(Sha1StringUtf8);
DIGEST_BUILTIN(Sha1File);
#undef DIGEST_BUILTIN

// Registers the eight, each with one argument, in the order above; the
// platform-service area calls it at its place in the table.
void InitDigestFunctions();
