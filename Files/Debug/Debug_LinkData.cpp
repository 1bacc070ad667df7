// The debugger's data requests: arrays, ds containers (read and set),
// buffer blocks and surface or texture pixels.
#include <initializer_list>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Dump.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Platform/MemoryManager.h"

namespace {

// An array reference from the debugger is only followed when a live value
// reachable from the game holds it: the globals, the instances' own
// variables, the running script's locals, or arrays inside those.
const ScriptArray* FindInValue(const ScriptValue* v, uint64_t reference, int32_t depth);
// ForEach is not stopped at a match; once found is set, the remaining nodes are passed over, so
// the first match wins.
const ScriptArray* FindInList(const CVariableList* list, uint64_t reference) {
  if (!list) return nullptr;
  const ScriptArray* found = nullptr;
  list->ForEach([&found, reference](const SVariableNode* node) {
    if (!found) found = FindInValue(&node->value, reference, 0);
  });
  return found;
}
// Searches depth first and only compares the reference with addresses of live arrays; the number
// itself is never dereferenced. Depth runs from 0 to 8, so nine nested levels are searched, and an
// array that contains itself cannot recurse without end.
const ScriptArray* FindInValue(const ScriptValue* v, uint64_t reference, int32_t depth) {
  if (v->Kind() != VALUE_ARRAY || !v->arr || depth > 8) return nullptr;
  if (uint64_t(reinterpret_cast<uintptr_t>(v->arr)) == reference) return v->arr;
  for (int32_t r = 0; v->arr->rows && r < v->arr->rowCount; ++r) {
    const ScriptArrayRow& row = v->arr->rows[r];
    for (int32_t e = 0; row.elements && e < row.length; ++e)
      if (const ScriptArray* a = FindInValue(&row.elements[e], reference, depth + 1)) return a;
  }
  return nullptr;
}
// Looks in the globals first, then the current script's locals, then the current room's instances,
// deactivated ones included. Null means that no live value within the searched depth holds the
// reference.
const ScriptArray* FindArray(uint64_t reference) {
  if (reference == 0) return nullptr;
  if (const ScriptArray* a = FindInList(Variable_Globals(), reference)) return a;
  if (VM_CurrentContext)
    if (const ScriptArray* a = FindInList(VM_CurrentContext->locals, reference)) return a;
  if (Run_CurrentRoom) {
    for (SInstanceList* list : {&Run_CurrentRoom->active, &Run_CurrentRoom->deactivated})
      for (CInstance* inst = list->first; inst; inst = inst->next)
        if (const ScriptArray* a = FindInList(inst->variables, reference)) return a;
  }
  return nullptr;
}

// The bytes of every live texture's pixels: one reply never copies more, so
// a request that names the same large texture again and again stays bounded.
int64_t AllTexturePixelBytes() {
  int64_t total = 0;
  // Four bytes per pixel, multiplied in 64 bits: a 1024 by 1024 texture adds 4,194,304.
  for (int32_t i = 0; i < GR_Texture_Count(); ++i)
    if (GR_Texture_Exists(i))
      if (STexture* t = GR_Texture_Get(i)) total += int64_t(t->Width()) * t->Height() * 4;
  return total;
}

}  // namespace

// Command 11.
bool DebugLink_Arrays(DebugReader& r, IBuffer* b) {
  uint32_t n = r.U32();
  // An entry is 12 bytes: an 8-byte reference and a 4-byte start.
  if (r.failed || n > r.Remaining() / 12) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    if (DebugLink_ReplyFull(b)) return false;
    uint64_t reference = r.U64();
    int32_t start = r.I32();
    // The reference is looked up again for every entry, so an array freed since the debugger
    // learned its address is not followed through the old pointer.
    Debug_WriteArrayRows(b, reference, FindArray(reference), start);
  }
  return true;
}

// Command 12.
bool DebugLink_DsContents(DebugReader& r, IBuffer* b) {
  uint32_t n = r.U32();
  if (r.failed || n > r.Remaining() / 12) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    if (DebugLink_ReplyFull(b)) return false;
    uint32_t kind = r.U32(), index = r.U32(), start = r.U32();
    Debug_WriteU32(b, kind);
    Debug_WriteU32(b, index);
    // A negative start is echoed as 0, while the range writer still receives the signed value.
    Debug_WriteU32(b, int32_t(start) < 0 ? 0 : start);
    // For a kind above 5 the entry ends after the three echoed words.
    if (kind <= 5) Debug_WriteDSRange(b, kind, index, int32_t(start));
  }
  return true;
}

// Command 16.
bool DebugLink_SetDsValue(DebugReader& r, IBuffer* b) {
  // The declarators are evaluated from left to right, so the words are taken in packet order;
  // reordering them would change the format.
  uint32_t kind = r.U32(), index = r.U32(), position = r.U32(), row = r.U32(), valueKind = r.U32();
  if (r.failed) return false;
  ScriptValue value;
  // Kind 1 is followed by a string; any other kind is read as a double.
  if (valueKind == 1) {
    char* text = r.String();
    if (r.failed) return false;
    Value_SetString(&value, text ? text : "");
    MEM_FREE(text);
  } else {
    double d = r.F64();
    if (r.failed) return false;
    Value_SetReal(&value, d);
  }
  // A set that fails is answered with 0 and does not close the link. The local value is released
  // here in both cases.
  Debug_WriteU32(b, Debug_SetDSValue(kind, index, position, row, &value) ? 1 : 0);
  Value_Free(&value);
  return true;
}

