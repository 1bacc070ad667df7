/*
 * Describes the loaded game in one forward pass: a short header, then tagged sections written by
 * one function each. The code section carries the bytecode itself, while objects, scripts, rooms
 * and time lines refer to code by id and address, so those ids tie the sections together. Counts
 * that depend on filtering go through CountSlot, and the packet length is patched into the header
 * last. A missing entry is either skipped before anything is written for it or sent as an empty
 * record, which keeps counts and items in step.
 */
#include "Files/Debug/Debug_GameStructure.h"

#include <cstring>
#include <initializer_list>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Main.h"

namespace {

constexpr uint32_t kDebugEventTypes = 11;  // types 0 to 10 are described

// Gives 0 for null code and for code without bytecode.
uint64_t BytecodeAddress(const CCode* code) {
  return code && code->bytecode ? uint64_t(reinterpret_cast<uintptr_t>(code->bytecode->data)) : 0;
}

void WriteCodeRef(IBuffer* b, const CCode* code) {
  Debug_WriteU32(b, uint32_t(Code_Id(code)));
  Debug_WriteU64(b, BytecodeAddress(code));
}

// A count written as 0 first and patched once the items are in.
struct CountSlot {
  IBuffer* b;
  int32_t at;
  uint32_t n = 0;
  // The offset is taken in the initialiser list, before the body writes the placeholder, and so
  // points at that word.
  explicit CountSlot(IBuffer* buffer) : b(buffer), at(buffer->position) { Debug_WriteU32(b, 0); }
  // Nothing calls this on destruction: without it the count stays 0 in front of its items. Slots
  // can nest, as each keeps its own offset.
  void Patch() { Debug_PatchU32(b, at, n); }
};

// The source name of the placed instance with this running number, from the
// INST records of the debug-information file: one word per instance, the file
// offset of its name. Every read is checked against the file.
const char* PlacedInstanceName(uint32_t number) {
  const SFormState& f = Form_State();
  if (!f.debugData || !f.debugInstances || number >= f.debugInstanceCount) return nullptr;
  // Number 3 occupies bytes 12 to 15, so the length must be at least 16. The 64-bit sum keeps a
  // large number from wrapping past the test.
  if (uint64_t(number) * 4 + 4 > f.debugInstancesLength) return nullptr;
  const uint8_t* p = f.debugInstances + size_t(number) * 4;
  // Assembled byte by byte as little-endian, so the record needs no alignment.
  uint32_t offset = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  if (offset == 0 || offset >= f.debugLength) return nullptr;
  // A name counts only if its terminating zero lies inside the file. The result points into the
  // loaded data and is not a copy.
  const void* end = std::memchr(f.debugData + offset, 0, f.debugLength - offset);
  return end ? reinterpret_cast<const char*>(f.debugData + offset) : nullptr;
}

}  // namespace

void Debug_WriteCode(IBuffer* b) {
  // Code made from text (a game stored as text) is listed by its own number after the game's entries.
  Debug_WriteU32(b, uint32_t(Code_LiveCount() + Code_TextCount()));
  // The total went out before this walk and is not patched, so the two lists must hold as many
  // nodes as their counts say.
  for (const CCode* head : {Code_LiveHead(), Code_TextHead()})
    for (const CCode* c = head; c; c = c->next) {
      Debug_WriteU32(b, uint32_t(Code_Id(c)));
      Debug_WriteString(b, c->name);
      if (c->bytecode && c->bytecode->data && c->bytecode->size > 0)
        Debug_WriteBytes(b, c->bytecode->data, uint32_t(c->bytecode->size));
      else
        Debug_WriteBytes(b, nullptr, 0);
    }
}

void Debug_WriteObjects(IBuffer* b) {
  CountSlot count(b);
  for (int32_t i = 0; i < Object_Count; ++i) {
    const CObject* o = Object_Get(i);
    if (!o) continue;
    // Empty slots are skipped, so an object's place in the section does not give its index and the
    // index has to be sent.
    Debug_WriteU32(b, uint32_t(o->index));
    Debug_WriteU32(b, o->flags & 7u);
    Debug_WriteU32(b, uint32_t(o->spriteIndex));
    Debug_WriteU32(b, uint32_t(o->maskIndex));
    Debug_WriteU32(b, uint32_t(o->depth));
    Debug_WriteU32(b, uint32_t(o->parentIndex));
    Debug_WriteString(b, o->name);
    for (uint32_t type = 0; type < kDebugEventTypes; ++type) {
      const SEventSlot& slot = o->eventSlots[type];
      // Each event type sends a count, even when it is 0. Empty places within a type are skipped:
      // handlers at 0 and 3 give a count of 2 and the numbers 0 and 3.
      CountSlot handlers(b);
      for (int32_t sub = 0; sub < slot.count; ++sub) {
        const CEvent* e = slot.events ? slot.events[sub] : nullptr;
        if (!e) continue;
        Debug_WriteU32(b, uint32_t(sub));
        WriteCodeRef(b, e->code);
        Debug_WriteString(b, e->code ? e->code->name : nullptr);
        ++handlers.n;
      }
      handlers.Patch();
    }
    ++count.n;
  }
  count.Patch();
}

