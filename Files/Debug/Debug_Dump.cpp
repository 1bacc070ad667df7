/*
 * Turns live runtime state into flat binary records, appended at the buffer's current position.
 * Script values pass through Debug_WriteValue, whose output varies in length, so a reader has to
 * parse a record in order. Lists whose length is known only after the walk start with a zero word
 * that is patched once the items are in, so leaving early still gives a valid empty list. The
 * instance record fills absent parts with zeros to keep later fields in place. Debug_SetDSValue
 * works the other way and counts positions as Debug_WriteDSRange does, so the two must change
 * together.
 */
#include "Files/Debug/Debug_Dump.h"

#include "Files/Buffer/IBuffer.h"

#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

// The kind word goes out unmasked while the switch looks at its low 28 bits, so flags in the top
// four bits do not change which payload is written. A null string is sent as an empty one.
void Debug_WriteValue(IBuffer* b, const ScriptValue* v) {
  Debug_WriteU32(b, v->kind);
  switch (v->kind & 0x0FFFFFFFu) {
    case VALUE_REAL: Debug_WriteF64(b, v->real); break;
    case VALUE_STRING: Debug_WriteString(b, v->str ? v->str : ""); break;
    case VALUE_ARRAY:
    case VALUE_PTR: Debug_WriteU64(b, uint64_t(reinterpret_cast<uintptr_t>(v->ptr))); break;
    case VALUE_INT64: Debug_WriteU64(b, uint64_t(v->i64)); break;
    case VALUE_INT32: Debug_WriteI32(b, v->i32); break;
    default: break;
  }
}

// The offset of the count is taken before the placeholder is written, because the list is walked
// once and its length is not known until the end.
void Debug_WriteVariables(IBuffer* b, const CVariableList* list, bool wanted) {
  int32_t at = b->position;
  Debug_WriteU32(b, 0);
  if (!list || !wanted) return;
  uint32_t n = 0;
  list->ForEach([b, &n](const SVariableNode* node) {
    Debug_WriteU32(b, uint32_t(node->id));
    Debug_WriteValue(b, &node->value);
    ++n;
  });
  Debug_PatchU32(b, at, n);
}

// Follows the room's active chain without testing an instance's deleted or deactivated flag, so
// the count is that of the linked instances. With no current room the record is a single 0.
void Debug_WriteInstanceList(IBuffer* b, bool wanted) {
  int32_t at = b->position;
  Debug_WriteU32(b, 0);
  if (!wanted || !Run_CurrentRoom) return;
  uint32_t n = 0;
  for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next) {
    Debug_WriteU32(b, uint32_t(inst->id));
    Debug_WriteU32(b, uint32_t(inst->objectIndex));
    ++n;
  }
  Debug_PatchU32(b, at, n);
}

// This order is not the numbering of Debug_WriteDSRange, where 1 is the map and 2 the stack.
void Debug_WriteDSCounts(IBuffer* b) {
  int32_t grids = 0;
  DsGrid_GetTable(&grids);
  Debug_WriteU32(b, uint32_t(g_DsLists.count));
  Debug_WriteU32(b, uint32_t(g_DsStacks.count));
  Debug_WriteU32(b, uint32_t(g_DsMaps.count));
  Debug_WriteU32(b, uint32_t(g_DsQueues.count));
  Debug_WriteU32(b, uint32_t(g_DsPriorities.count));
  Debug_WriteU32(b, uint32_t(grids));
}

// --- Instance record

namespace {

// A built-in variable's value as a float, 0 when it gives no real.
float BuiltinReal(CInstance* inst, const char* name) {
  int32_t id = Variable_BuiltIn_Find(name);
  if (id < 0 || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].getter) return 0;
  ScriptValue v;
  // Starting as a real gives Value_Free a valid value even when the getter fails without setting
  // one.
  Value_SetReal(&v, 0);
  bool ok = g_BuiltinVariables[id].getter(inst, -1, &v);
  float r = ok && v.Kind() == VALUE_REAL ? float(v.real) : 0.0f;
  Value_Free(&v);
  return r;
}

// Radians to degrees: an angle of 1.5707964 becomes 90.
constexpr float kDegrees = 180.0f / 3.1415927f;

