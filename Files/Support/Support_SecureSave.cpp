/*
 * Stores a map's JSON text as base64 behind a header made from a key and the machine's identity,
 * and loads it again only when the header matches. SecureSave_SaveMap goes from map to JSON to
 * base64, and SecureSave_LoadMap takes the same steps backwards. Both build the header afresh from
 * the current key, so the key set before loading must equal the one set before saving.
 */
#include "Files/Support/Support_SecureSave.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_Value.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Base64.h"
#include "Files/Support/SHA1.h"
#include "Files/Support/Support_Json.h"
#include "Files/Support/Support_Machine.h"
#include "Platform/MemoryManager.h"

const char* const SECURE_SAVE_DEFAULT_KEY = "Loomcraft secure map file";

namespace {

char g_key[256] = "Loomcraft secure map file";

// Hashes the three texts as one run, without their terminating zeros. The 20-byte SHA-1 result
// fills 40 of the 41 characters and a zero takes the last.
void Digest(const char* a, const char* b, const char* c, char hex[41]) {
  SHA1_CONTEXT ctx;
  SHA1_Reset(&ctx);
  for (const char* part : {a, b, c})
    SHA1_Input(&ctx, reinterpret_cast<const uint8_t*>(part), uint32_t(std::strlen(part)));
  SHA1_Result(&ctx);
  SHA1_ToHex(&ctx, hex);
}

}  // namespace

STARTUP_CODE void SecureSave_SetKey(const char* key) {
  // The key is copied, so the caller's text may go away afterwards; beyond 255 characters it is
  // cut.
  std::snprintf(g_key, sizeof g_key, "%s", key ? key : SECURE_SAVE_DEFAULT_KEY);
}

char* SecureSave_MakeHeader() {
  char* machine = Platform_GetMachineGuid();
  char first[41], second[41];
  Digest(g_key, ":", machine, first);
  Digest(machine, ":", g_key, second);
  MEM_FREE(machine);
  char* header = static_cast<char*>(MEM_ALLOC(SECURE_SAVE_HEADER_LENGTH + 1));
  // Eight digits of one digest, then eight of the other, five times.
  for (int i = 0; i < 5; ++i) {
    // For i = 1, digits 8 to 15 of the first digest land at 16 to 23 and those of the second at 24
    // to 31.
    std::memcpy(header + 16 * i, first + 8 * i, 8);
    std::memcpy(header + 16 * i + 8, second + 8 * i, 8);
  }
  header[SECURE_SAVE_HEADER_LENGTH] = '\0';
  return header;
}

bool SecureSave_CheckHeader(const char* text) {
  if (!text) return false;
  char* header = SecureSave_MakeHeader();
  bool same = std::strncmp(text, header, SECURE_SAVE_HEADER_LENGTH) == 0;
  MEM_FREE(header);
  return same;
}

bool SecureSave_SaveMap(int32_t mapIndex, const char* fileName) {
  if (!fileName) return false;
  char* json = Json_MapToText(mapIndex, "ds_map_secure_save");
  if (!json) return false;
  int32_t length = int32_t(std::strlen(json)) + 1;  // the terminating zero goes too
  int32_t encoded = Base64_EncodedLength(length);
  char* block = static_cast<char*>(MEM_ALLOC(size_t(SECURE_SAVE_HEADER_LENGTH) + size_t(encoded) + 4));
  char* header = SecureSave_MakeHeader();
  std::memcpy(block, header, SECURE_SAVE_HEADER_LENGTH);
  MEM_FREE(header);
  Base64_Encode(reinterpret_cast<const uint8_t*>(json), length, block + SECURE_SAVE_HEADER_LENGTH);
  MEM_FREE(json);
  bool ok = LoadSave_WriteSaveFile(fileName, block, SECURE_SAVE_HEADER_LENGTH + encoded);
  MEM_FREE(block);
  return ok;
}

int32_t SecureSave_LoadMap(const char* fileName) {
  if (!fileName) return -1;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(fileName, &size);
  if (!data) return -1;
  int32_t id = -1;
  // The size is tested first because the comparison may read 80 characters.
  if (size >= SECURE_SAVE_HEADER_LENGTH && SecureSave_CheckHeader(reinterpret_cast<const char*>(data))) {
    // The rest as a terminated text, then decoded (up to '=' or a stray character).
    int32_t rest = size - SECURE_SAVE_HEADER_LENGTH;
    char* text = static_cast<char*>(MEM_ALLOC(size_t(rest) + 1));
    std::memcpy(text, data + SECURE_SAVE_HEADER_LENGTH, size_t(rest));
    text[rest] = '\0';
    // Three bytes for each full group of four digits, plus room for a partial one: 10 digits give
    // 2 * 3 + 4 = 10.
    int32_t capacity = rest / 4 * 3 + 4;
    uint8_t* json = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity)));
    Base64_Decode(text, capacity, json, true);
    id = Json_TextToMap(reinterpret_cast<const char*>(json), -1);
    MEM_FREE(json);
    MEM_FREE(text);
  }
  MEM_FREE(data);
  return id;
}