void Debug_WriteScripts(IBuffer* b) {
  CountSlot count(b);
  for (int32_t i = 0; i < Script_Count(); ++i) {
    if (!Script_Exists(i)) continue;
    const CScript* s = Script_Get(i);
    const CCode* code = s ? s->GetCode() : nullptr;
    if (code) {
      // The entry has to be dropped before its first write, as a partial one would shift what
      // follows.
      if (Code_Id(code) < 0) continue;
      WriteCodeRef(b, code);
    } else {
      // A compiled game's script is its native routine, with no code object:
      // its code index, and no bytecode to address (as its events).
      if (!s || s->codeIndex < 0) continue;
      Debug_WriteU32(b, uint32_t(s->codeIndex));
      Debug_WriteU64(b, 0);
    }
    Debug_WriteString(b, Script_GetName(i));
    ++count.n;
  }
  count.Patch();
}

void Debug_WriteNames(IBuffer* b) {
  Debug_WriteU32(b, uint32_t(g_BuiltinFunctionCount));
  // Built-in names are sent without a number, so their position is their index. The user variables
  // below send theirs, starting at 100000.
  for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) Debug_WriteString(b, g_BuiltinFunctions[i].name);
  Debug_WriteU32(b, uint32_t(g_BuiltinVariableCount));
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) Debug_WriteString(b, g_BuiltinVariables[i].name);
  int32_t users = Code_Variable_Count();
  Debug_WriteU32(b, uint32_t(users));
  for (int32_t i = 0; i < users; ++i) {
    const char* name = Variable_GetName(100000 + i);
    Debug_WriteU32(b, uint32_t(100000 + i));
    Debug_WriteString(b, name);
  }
  const SFormState& f = Form_State();
  Debug_WriteU64(b, uint64_t(reinterpret_cast<uintptr_t>(f.stringTable)));
  uint32_t strings = f.stringTable ? f.stringCount : 0;
  Debug_WriteU32(b, strings);
  for (uint32_t i = 0; i < strings; ++i) Debug_WriteString(b, Form_StringByIndex(i));
}

void Debug_WriteRoomCodes(IBuffer* b) {
  int32_t rooms = Room_Count();
  Debug_WriteU32(b, uint32_t(rooms));
  uint32_t placed = 0;  // running number of described instances over all rooms
  for (int32_t i = 0; i < rooms; ++i) {
    const CRoom* r = Room_GetTemplate(i);
    // A missing room still sends a name, the none word and a count of 0, so position stays equal
    // to room index. Creation code takes 12 bytes when present and 4 when not, so a reader must
    // test the first word.
    Debug_WriteString(b, r ? r->name : nullptr);
    // An id of -1 would read as the bare "none" word.
    if (r && Code_Id(r->creationCode) >= 0)
      WriteCodeRef(b, r->creationCode);
    else
      Debug_WriteU32(b, 0xFFFFFFFFu);
    CountSlot count(b);
    const SRoomEntry* entry = r ? r->entry : nullptr;
    for (int32_t k = 0; entry && entry->instances && k < entry->instanceCount; ++k) {
      const SRoomInstanceEntry& inst = entry->instances[k];
      if (inst.object < 0) continue;
      const CCode* code = inst.code >= 0 ? Code_GetByIndex(inst.code) : nullptr;
      if (Code_Id(code) < 0) continue;
      WriteCodeRef(b, code);
      // The running number advances only for instances that passed both tests above, and does so
      // even when no name is found. Counting the skipped ones would pair later instances with the
      // wrong names.
      Debug_WriteString(b, PlacedInstanceName(placed++));
      Debug_WriteU32(b, uint32_t(inst.object));
      ++count.n;
    }
    count.Patch();
  }
}

void Debug_WriteTimelines(IBuffer* b) {
  int32_t count = TimeLine_Count();
  Debug_WriteU32(b, uint32_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const CTimeLine* t = TimeLine_Get(i);
    Debug_WriteString(b, t ? TimeLine_GetName(i) : nullptr);
    int32_t moments = t ? t->GetCount() : 0;
    Debug_WriteU32(b, uint32_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const STimeLineMoment* e = t->GetEntry(m);
      Debug_WriteU32(b, uint32_t(t->GetTime(m)));
      // Written even when the event is missing, so each moment takes 16 bytes: time 4, id 4,
      // address 8.
      WriteCodeRef(b, e && e->event ? e->event->code : nullptr);
    }
  }
}

int32_t Debug_WriteGameStructure(IBuffer* b) {
  b->Seek(0, 0);
  Debug_WriteU32(b, 0xBE11C0DEu);
  Debug_WriteU32(b, 0);
  Debug_WriteU32(b, 2);
  Debug_WriteU32(b, DEBUG_TAG_VERSION);
  Debug_WriteU32(b, DEBUG_STRUCTURE_VERSION);
  Debug_WriteU32(b, uint32_t(Platform_GetOSType()));
  Debug_WriteU32(b, DEBUG_TAG_CODE);
  Debug_WriteCode(b);
  Debug_WriteU32(b, DEBUG_TAG_OBJECTS);
  Debug_WriteObjects(b);
  Debug_WriteU32(b, DEBUG_TAG_SCRIPTS);
  Debug_WriteScripts(b);
  Debug_WriteU32(b, DEBUG_TAG_NAMES);
  Debug_WriteNames(b);
  Debug_WriteU32(b, DEBUG_TAG_ROOM_CODE);
  Debug_WriteRoomCodes(b);
  Debug_WriteU32(b, DEBUG_TAG_TIMELINES);
  Debug_WriteTimelines(b);
  int32_t length = b->position;
  // Fills the zero word written second, at offset 4. The length counts from the start of the
  // buffer, header included, so it is known only after the last section.
  Debug_PatchU32(b, 4, uint32_t(length));
  DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", length);
  return length;
}