// Writes 18 four-byte fields with or without a body, so a new field also has to raise the limit of
// the zero loop. Zero bits read as 0.0 too, so one loop serves flags and floats alike.
void WritePhysics(IBuffer* b, CInstance* inst) {
  const b2Body* body = inst->physicsObject ? inst->physicsObject->body : nullptr;
  if (!body) {
    for (int k = 0; k < 18; ++k) Debug_WriteU32(b, 0);
    return;
  }
  Debug_WriteU32(b, body->IsEnabled() ? 1 : 0);
  Debug_WriteU32(b, body->IsFixedRotation() ? 1 : 0);
  Debug_WriteF32(b, body->GetAngularVelocity() * kDegrees);
  static const char* const kVelocity[] = {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                                          "phy_speed_y", "phy_position_x", "phy_position_y"};
  for (const char* name : kVelocity) Debug_WriteF32(b, BuiltinReal(inst, name));
  Debug_WriteF32(b, body->GetAngle() * kDegrees);
  Debug_WriteU32(b, body->IsBullet() ? 1 : 0);
  Debug_WriteF32(b, BuiltinReal(inst, "phy_com_x"));
  Debug_WriteF32(b, BuiltinReal(inst, "phy_com_y"));
  // Two flags carry the body type: 1 and 0 for dynamic, 0 and 1 for kinematic, 0 and 0 for static.
  Debug_WriteU32(b, body->GetType() == b2_dynamicBody ? 1 : 0);
  Debug_WriteU32(b, body->GetType() == b2_kinematicBody ? 1 : 0);
  Debug_WriteF32(b, body->GetInertia());
  Debug_WriteF32(b, body->GetMass());
  // This flag is 1 for a sleeping body, the reverse of IsAwake.
  Debug_WriteU32(b, body->IsAwake() ? 0 : 1);
}

}  // namespace

// The fields have no tags, so the order and width of these writes are the format. What comes
// before the variables has a fixed size; the variable list, the one part of varying length, is
// last.
void Debug_WriteInstance(IBuffer* b, CInstance* inst) {
  Debug_WriteU32(b, uint32_t(inst->id));
  Debug_WriteU32(b, uint32_t(inst->objectIndex));
  for (float f : {inst->x, inst->y, inst->direction, inst->friction, inst->gravity, inst->gravity_direction,
                  inst->hspeed, inst->vspeed, inst->speed, inst->xprevious, inst->yprevious})
    Debug_WriteF32(b, f);
  Debug_WriteU32(b, uint32_t(inst->sprite_index));
  Debug_WriteF32(b, inst->image_alpha);
  Debug_WriteF32(b, inst->image_angle);
  Debug_WriteU32(b, inst->image_blend);
  Debug_WriteF32(b, inst->image_index);
  Debug_WriteU32(b, uint32_t(inst->GetImageNumber()));
  Debug_WriteF32(b, inst->image_speed);
  Debug_WriteF32(b, inst->image_xscale);
  Debug_WriteF32(b, inst->image_yscale);
  for (int32_t k = 0; k < 12; ++k) Debug_WriteU32(b, uint32_t(inst->alarm[k]));
  Debug_WriteU32(b, uint32_t(inst->path_index));
  Debug_WriteF32(b, inst->path_position);
  Debug_WriteF32(b, inst->path_positionprevious);
  Debug_WriteU32(b, uint32_t(inst->path_endaction));
  Debug_WriteF32(b, inst->path_scale);
  Debug_WriteF32(b, inst->path_speed);
  Debug_WriteF32(b, inst->path_orientation);
  Debug_WriteF32(b, inst->xstart);
  Debug_WriteF32(b, inst->ystart);
  Debug_WriteU32(b, inst->persistent ? 1 : 0);
  Debug_WriteF32(b, inst->depth);
  Debug_WriteU32(b, inst->visible ? 1 : 0);
  Debug_WriteI32(b, inst->mask_index);
  Debug_WriteU32(b, inst->solid ? 1 : 0);
  // Without this the edges could date from before the last change. It also means that writing the
  // record can modify the instance.
  if (inst->bboxDirty) inst->Compute_BoundingBox();
  Debug_WriteI32(b, inst->bbox_top);
  Debug_WriteI32(b, inst->bbox_bottom);
  Debug_WriteI32(b, inst->bbox_left);
  Debug_WriteI32(b, inst->bbox_right);
  const CSprite* sprite = Sprite_Get(inst->sprite_index);
  if (sprite) {
    // Size and origin keep the sign of the scale: a width of 32 at an image_xscale of -2 is sent
    // as -64.
    Debug_WriteF32(b, float(sprite->width * inst->image_xscale));
    Debug_WriteF32(b, float(sprite->height * inst->image_yscale));
    Debug_WriteF32(b, float(sprite->xOrigin * inst->image_xscale));
    Debug_WriteF32(b, float(sprite->yOrigin * inst->image_yscale));
  } else {
    // Four zeros replace size and origin, so the physics fields start at the same offset with or
    // without a sprite.
    for (int k = 0; k < 4; ++k) Debug_WriteF32(b, 0);
  }
  WritePhysics(b, inst);
  Debug_WriteU32(b, uint32_t(inst->timeline_index));
  Debug_WriteU32(b, inst->timeline_running ? 1 : 0);
  Debug_WriteF32(b, inst->timeline_speed);
  Debug_WriteF32(b, inst->timeline_position);
  Debug_WriteU32(b, inst->timeline_loop ? 1 : 0);
  Debug_WriteVariables(b, inst->variables, true);
}

