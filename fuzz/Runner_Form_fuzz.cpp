// libFuzzer target: any byte string as the game file. The reader must refuse
// or load it without touching memory outside the image, and without leaking.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"

namespace {

uint32_t g_sink;

int32_t AnyVariable(const char* name) { return 100000 + int32_t(std::strlen(name) & 0xFFFF); }
bool AnyFunction(const char* name, int32_t* id) {
  *id = int32_t(std::strlen(name));
  return true;
}
// Reads every byte it is given, as a texture maker would.
int32_t Texture(const uint8_t* image, uint32_t length, int32_t, bool flag) {
  for (uint32_t i = 0; image && i < length; ++i) g_sink += image[i];
  return int32_t(length & 0xFFFF) + (flag ? 1 : 0);
}
// Walks a resource table the way every later loader starts.
bool Table(const uint8_t* payload, uint32_t length, uint8_t*) {
  if (length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  for (uint32_t i = 0; i < count && 4 + 4 * uint64_t(i) + 4 <= length; ++i) {
    const uint8_t* entry = Form_Record(Form_ReadU32(payload + 4 + 4 * i), 4);
    if (entry) {
      g_sink += entry[0];
      if (const char* name = Form_String(Form_ReadU32(entry))) g_sink += uint32_t(std::strlen(name));
    }
  }
  return true;
}

void Setup() {
  std::freopen("/dev/null", "w", stdout);  // the log consoles write here
  SFormServices s = {};
  s.VariableLookup = AnyVariable;
  s.FunctionFind = AnyFunction;
  s.TextureCreateFromPage = Texture;
  Form_SetServices(s);
  for (const char* tag : {"OPTN", "EXTN", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM"})
    Chunk_SetLoader(tag, Table);
  for (const char* tag : {"SOND", "AUDO", "AGRP"}) Chunk_SetLoader(tag, Table, Table);
}

void LoadOnce(const uint8_t* data, size_t size, bool fixLength) {
  uint32_t length = 0;
  uint8_t* image = Form_ImageFromMemory(data, size, &length);
  if (!image) return;
  // Mutations rarely keep the container length right; correcting it lets
  // them reach the chunks.
  if (fixLength && length >= 8) Form_WriteU32(image + 4, length - 8);
  Form_SetAudioEngine(size & 1);
  if (Chunk_PreScan(image, length)) {
    LoadGameData();
    for (uint32_t i = 0; i < Form_State().stringCount; ++i)
      if (const char* s = Form_StringByIndex(i)) g_sink += uint32_t(std::strlen(s));
    const uint8_t* code;
    uint32_t n;
    for (uint32_t i = 0; Form_CodeEntry(i, nullptr, &code, &n); ++i)
      if (n) g_sink += code[n - 1];
  }
  DebugInfo_Load(image, length);
  Form_Free();
  Form_FreeImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  int32_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlockCount();
  LoadOnce(data, size, false);
  LoadOnce(data, size, true);
  if (MemoryManager::BytesInUse() != bytes || MemoryManager::BlockCount() != blocks) {
    std::fprintf(stderr, "tracked memory leaked\n");
    std::abort();
  }
  return 0;
}
