/*
 * Builds vertex formats from script calls and turns them into device vertex declarations. One
 * format at a time is under construction: begin allocates it, each add call appends an element
 * with its own mask bit, and end stores it in the table, creates its declaration and returns its
 * id. Begin and the add calls return -1 even when they succeed; errors are reported separately.
 * Finished formats stay in the table until everything is freed, while their declarations can be
 * released earlier with the device.
 */
#include "Graphics_API/Graphics_VertexFormat.h"

#include <cstdio>
#include <cstring>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

#include "Files/Code/Code_Builtin.h"

namespace {
CVertexFormat** g_formats = nullptr;
int32_t g_formatCount = 0, g_formatCapacity = 0;
// Owned here from begin until end passes it to the table; null means no format is open.
CVertexFormat* g_building = nullptr;
// Mask bit for the next element, doubled after each one. After 32 elements the shift leaves 0,
// which the add calls take as full.
uint32_t g_nextBit = 0;

// Indexed by element type 1 to 6; entry 0 stands in for a type out of range.
const uint8_t kDeclTypes[7] = {HDECL_UNUSED, HDECL_FLOAT1, HDECL_FLOAT2, HDECL_FLOAT3, HDECL_FLOAT4, HDECL_COLOR,
                               HDECL_UBYTE4};
// Indexed by element usage 1 to 14, with entry 0 for a usage out of range. Some codes share a
// device usage.
const uint8_t kDeclUsages[15] = {0,
                                 HDECLUSAGE_POSITION,
                                 HDECLUSAGE_COLOR,
                                 HDECLUSAGE_NORMAL,
                                 HDECLUSAGE_TEXCOORD,
                                 HDECLUSAGE_BLENDWEIGHT,
                                 HDECLUSAGE_BLENDWEIGHT,
                                 HDECLUSAGE_TANGENT,
                                 HDECLUSAGE_TANGENT,
                                 HDECLUSAGE_BINORMAL,
                                 HDECLUSAGE_TESSFACTOR,
                                 HDECLUSAGE_POSITIONT,
                                 HDECLUSAGE_FOG,
                                 HDECLUSAGE_DEPTH,
                                 HDECLUSAGE_SAMPLE};

// The declaration belongs to the device, so it is released only while there is one; the element
// array and the format are heap blocks and are freed either way.
void FreeFormat(CVertexFormat* f) {
  if (!f) return;
  if (f->declaration)
    if (IHostRenderDevice* d = GR_D3D_Device()) d->ReleaseVertexDeclaration(f->declaration);
  MEM_FREE(f->elements);
  MEM_FREE(f);
}
}  // namespace

// Types 1 to 4 are one to four floats; types 5 and 6 pack four bytes into one 4-byte unit.
int32_t VertexFormat_TypeSize(int32_t type) {
  static const int32_t kSizes[7] = {0, 4, 8, 12, 16, 4, 4};
  return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

// Elements are packed without padding, each starting where the sizes before it end. Two floats, a
// colour and two more floats (types 2, 5, 2) get offsets 0, 8 and 12, and the stride ends at 20.
// The new stride is returned.
int32_t CVertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
  int32_t offset = 0;
  for (int32_t i = 0; i < count; ++i) offset += VertexFormat_TypeSize(elements[i].type);
  elements = static_cast<SVertexElement*>(MEM_REALLOC(elements, sizeof(SVertexElement) * size_t(count + 1)));
  elements[count++] = SVertexElement{offset, type, usage, bit};
  mask |= bit;
  stride = offset + VertexFormat_TypeSize(type);
  return stride;
}

void CVertexFormat::CreateDeclaration() {
  IHostRenderDevice* d = GR_D3D_Device();
  declaration = nullptr;
  if (!d) return;
  // Room for 32 elements, as many as the mask has bits, plus the end marker.
  HostVertexElement list[33];
  int32_t seen[15] = {};
  for (int32_t i = 0; i < count && i < 32; ++i) {
    const SVertexElement& e = elements[i];
    int32_t t = e.type >= 1 && e.type <= 6 ? e.type : 0;
    int32_t u = e.usage >= 1 && e.usage <= 14 ? e.usage : 0;
    // The last field numbers repeats of a usage: the first texture coordinate gets index 0, the
    // second index 1.
    list[i] = HostVertexElement{0, uint16_t(e.offset), kDeclTypes[t], 0, kDeclUsages[u], uint8_t(seen[u]++)};
  }
  int32_t n = count < 32 ? count : 32;
  list[n] = HostVertexElement{0xFF, 0, HDECL_UNUSED, 0, 0, 0};
  declaration = d->CreateVertexDeclaration(list);
}