// --- ds containers

int32_t Debug_WriteRange(IBuffer* b, int32_t total, int32_t start) {
  // The total is sent even when no element follows, which lets the reader tell an empty container
  // from a start past the end.
  Debug_WriteU32(b, uint32_t(total));
  int32_t count;
  if (start < 0) {
    count = total <= 50 ? total : 0;
  } else {
    // With a total of 120, start 100 gives 20 elements, start 0 gives 50 and start 150 gives none.
    int64_t left = int64_t(total) - start;
    count = int32_t(left < 0 ? 0 : left > 50 ? 50 : left);
  }
  Debug_WriteU32(b, uint32_t(count));
  return count;
}

namespace {
// Stands where the total, or a grid's width, would be, so a missing container differs from an
// empty one, which sends 0.
constexpr uint32_t kMissing = 0xFFFFFFFFu;

// An index above 0x7FFFFFFF would turn negative in the cast, so it gives null before the table is
// asked.
template <typename T>
T* Slot(const TDsSlotTable<T>& table, uint32_t index) {
  return index <= 0x7FFFFFFFu ? table.Get(int32_t(index)) : nullptr;
}

// For a grid, start names a column rather than an element. A start inside the width sends that one
// column in full, whatever its height; one at or past the width sends no cells.
void WriteGridRange(IBuffer* b, CDS_Grid* g, int32_t start) {
  int32_t w = g->Width(), h = g->Height();
  Debug_WriteU32(b, uint32_t(w));
  Debug_WriteU32(b, uint32_t(h));
  int32_t first = 0, columns = 0;
  if (start < 0) {
    // The product is taken in 64 bits because two large sides can overflow int32_t. A 20 by 20
    // grid (400 cells) is sent whole, while a 21 by 20 one (420) sends its size and 0 columns.
    columns = int64_t(w) * h <= 400 ? w : 0;
  } else if (start < w) {
    first = start;
    columns = 1;
  }
  Debug_WriteU32(b, uint32_t(columns));
  for (int32_t x = first; x < first + columns; ++x)
    for (int32_t y = 0; y < h; ++y) Debug_WriteValue(b, g->Cell(x, y));
}
}  // namespace

// A case that finds its container returns after writing it, and break leads to the missing marker
// at the end. An unknown kind returns without writing a word.
void Debug_WriteDSRange(IBuffer* b, uint32_t kind, uint32_t index, int32_t start) {
  // Debug_WriteRange gets the raw start, whose sign selects its mode; the element reads use this
  // one, clamped to 0.
  int32_t from = start < 0 ? 0 : start;
  switch (kind) {
    case 0: {
      CDS_List* l = Slot(g_DsLists, index);
      if (!l) break;
      int32_t n = Debug_WriteRange(b, l->Size(), start);
      for (int32_t i = 0; i < n; ++i) Debug_WriteValue(b, &l->m_values[from + i]);
      return;
    }
    case 1: {
      CDS_Map* m = Slot(g_DsMaps, index);
      if (!m) break;
      int32_t n = Debug_WriteRange(b, m->Size(), start);
      // A map has no numeric positions, so the start is reached by stepping on from the first
      // entry.
      DsMapEntry* e = m->FindFirst();
      for (int32_t k = 0; k < from && e; ++k) e = m->FindNext(&e->key);
      for (int32_t i = 0; i < n; ++i) {
        if (!e) {
          DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", m->Size(), start, n);
          continue;
        }
        Debug_WriteValue(b, &e->key);
        Debug_WriteValue(b, &e->value);
        e = m->FindNext(&e->key);
      }
      return;
    }
    case 2: {
      CDS_Stack* s = Slot(g_DsStacks, index);
      if (!s) break;
      int32_t n = Debug_WriteRange(b, s->Size(), start);
      // Position 0 is the top of the stack: with 5 values, positions 0 and 1 read m_values[4] and
      // m_values[3].
      for (int32_t i = 0; i < n; ++i) Debug_WriteValue(b, &s->m_values[s->m_count - 1 - from - i]);
      return;
    }
    case 3: {
      CDS_Queue* q = Slot(g_DsQueues, index);
      if (!q) break;
      int32_t n = Debug_WriteRange(b, q->Size(), start);
      // Positions count from the head: with m_head at 3, position 0 is m_values[3].
      for (int32_t i = 0; i < n; ++i) Debug_WriteValue(b, &q->m_values[q->m_head + from + i]);
      return;
    }
    case 4: {
      CDS_Priority* p = Slot(g_DsPriorities, index);
      if (!p) break;
      int32_t n = Debug_WriteRange(b, p->Size(), start);
      for (int32_t i = 0; i < n; ++i) {
        Debug_WriteValue(b, &p->m_values[from + i]);
        const ScriptValue& pr = p->m_priorities[from + i];
        // The priority follows as a bare float64 without a kind word, and one that is not a real
        // is sent as 0.
        Debug_WriteF64(b, pr.Kind() == VALUE_REAL ? pr.real : 0.0);
      }
      return;
    }
    case 5: {
      CDS_Grid* g = index <= 0x7FFFFFFFu ? DsGrid_Get(int32_t(index)) : nullptr;
      if (!g) break;
      WriteGridRange(b, g, start);
      return;
    }
    default:
      return;
  }
  Debug_WriteU32(b, kMissing);
}