// Command 15.
bool DebugLink_Buffers(DebugReader& r, IBuffer* b) {
  int32_t n = r.I32();
  if (r.failed || n < 0 || uint32_t(n) > r.Remaining() / 8) return false;
  Debug_WriteU32(b, uint32_t(n));
  for (int32_t k = 0; k < n; ++k) {
    if (DebugLink_ReplyFull(b)) return false;
    int32_t index = r.I32();
    uint32_t block = r.U32();
    Debug_WriteU32(b, uint32_t(index));
    IBuffer* buf = Buffer_Get(index);
    // The reply buffer itself counts as missing, since it would be changing while its own contents
    // were copied into it.
    if (!buf || buf == b) {
      // All ones in the place of the size marks a missing buffer, and the entry ends there.
      Debug_WriteU32(b, 0xFFFFFFFFu);
      continue;
    }
    int32_t size = buf->size;
    Debug_WriteU32(b, uint32_t(size));
    Debug_WriteU32(b, uint32_t(buf->kind));
    Debug_WriteU32(b, uint32_t(buf->alignment));
    Debug_WriteU32(b, uint32_t(buf->position));
    // Widened before the multiplication, because a large block number times 1024 does not fit in
    // 32 bits.
    int64_t m = int64_t(block) * 1024;
    // A block past the end falls back to the last one: with size 2500, block 9 gives 9216, which
    // becomes 2048 with 452 bytes left. Size 2048 gives 1024 and a full block, and an empty buffer
    // gives offset 0 and length 0.
    if (m >= size) m = size > 0 ? int64_t((size - 1) / 1024) * 1024 : 0;
    int64_t length = size - m;
    if (length < 0) length = 0;
    if (length > 1024) length = 1024;
    // The offset really used is sent, so the debugger can tell when its block was moved back.
    Debug_WriteU32(b, uint32_t(m));
    Debug_WriteU32(b, uint32_t(length));
    if (length > 0) Debug_WriteRaw(b, buf->data + m, int32_t(length));
  }
  return true;
}

// Command 17: a surface (texture flag 0) or a texture slot, read back as
// 32-bit pixels; -1 for anything missing, and without a graphics device.
bool DebugLink_Images(DebugReader& r, IBuffer* b) {
  int32_t n = r.I32();
  if (r.failed || n < 0 || uint32_t(n) > r.Remaining() / 8) return false;
  Debug_WriteU32(b, uint32_t(n));
  // The total is worked out once per request, and only when pixels can be read at all.
  const int64_t budget = n > 0 && GR_D3D_Device() && !g_DebugLink.onDebuggerThread ? AllTexturePixelBytes() : 0;
  for (int32_t k = 0; k < n; ++k) {
    if (DebugLink_ReplyFull(b)) return false;
    int32_t id = r.I32();
    uint32_t textureFlag = r.U32();
    int32_t slot = id, surface = -1;
    // With flag 0 the id names a surface and the slot comes from it; otherwise the id is the slot
    // and the surface is sent as -1.
    if (textureFlag == 0) {
      SSurface* s = GR_D3D_Device() ? GR_Surface_Find(id) : nullptr;
      slot = s ? s->textureSlot : -1;
      surface = id;
    }
    STexture* t = GR_D3D_Device() && slot >= 0 && !g_DebugLink.onDebuggerThread ? GR_Texture_Get(slot) : nullptr;
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    // With 6 MB of textures in all, a 4 MB one named twice is sent once: the second would bring
    // the reply to 8 MB and is answered with -1. The size is tested before the read, so a refused
    // image costs no copy.
    if (t && g_DebugLink.replyPixels + int64_t(t->Width()) * t->Height() * 4 <= budget) {
      // Drawing still batched has to reach the device first, or the pixels would lack it.
      GraphicsFlush();
      w = t->Width();
      h = t->Height();
      pixels = GR_D3D_ReadTexturePixels(t, 0, 0, w, h);
    }
    // A failed read looks the same to the debugger as a missing image: a single -1 and no size
    // words.
    if (!pixels) {
      Debug_WriteI32(b, -1);
      continue;
    }
    Debug_WriteI32(b, slot);
    Debug_WriteI32(b, surface);
    Debug_WriteU32(b, uint32_t(w));
    Debug_WriteU32(b, uint32_t(h));
    Debug_WriteU32(b, uint32_t(w) * uint32_t(h) * 4);
    Debug_WriteRaw(b, pixels, w * h * 4);
    // Only pixels really written count against the budget. The copy is freed per entry, so a long
    // request holds one image at a time besides the reply.
    g_DebugLink.replyPixels += int64_t(w) * h * 4;
    MEM_FREE(pixels);
  }
  return true;
}