// Without wrap, only whole vertices between start and size are touched: start 30, size 100 and
// stride 20 allow 3. With wrap, the data is treated as a ring and positions past the end continue
// at byte 0.
void CVertexFormat::SwapByteOrder(uint8_t* data, int32_t vertices, uint32_t start, uint32_t size, bool wrap) const {
  if (!data || size == 0 || stride <= 0 || vertices <= 0) return;
  if (!wrap) {
    if (start >= size) return;
    int64_t fit = int64_t(size - start) / stride;
    if (vertices > fit) vertices = int32_t(fit);
  }
  uint64_t base = wrap ? start % size : start;
  for (int32_t v = 0; v < vertices; ++v) {
    for (int32_t i = 0; i < count; ++i) {
      // A float element has as many 4-byte units as its type number; the packed types have one.
      int32_t units = elements[i].type >= 1 && elements[i].type <= 4 ? elements[i].type : 1;
      for (int32_t k = 0; k < units; ++k) {
        uint64_t at = base + uint64_t(elements[i].offset) + uint64_t(k) * 4;
        uint8_t* b[4];
        // Each byte is wrapped by itself, so a unit split across the end of the ring is still
        // reversed correctly.
        for (int32_t j = 0; j < 4; ++j) b[j] = data + (wrap ? (at + uint64_t(j)) % size : at + uint64_t(j));
        uint8_t t0 = *b[0], t1 = *b[1];
        *b[0] = *b[3];
        *b[1] = *b[2];
        *b[2] = t1;
        *b[3] = t0;
      }
    }
    base = wrap ? (base + uint64_t(stride)) % size : base + uint64_t(stride);
  }
}

// The marker bit must be set, so a plain vertex size is never taken for a format. Id 0x1000002
// gives index 2.
CVertexFormat* VertexFormat_Get(int32_t id) {
  if (id < 0 || !(uint32_t(id) & GR_VERTEX_FORMAT_ID_BIT)) return nullptr;
  int32_t index = int32_t(uint32_t(id) & ~GR_VERTEX_FORMAT_ID_BIT);
  return index < g_formatCount ? g_formats[index] : nullptr;
}

STARTUP_CODE void VertexFormat_FreeAll() {
  for (int32_t i = 0; i < g_formatCount; ++i) FreeFormat(g_formats[i]);
  MEM_FREE(g_formats);
  g_formats = nullptr;
  g_formatCount = g_formatCapacity = 0;
  // A format begun but not ended is not in the table and needs freeing separately.
  FreeFormat(g_building);
  g_building = nullptr;
  g_nextBit = 0;
}

void VertexFormat_ReleaseDeclarations() {
  IHostRenderDevice* d = GR_D3D_Device();
  for (int32_t i = 0; i < g_formatCount; ++i) {
    if (g_formats[i]->declaration && d) d->ReleaseVertexDeclaration(g_formats[i]->declaration);
    // Cleared even without a device, so a later FreeFormat does not release the same declaration
    // twice.
    g_formats[i]->declaration = nullptr;
  }
}

// --- built-ins