// Each case just finds the target, checking the position against the current size, and the
// replacement happens once at the end. Only grids use row. A map entry keeps its key and a
// priority queue element keeps its priority.
bool Debug_SetDSValue(uint32_t kind, uint32_t index, uint32_t position, uint32_t row, const ScriptValue* value) {
  ScriptValue* target = nullptr;
  switch (kind) {
    case 0: {
      CDS_List* l = Slot(g_DsLists, index);
      if (l && position < uint32_t(l->Size())) target = &l->m_values[position];
      break;
    }
    case 1: {
      CDS_Map* m = Slot(g_DsMaps, index);
      if (!m || position >= uint32_t(m->Size())) break;
      DsMapEntry* e = m->FindFirst();
      for (uint32_t k = 0; k < position && e; ++k) e = m->FindNext(&e->key);
      if (e) target = &e->value;
      break;
    }
    case 2: {
      CDS_Stack* s = Slot(g_DsStacks, index);
      if (s && position < uint32_t(s->Size())) target = &s->m_values[s->m_count - 1 - int32_t(position)];
      break;
    }
    case 3: {
      CDS_Queue* q = Slot(g_DsQueues, index);
      if (q && position < uint32_t(q->Size())) target = &q->m_values[q->m_head + int32_t(position)];
      break;
    }
    case 4: {
      CDS_Priority* p = Slot(g_DsPriorities, index);
      if (p && position < uint32_t(p->Size())) target = &p->m_values[position];
      break;
    }
    case 5: {
      CDS_Grid* g = index <= 0x7FFFFFFFu ? DsGrid_Get(int32_t(index)) : nullptr;
      if (g && position < uint32_t(g->Width()) && row < uint32_t(g->Height()))
        target = g->Cell(int32_t(position), int32_t(row));
      break;
    }
    default:
      break;
  }
  if (!target) return false;
  // The old content is released first, or the copy would overwrite it and lose its memory. value
  // must not point at the target itself, which is already freed when Value_Copy reads it.
  Value_Free(target);
  Value_Copy(target, value);
  // The priority queue indexes its values: the index follows the new one.
  if (kind == 4) Slot(g_DsPriorities, index)->Rebuild();
  return true;
}

// --- Array rows

void Debug_WriteArrayRows(IBuffer* b, uint64_t reference, const ScriptArray* array, int32_t start) {
  // The reference is echoed and not followed; elements are read through array. A null array gives
  // 0 rows, which makes count 0 as well, so the loop below does not touch the pointer.
  Debug_WriteU64(b, reference);
  int32_t rows = array && array->rows ? array->rowCount : 0;
  Debug_WriteU32(b, uint32_t(rows));
  Debug_WriteU32(b, uint32_t(start));
  int32_t first = start < 0 ? 0 : start, count;
  if (start < 0) {
    count = rows <= 10 ? rows : 0;
  } else {
    // With 25 rows, start 20 sends 5, start 0 sends 10 and start 30 sends none.
    int64_t left = int64_t(rows) - start;
    count = int32_t(left < 0 ? 0 : left > 10 ? 10 : left);
  }
  Debug_WriteU32(b, uint32_t(count));
  for (int32_t r = first; r < first + count; ++r) {
    const ScriptArrayRow& row = array->rows[r];
    // A row without storage is sent as empty whatever its length says. The limit of 10 applies to
    // rows; the elements of a row are all sent.
    int32_t n = row.elements ? row.length : 0;
    Debug_WriteU32(b, uint32_t(n));
    for (int32_t k = 0; k < n; ++k) Debug_WriteValue(b, &row.elements[k]);
  }
}

