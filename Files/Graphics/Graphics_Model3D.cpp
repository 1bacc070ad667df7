/*
 * Keeps 3D models in a table indexed by id, each a list of drawing commands plus one recorded
 * vertex batch per texture value. Commands come from Model3D_AddCommand, directly or out of a
 * parsed text file. The first draw with a texture value replays them through the 3D layer into a
 * new batch; later draws find that batch and submit it again. Clearing a model drops commands and
 * batches together.
 */
#include "Graphics/Graphics_Model3D.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Graphics/Graphics_3DPrimitive.h"
#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_Recorder.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Texture.h"
#include "IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

namespace {
Model3D** g_models = nullptr;
int32_t g_modelCount = 0, g_modelCapacity = 0;
SFreeSlots g_freeModels;  // destroyed models' ids, reused lowest first

// Commands in a file beyond this are refused: a model is drawn through
// one batch, and a count this large only comes from a damaged file.
constexpr int32_t kMaxCommands = 1 << 22;

// Copying the bytes keeps the float's exact pattern; AsFloat is the way back.
uint32_t Bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
float AsFloat(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}
// Integers from floats by truncation, with values outside int32 (and NaN) held to the range.
int32_t Trunc(float f) {
  // NaN is the one value unequal to itself; it becomes 0.
  if (!(f == f)) return 0;
  // The largest float below 2^31, so what passes this test fits the cast at the end.
  if (f >= 2147483520.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return int32_t(f);
}
}  // namespace

// Words count from 1 here. The list has to agree with Replay, which reads these words as colours,
// flags or whole numbers. Kind 0 is not in it: its word 1 is stored as a float and rounded at
// replay.
bool Model3D_WordIsInteger(int32_t kind, int32_t word) {
  switch (kind) {
    case 3: return word == 4;
    case 5: return word == 6;
    case 7: return word == 7;
    case 9: return word == 9;
    case 11:
    case 12: return word == 9 || word == 10;
    case 13: return word == 9;
    default: return false;
  }
}

// An integer word comes back as a float, exact up to 2^24, which covers a 24-bit colour.
float Model3D_WordFloat(const SModelCommand& c, int32_t word) {
  uint32_t w = c.words[word - 1];
  return Model3D_WordIsInteger(c.kind, word) ? float(int32_t(w)) : AsFloat(w);
}

int32_t Model3D_Create() {
  int32_t id = Table_TakeSlot(&g_models, &g_modelCount, &g_modelCapacity, &g_freeModels);
  g_models[id] = static_cast<Model3D*>(MEM_ALLOC(sizeof(Model3D)));
  // All zero bytes make a valid empty model: no commands, no batches, no capacity.
  memset(g_models[id], 0, sizeof(Model3D));
  return id;
}

Model3D* Model3D_Get(int32_t id) { return id >= 0 && id < g_modelCount ? g_models[id] : nullptr; }
int32_t Model3D_TableSize() { return g_modelCount; }

// The model itself and its id stay usable afterwards. Each batch has to free its vertex lists and
// device buffers before its own block goes, since nothing else points to them.
void Model3D_Clear(Model3D* m) {
  if (!m) return;
  for (int32_t i = 0; i < m->count; ++i) MEM_FREE(m->commands[i]);
  MEM_FREE(m->commands);
  m->commands = nullptr;
  m->count = m->capacity = 0;
  GraphicsRecorder* b = m->first;
  while (b) {
    GraphicsRecorder* next = b->next;
    b->FreeArrays();
    MEM_FREE(b);
    b = next;
  }
  m->first = m->last = nullptr;
  m->batchCount = 0;
}

void Model3D_Destroy(int32_t id) {
  Model3D* m = Model3D_Get(id);
  if (!m) return;
  Model3D_Clear(m);
  MEM_FREE(m);
  // Emptied before the id is given back, so Model3D_Get answers null until the slot is filled
  // again.
  g_models[id] = nullptr;
  g_freeModels.Push(id);
}

STARTUP_CODE void Model3D_FreeAll() {
  for (int32_t i = 0; i < g_modelCount; ++i) Model3D_Destroy(i);
  MEM_FREE(g_models);
  g_models = nullptr;
  g_modelCount = g_modelCapacity = 0;
  // Ids kept here would belong to the table just freed.
  g_freeModels.Clear();
}

void Model3D_ReleaseAllBuffers() {
  for (int32_t i = 0; i < g_modelCount; ++i)
    if (g_models[i])
      for (GraphicsRecorder* b = g_models[i]->first; b; b = b->next) Model3D_ReleaseBuffers(b);
}

void Model3D_AddCommand(Model3D* m, int32_t kind, const float words[10]) {
  if (!m) return;
  if (m->count == m->capacity) {
    // Capacity runs 32, 64, 128 and so on: the 33rd command grows the list to 64.
    int32_t cap = m->count == 0 ? 32 : m->count * 2;
    m->commands = static_cast<SModelCommand**>(MEM_REALLOC(m->commands, sizeof(SModelCommand*) * size_t(cap)));
    m->capacity = cap;
  }
  auto* c = static_cast<SModelCommand*>(MEM_ALLOC(sizeof(SModelCommand)));
  c->kind = kind;
  // An integer word is cut towards zero, so 255.9 is stored as 255; any other word keeps the
  // float's bits.
  for (int32_t w = 1; w <= 10; ++w)
    c->words[w - 1] = Model3D_WordIsInteger(kind, w) ? uint32_t(Trunc(words[w - 1])) : Bits(words[w - 1]);
  m->commands[m->count++] = c;
}

bool Model3D_Save(Model3D* m, const char* path) {
  if (!m || !path || !path[0]) return false;
  FILE* f = fopen(path, "w");
  if (!f) return false;
  bool ok = fprintf(f, "%d\n%d\n", 100, m->count) > 0;
  for (int32_t i = 0; i < m->count && ok; ++i) {
    const SModelCommand& c = *m->commands[i];
    ok = fprintf(f, "%d", c.kind) > 0;
    // Four decimals are kept, so 0.00004 is saved as 0.0000. The padding to ten characters is
    // harmless, as ParseCommand skips blanks.
    for (int32_t w = 1; w <= 10 && ok; ++w) ok = fprintf(f, " %10.4f", double(Model3D_WordFloat(c, w))) > 0;
    ok = ok && fputc('\n', f) != EOF;
  }
  // Closed first, so the file is not left open after a failed write; a failure on closing also
  // makes the result false.
  ok = fclose(f) == 0 && ok;
  return ok;
}

namespace {
// Carriage returns, line feeds and zero bytes all end a line, and runs of them are skipped, so
// empty lines never come out. A line too long for the buffer is cut and flagged, but still read to
// its end, which leaves the position on a line boundary.
struct LineReader {
  const uint8_t* data;
  int32_t size, at;
  // The next line (without its end) into out; false at the end of the data.
  bool Next(char* out, int32_t capacity, bool* tooLong) {
    *tooLong = false;
    while (at < size && (data[at] == 0 || data[at] == '\n' || data[at] == '\r')) ++at;
    if (at >= size) return false;
    int32_t n = 0;
    while (at < size && data[at] != 0 && data[at] != '\n' && data[at] != '\r') {
      if (n < capacity - 1) out[n++] = char(data[at]);
      else *tooLong = true;
      ++at;
    }
    out[n] = 0;
    return true;
  }
};

// A whole decimal integer, nothing else on the line but blanks.
bool ParseCount(const char* s, int32_t* out) {
  // An overflow shows only in errno, which strtol does not clear itself.
  errno = 0;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (end == s || errno) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end || v < 0 || v > kMaxCommands) return false;
  *out = int32_t(v);
  return true;
}

// The kind and up to ten finite numbers; numbers missing at the end of the
// line read as 0, as the format's reader takes them.
bool ParseCommand(const char* s, int32_t* kind, float words[10]) {
  char* end = nullptr;
  errno = 0;
  long k = strtol(s, &end, 10);
  if (end == s || errno || k < 0 || k > 15) return false;
  *kind = int32_t(k);
  const char* p = end;
  for (int32_t i = 0; i < 10; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) break;
    errno = 0;
    double v = strtod(p, &end);
    // The bound lies just under the largest float, so the cast below stays finite.
    if (end == p || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    words[i] = float(v);
    p = end;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // An eleventh number or other trailing text makes the whole line bad.
  return *p == 0;
}

// The commands of a whole file into `out` (empty on entry); false for a damaged file.
bool ParseModel(Model3D* out, const uint8_t* data, int32_t size) {
  if (!data || size <= 0) return false;
  LineReader r{data, size, 0};
  char line[512];
  bool tooLong = false;
  // An exact comparison: even a blank after the 100 is refused.
  if (!r.Next(line, sizeof line, &tooLong) || tooLong || strcmp(line, "100") != 0) {
    DebugConsole->Output("d3d_model_load - not a model file\n");
    return false;
  }
  int32_t count = 0;
  if (!r.Next(line, sizeof line, &tooLong) || tooLong || !ParseCount(line, &count)) {
    DebugConsole->Output("d3d_model_load - bad command count\n");
    return false;
  }
  // Lines after the last counted command are not looked at.
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = 0;
    float words[10] = {};
    if (!r.Next(line, sizeof line, &tooLong) || tooLong || !ParseCommand(line, &kind, words)) {
      DebugConsole->Output("d3d_model_load - bad command %d of %d\n", i + 1, count);
      return false;
    }
    Model3D_AddCommand(out, kind, words);
  }
  return true;
}
}  // namespace