namespace {

void Result(ScriptValue* r, double d) {
  Result_SetReal(r, d);
}

BUILTIN(F_Begin) {
  (void)self, (void)other, (void)args;
  Result(result, -1);
  if (argc != 0) return Error_Report("vertex_format_begin(): Illegal argument count", false);
  // The open format is left as it was, and further add calls still extend it.
  if (g_building)
    return Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.", false);
  g_building = static_cast<CVertexFormat*>(MEM_ALLOC(sizeof(CVertexFormat)));
  memset(g_building, 0, sizeof(CVertexFormat));
  g_nextBit = 1;
}

// Shared body of the add calls that take no arguments; they differ only in name, type and usage. A
// failed check reports the error and leaves the open format unchanged.
void AddFixed(ScriptValue* result, int32_t argc, const char* name, int32_t type, int32_t usage) {
  Result(result, -1);
  char text[160];
  if (argc != 0) {
    snprintf(text, sizeof text, "%s(): Illegal argument count", name);
    return Error_Report(text, false);
  }
  if (!g_building) {
    snprintf(text, sizeof text, "%s(): haven't started a new format.", name);
    return Error_Report(text, false);
  }
  // Tested after g_building, because the bit is also 0 when no format is open.
  if (g_nextBit == 0) {
    snprintf(text, sizeof text, "%s(): Too many elements", name);
    return Error_Report(text, false);
  }
  g_building->AddElement(type, usage, g_nextBit);
  g_nextBit <<= 1;
}

BUILTIN(F_AddPosition) {
  (void)self, (void)other, (void)args;
  AddFixed(result, argc, "vertex_format_add_position", 2, 1);
}
BUILTIN(F_AddPosition3D) {
  (void)self, (void)other, (void)args;
  AddFixed(result, argc, "vertex_format_add_position_3d", 3, 1);
}
BUILTIN(F_AddColour) { (void)self, (void)other, (void)args; AddFixed(result, argc, "vertex_format_add_colour", 5, 2); }
BUILTIN(F_AddNormal) { (void)self, (void)other, (void)args; AddFixed(result, argc, "vertex_format_add_normal", 3, 3); }
BUILTIN(F_AddTexcoord) {
  (void)self, (void)other, (void)args;
  AddFixed(result, argc, "vertex_format_add_textcoord", 2, 4);
}

BUILTIN(F_AddCustom) {
  (void)self, (void)other;
  Result(result, -1);
  if (argc != 2) return Error_Report("vertex_format_add_custom(): Illegal argument count", false);
  if (args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_REAL)
    return Error_Report("vertex_format_add_custom(): incorrect formats.", false);
  if (!g_building) return Error_Report("vertex_format_add_custom(): haven't started a new format.", false);
  if (g_nextBit == 0) return Error_Report("vertex_format_add_custom(): Too many elements", false);
  int32_t type = Value_TruncInt32(args[0].real), usage = Value_TruncInt32(args[1].real);
  // Checked here because AddElement stores what it is given, and a type outside the range would
  // add no bytes to the stride.
  if (type < 1 || type > 6) return Error_Report("vertex_format_add_custom(): illegal types", false);
  if (usage < 1 || usage > 14) return Error_Report("vertex_format_add_custom(): illegal usage", false);
  g_building->AddElement(type, usage, g_nextBit);
  g_nextBit <<= 1;
}

BUILTIN(F_End) {
  (void)self, (void)other, (void)args;
  Result(result, -1);
  if (argc != 0) return Error_Report("vertex_format_end(): Illegal argument count", false);
  if (!g_building) return Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.", false);
  Table_GrowForOne(&g_formats, g_formatCount, &g_formatCapacity);
  // The id is the table index with the marker bit set, so the first format gets 0x1000000.
  g_building->id = int32_t(uint32_t(g_formatCount) | GR_VERTEX_FORMAT_ID_BIT);
  g_formats[g_formatCount++] = g_building;
  // Without a device the declaration stays null, but the format is still stored and its id
  // returned.
  g_building->CreateDeclaration();
  Result(result, g_building->id);
  // The table owns the format now; clearing this lets the next begin succeed.
  g_building = nullptr;
  g_nextBit = 0;
}
}  // namespace

// The last number matches the argument count each built-in checks for itself.
STARTUP_CODE void InitVertexFormatFunctions() {
  Function_Add("vertex_format_begin", F_Begin, 0);
  Function_Add("vertex_format_add_position", F_AddPosition, 0);
  Function_Add("vertex_format_add_position_3d", F_AddPosition3D, 0);
  Function_Add("vertex_format_add_colour", F_AddColour, 0);
  Function_Add("vertex_format_add_normal", F_AddNormal, 0);
  Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0);
  Function_Add("vertex_format_add_custom", F_AddCustom, 2);
  Function_Add("vertex_format_end", F_End, 0);
}