// --- Call stack

namespace {
// Callback for VM_WalkFrames; user is the buffer that Debug_WriteCallStack passed in. A frame
// without self or other sends 0 for that id.
void WriteFrame(void* user, const VMFrameInfo& f) {
  IBuffer* b = static_cast<IBuffer*>(user);
  Debug_WriteU64(b, uint64_t(reinterpret_cast<uintptr_t>(f.bytecode)));
  Debug_WriteU32(b, uint32_t(f.pc));
  Debug_WriteU32(b, f.self ? uint32_t(f.self->id) : 0);
  Debug_WriteU32(b, f.other ? uint32_t(f.other->id) : 0);
  Debug_WriteU32(b, uint32_t(f.argumentCount));
  // Values in the stack block may sit at any byte: copy each before writing.
  for (int32_t k = 0; k < f.argumentCount; ++k) {
    ScriptValue v;
    // A plain byte copy shares any string or array with the frame, so it must not be handed to
    // Value_Free.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(f.arguments) + size_t(k) * sizeof(ScriptValue), sizeof v);
    Debug_WriteValue(b, &v);
  }
  Debug_WriteVariables(b, f.locals, true);
}

}  // namespace

void Debug_WriteCallStack(IBuffer* b, const VMContext* ctx, bool wanted) {
  if (!wanted || !ctx) {
    // Sits where the argument count would be and cannot be mistaken for one, as that is clamped
    // between 0 and SCRIPT_ARG_COUNT.
    Debug_WriteU32(b, 0xFFFFFFFFu);
    return;
  }
  // The running script's arguments are the live argument slots, as many as
  // argument_count reads; a saved frame holds its caller's count.
  int32_t a = VM_ArgumentCount < 0 ? 0 : VM_ArgumentCount > SCRIPT_ARG_COUNT ? SCRIPT_ARG_COUNT : VM_ArgumentCount;
  Debug_WriteU32(b, uint32_t(a));
  for (int32_t k = 0; k < a; ++k) Debug_WriteValue(b, &g_ScriptArguments[k]);
  int32_t at = b->position;
  Debug_WriteU32(b, 0);
  int32_t frames = VM_WalkFrames(ctx, WriteFrame, b);
  Debug_PatchU32(b, at, uint32_t(frames));
}

void Debug_WriteGraphicsState(IBuffer* b, bool wanted) {
  if (!wanted) {
    Debug_WriteU32(b, 0);
    return;
  }
  // The number of words that follow: 32 render states, colour, alpha and the 3D flag. A new field
  // has to raise it.
  Debug_WriteU32(b, 35);
  for (int32_t id = 1; id <= 32; ++id) Debug_WriteU32(b, uint32_t(g_RenderStateCache.wanted[id]));
  Debug_WriteU32(b, GR_GetColour());
  // The cast cuts off the fraction, so adding 0.5 rounds to nearest: an alpha of 0.5 gives 127.5 +
  // 0.5 = 128.
  Debug_WriteU32(b, uint32_t(GR_GetAlpha() * 255.0f + 0.5f));
  Debug_WriteU32(b, GR_3D_GetMode() ? 1 : 0);
}

void Debug_WriteSurfaceList(IBuffer* b, bool wanted) {
  if (!wanted) {
    Debug_WriteU32(b, 0);
    return;
  }
  int32_t slots = GR_Texture_Count();
  Debug_WriteI32(b, slots);
  if (slots <= 0) return;
  Debug_WriteI32(b, g_AppSurface.surfaceId);
  // The first call passes no array and just asks for the number; the second fills the block
  // allocated from it.
  int32_t n = GR_Surface_Ids(nullptr, 0);
  Debug_WriteU32(b, uint32_t(n));
  if (n <= 0) return;
  int32_t* ids = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(n)));
  int32_t got = GR_Surface_Ids(ids, n);
  // n has already been sent, so n ids must follow; if the second call gives fewer, the rest become
  // -1.
  for (int32_t k = 0; k < n; ++k) Debug_WriteI32(b, k < got ? ids[k] : -1);
  MEM_FREE(ids);
}