bool Model3D_LoadFromMemory(Model3D* m, const uint8_t* data, int32_t size) {
  if (!m) return false;
  // A damaged file is refused whole and the model kept, rather than drawn half or emptied.
  Model3D read;
  // A scratch model on the stack: Model3D_Clear frees what hangs off it, not the struct. On
  // failure that is the commands read so far.
  memset(&read, 0, sizeof read);
  if (!ParseModel(&read, data, size)) {
    Model3D_Clear(&read);
    return false;
  }
  // The old commands and batches go before the new list moves in, so no batch of the former
  // contents can be drawn. The command array now belongs to m, which is why the scratch model is
  // not cleared on this path.
  Model3D_Clear(m);
  m->commands = read.commands;
  m->count = read.count;
  m->capacity = read.capacity;
  return true;
}

bool Model3D_Load(Model3D* m, const char* path) {
  if (!m) return false;
  int32_t size = 0;
  uint8_t* data = path ? LoadSave_ReadWholeFile(path, &size) : nullptr;
  if (!data) return false;
  bool ok = Model3D_LoadFromMemory(m, data, size);
  MEM_FREE(data);
  return ok;
}

namespace {
// The words are copied into a 1-based array so that their numbers match those of
// Model3D_WordIsInteger.
void Replay(const SModelCommand& c, int64_t texture) {
  float w[11];
  for (int32_t i = 1; i <= 10; ++i) w[i] = Model3D_WordFloat(c, i);
  auto col = [&](int32_t i) { return uint32_t(int32_t(w[i])); };
  switch (c.kind) {
    // Rounded rather than cut, so that 3.9999 still gives kind 4.
    case 0: GR_3D_PrimitiveBegin(Trunc(std::nearbyint(w[1])), texture); break;
    case 1: GR_3D_PrimitiveEnd(); break;
    case 2: GR_3D_AddVertex(w[1], w[2], w[3]); break;
    case 3: GR_3D_AddVertexColour(w[1], w[2], w[3], col(4), w[5]); break;
    case 4: GR_3D_AddVertexTexture(w[1], w[2], w[3], w[4], w[5]); break;
    case 5: GR_3D_AddVertexTextureColour(w[1], w[2], w[3], w[4], w[5], col(6), w[7]); break;
    case 6: GR_3D_AddVertexNormal(w[1], w[2], w[3], w[4], w[5], w[6]); break;
    case 7: GR_3D_AddVertexNormalColour(w[1], w[2], w[3], w[4], w[5], w[6], col(7), w[8]); break;
    case 8: GR_3D_AddVertexNormalTexture(w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]); break;
    case 9: GR_3D_AddVertexNormalTextureColour(w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], col(9), w[10]); break;
    case 10: GR_3D_DrawBlock(w[1], w[2], w[3], w[4], w[5], w[6], texture, w[7], w[8]); break;
    case 11:
      GR_3D_DrawCylinder(w[1], w[2], w[3], w[4], w[5], w[6], texture, w[7], w[8], w[9] != 0, int32_t(w[10]));
      break;
    case 12: GR_3D_DrawCone(w[1], w[2], w[3], w[4], w[5], w[6], texture, w[7], w[8], w[9] != 0, int32_t(w[10])); break;
    case 13: GR_3D_DrawEllipsoid(w[1], w[2], w[3], w[4], w[5], w[6], texture, w[7], w[8], int32_t(w[9])); break;
    case 14: GR_3D_DrawWall(w[1], w[2], w[3], w[4], w[5], w[6], texture, w[7], w[8]); break;
    case 15: GR_3D_DrawFloor(w[1], w[2], w[3], w[4], w[5], w[6], texture, w[7], w[8]); break;
    default: break;
  }
}

}  // namespace

