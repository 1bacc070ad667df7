#include "Files/Background/Background_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/Network_Http.h"
#include "Files/Support/DS_Map.h"
#include "Files/Runner/Runner_Form.h"
#include "Platform/MemoryManager.h"

namespace {
CBackground** g_Backgrounds = nullptr;
char** g_Names = nullptr;
int32_t g_Count = 0;

void Grow(int32_t n) {
  g_Backgrounds = static_cast<CBackground**>(MEM_REALLOC(g_Backgrounds, sizeof(CBackground*) * n));
  g_Names = static_cast<char**>(MEM_REALLOC(g_Names, sizeof(char*) * n));
  for (int32_t i = g_Count; i < n; ++i) {
    g_Backgrounds[i] = nullptr;
    g_Names[i] = nullptr;
  }
  g_Count = n;
}

bool LoadBGND(const uint8_t* payload, uint32_t length, uint8_t* base) {
  return Background_Load(payload, length, base, Form_State().length);
}
}  // namespace

STARTUP_CODE void Background_Init() {
  for (int32_t i = 0; i < g_Count; ++i) {
    delete g_Backgrounds[i];
    MEM_FREE(g_Names[i]);
  }
  MEM_FREE(g_Backgrounds);
  MEM_FREE(g_Names);
  g_Backgrounds = nullptr;
  g_Names = nullptr;
  g_Count = 0;
}

bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength) {
  if (length < 4 || Form_ReadU32(payload) > (length - 4) / 4) {
    DebugConsole->Output("BGND chunk refused: its entry table does not fit in %u bytes\n", length);
    return false;
  }
  uint32_t count = Form_ReadU32(payload);
  Background_Init();
  if (count > 0) Grow(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    if (off == 0) continue;
    CBackground* b = new CBackground();
    if (!b->LoadFromChunk(base, baseLength, off)) {
      delete b;
      return false;
    }
    const char* text = FormCheck_TextAt(base, baseLength, Form_ReadU32(base + off));
    if (text == nullptr) text = "";
    g_Names[i] = String_Dup(text);
    g_Backgrounds[i] = b;
  }
  return true;
}

STARTUP_CODE void Background_InitTextures() {
  for (int32_t i = 0; i < g_Count; ++i)
    if (g_Backgrounds[i] != nullptr) g_Backgrounds[i]->InitTexture();
}

bool Background_Exists(int32_t index) {
  return index >= 0 && index < g_Count && g_Backgrounds[index] != nullptr;
}

CBackground* Background_Get(int32_t index) { return index >= 0 && index < g_Count ? g_Backgrounds[index] : nullptr; }

const char* Background_GetName(int32_t index) {
  if (!Background_Exists(index) || g_Names[index] == nullptr) return "<undefined>";
  return g_Names[index];
}

int32_t Background_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Count; ++i)
    if (g_Backgrounds[i] != nullptr && g_Names[i] != nullptr && strcmp(g_Names[i], name) == 0) return i;
  return -1;
}

int32_t Background_Count() { return g_Count; }

int32_t Background_NewEntry() {
  int32_t i = g_Count;
  Grow(g_Count + 1);
  char buf[40];
  snprintf(buf, sizeof buf, "__newbackground%d", i);
  g_Names[i] = String_Dup(buf);
  g_Backgrounds[i] = new CBackground();
  return i;
}

int32_t Background_CreateEmpty() { return Background_NewEntry(); }

bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  delete g_Backgrounds[index];
  g_Backgrounds[index] = nullptr;
  MEM_FREE(g_Names[index]);
  g_Names[index] = nullptr;
  return true;
}

STARTUP_CODE void Background_Free() {
  for (int32_t i = 0; i < g_Count; ++i)
    if (g_Backgrounds[i] != nullptr) g_Backgrounds[i]->FreeTexture();
  Background_Init();
}

STARTUP_CODE void Background_InstallLoader() {
  Chunk_SetLoader("BGND", LoadBGND);
  Chunk_SetReset(eReset_Background, Background_Init);
}

namespace {
bool FileExists(const char* name) { return LoadSave_FileExists(name); }

CBackground* SlotBackground(int32_t index) {
  if (g_Backgrounds[index] == nullptr) g_Backgrounds[index] = new CBackground();
  return g_Backgrounds[index];
}
}  // namespace

namespace {
// What a download needs to fill the background once the data is in.
struct SBackgroundDownload {
  int32_t index;
  uint32_t flags;  // 1 transparent, 2 smooth, 4 preload
};

bool IsWebName(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }

void StartDownload(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
  auto* options = static_cast<SBackgroundDownload*>(MEM_ALLOC(sizeof(SBackgroundDownload)));
  options->index = index;
  options->flags = (transparent ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u);
  HttpGet(url, Background_AddCompletion, Background_AddCleanup, options);
}
}  // namespace

int32_t Background_AddCompletion(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* o = static_cast<const SBackgroundDownload*>(userData);
  const char* url = request->url ? request->url : "";
  int32_t size = request->data != nullptr ? request->dataLength : 0;
  *outMap = DsMap_CreateFromArgs(4, "filename", 0.0, url, "id", double(o ? o->index : -1), nullptr, "http_status",
                                 double(request->httpStatus), nullptr, "status", size > 0 ? 0.0 : -1.0, nullptr);
  if (o == nullptr || request->httpStatus != 200 || size <= 0 || !Background_Exists(o->index))
    return BACKGROUND_IMAGE_LOADED;
  bool transparent = o->flags & 1;
  // A failed decode logs and leaves the background as it was.
  g_Backgrounds[o->index]->DecodeImage(url, request->data, uint32_t(size), transparent, o->flags & 2, o->flags & 4,
                                       !transparent);
  return BACKGROUND_IMAGE_LOADED;
}

void Background_AddCleanup(HTTP_REQ_CONTEXT* request) {
  MEM_FREE(request->userData);
  request->userData = nullptr;
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  if (name == nullptr) return -1;
  if (IsWebName(name)) {
    int32_t index = Background_NewEntry();
    StartDownload(name, index, transparent, smooth, preload);
    return index;
  }
  if (!FileExists(name)) return -1;
  int32_t index = Background_NewEntry();
  if (!g_Backgrounds[index]->LoadFromFile(name, transparent, smooth, preload, !transparent)) {
    // The next addition takes the index again.
    delete g_Backgrounds[index];
    g_Backgrounds[index] = nullptr;
    MEM_FREE(g_Names[index]);
    g_Names[index] = nullptr;
    g_Count = index;
    return -1;
  }
  return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
  if (index < 0 || index >= g_Count || name == nullptr) return false;
  if (IsWebName(name)) {
    SlotBackground(index);
    // The image arrives with the Image Loaded event.
    StartDownload(name, index, transparent, smooth, preload);
    return false;
  }
  if (!FileExists(name)) return false;
  return SlotBackground(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
}

int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  int32_t copy = Background_NewEntry();
  g_Backgrounds[copy]->Assign(g_Backgrounds[index]);
  g_Backgrounds[copy]->ReadBackFromPage();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  if (!Background_Exists(source) || destination < 0 || destination >= g_Count) return false;
  if (destination != source) SlotBackground(destination)->Assign(g_Backgrounds[source]);
  return true;
}