void Model3D_Draw(Model3D* m, float x, float y, float z, int64_t texture) {
  if (!m) return;
  // The lowest bit is dropped here and in Recolour, so that both compare like with like:
  // 0xFF0000FF and 0xFF0000FE count as the same draw colour.
  uint32_t drawColour = g_DrawState.colour & ~1u;
  GraphicsRecorder* b = m->first;
  while (b && b->textureValue != texture) b = b->next;
  if (b) {
    if (uint32_t(b->recordedColour) != drawColour) b->Recolour(g_DrawState.colour);
  } else {
    b = static_cast<GraphicsRecorder*>(MEM_ALLOC(sizeof(GraphicsRecorder)));
    b->Init();
    b->recordedColour = int32_t(drawColour);
    b->textureValue = texture;
    b->previous = m->last;
    if (m->last) m->last->next = b;
    else m->first = b;
    m->last = b;
    ++m->batchCount;
    // Whatever was being recorded before is put back after the replay; until then the 3D layer's
    // primitives belong to this batch.
    GraphicsRecorder* outer = g_3DPrim.recording;
    g_3DPrim.recording = b;
    for (int32_t i = 0; i < m->count; ++i) Replay(*m->commands[i], texture);
    if (!b->usedDrawColour) b->recordedColour = 0;
    g_3DPrim.recording = outer;
  }
  // Looked up at every draw: a texture freed since the batch was made (a freed surface) binds nothing.
  b->texture = GR_TextureFromHandle(texture);
  Model3D_SubmitBuffers(b, x, y, z);
}
