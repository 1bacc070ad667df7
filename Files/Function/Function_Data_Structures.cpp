/*
 * Implements the script functions for stacks, queues, lists, maps and priority queues, plus the
 * shared precision setting. A call passes through the same stages: check the argument count, turn
 * the first argument into a slot number, look the container up in its global table, then let the
 * container object do the work. Small Return helpers release what result held before writing the
 * answer. If the count or the lookup fails, most routines leave result untouched, while the map
 * forms that answer success or failure through Add or Replace set it to 0 beforehand. Lists and
 * maps can hold marked values that refer to other containers, and those marks are removed from
 * what scripts get back.
 */
#include "Files/Function/Function_Data_Structures.h"

#include "Files/Code/Code_Error.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"

// In C++ a const pointer at namespace scope is private to its file unless an extern declaration
// precedes it, so use from another file depends on such a declaration in the included headers.
const char* const DS_MSG_ARGUMENT_COUNT = "Illegal argument count";

namespace {

// These two texts are used by AddMarked when the value to nest does not name a live container.
const char* const MSG_INVALID_LIST_VALUE = "Invalid list index for value";
const char* const MSG_INVALID_MAP_VALUE = "Invalid map index for value";

// Routines read their arguments by position; a direct call with fewer is refused.
bool HaveArgs(int32_t argc, int32_t needed) {
  // The number needed is a minimum; surplus arguments pass.
  if (argc >= needed) return true;
  Error_Report(DS_MSG_ARGUMENT_COUNT, false);
  return false;
}

// Rounds, so 2.7 names slot 3. Most routines here read ids and positions this way.
int32_t IdArg(const ScriptValue* args, int32_t i) { return Ds_RoundToInt(Ds_ArgNumber(&args[i])); }
// Truncates, so 2.7 names slot 2. DsStackPush and DsListFindIndex use it, and switching them to
// rounding would change which container a fractional id reaches.
int32_t IdArgTruncated(const ScriptValue* args, int32_t i) { return Ds_TruncateToInt(Ds_ArgNumber(&args[i])); }

// The container an id argument names, or null after the missing-structure report.
template <typename T>
T* Lookup(const TDsSlotTable<T>& table, int32_t id) {
  T* c = table.Get(id);
  // The report is made here, so callers need only return on null and must not report again.
  if (!c) Ds_ReportMissing();
  return c;
}

// Frees first because result may still hold an earlier value that owns memory; overwriting it
// directly would lose that memory.
void ReturnReal(ScriptValue* result, double d) {
  Value_Free(result);
  Value_SetReal(result, d);
}

void ReturnUndefined(ScriptValue* result) {
  Value_Free(result);
  Value_SetUndefined(result);
}

// The old result is released before v is read, so v must not point at result or at anything result
// owns.
void ReturnCopy(ScriptValue* result, const ScriptValue* v) {
  Value_Free(result);
  Value_Copy(result, v);
}

// Values and keys out of lists and maps lose their marks.
void ReturnUnmarked(ScriptValue* result, const ScriptValue* v) {
  ReturnCopy(result, v);
  // Only the copy in result is masked; the stored value keeps its marks.
  result->kind &= VALUE_KIND_MASK;
}

// Copies an unmarked value or real 0 (empty stack, queue or priority queue).
void ReturnValueOrZero(ScriptValue* result, const ScriptValue* v) {
  // Null is the container's way of saying it had nothing to return.
  if (v) ReturnCopy(result, v);
  else ReturnReal(result, 0);
}

// Destroy forms: lists and maps ignore an emptied slot inside the table.
template <typename T>
bool DestroyableInTable(const TDsSlotTable<T>& table, int32_t id, bool quietWhenEmptied) {
  if (table.Valid(id)) return true;
  // With a count of 5, an emptied slot 3 is silent if quietWhenEmptied is set, but ids -1 and 5
  // are reported in either case.
  if (!(quietWhenEmptied && id >= 0 && id < table.count)) Ds_ReportMissing();
  return false;
}

// Requires an id that has already passed DestroyableInTable, because the slot is indexed without a
// check.
template <typename T>
void DestroySlot(TDsSlotTable<T>& table, int32_t id) {
  T* c = table.slots[id];
  // The slot is cleared before the delete, so the table does not hold a pointer to a container
  // that is being destroyed.
  table.slots[id] = nullptr;
  delete c;
}

}  // namespace

// Takes no container id: the number goes to a setting shared by the data structure code, and
// result is not written.
DS_BUILTIN(DsSetPrecision) {
  if (!HaveArgs(argc, 1)) return;
  DsValue_SetPrecision(Ds_ArgNumber(&args[0]));
}

// --- Stacks

DS_BUILTIN(DsStackCreate) { ReturnReal(result, DsStack_NewIndex()); }

DS_BUILTIN(DsStackDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // Passing false means that destroying the same stack twice reports the second attempt.
  if (DestroyableInTable(g_DsStacks, id, false)) DestroySlot(g_DsStacks, id);
}

DS_BUILTIN(DsStackClear) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) s->Clear();
}

DS_BUILTIN(DsStackCopy) {
  if (!HaveArgs(argc, 2)) return;
  // The destination is the first argument. It is looked up first, so when both ids are missing
  // only one report is made.
  CDS_Stack* dst = Lookup(g_DsStacks, IdArg(args, 0));
  if (!dst) return;
  CDS_Stack* src = Lookup(g_DsStacks, IdArg(args, 1));
  if (src) dst->Copy(src);
}

DS_BUILTIN(DsStackSize) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) ReturnReal(result, s->Size());
}

DS_BUILTIN(DsStackEmpty) {
  if (!HaveArgs(argc, 1)) return;
  // Scripts receive the answer as a real, 1 for empty and 0 otherwise. A missing stack gives
  // neither.
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) ReturnReal(result, s->Empty() ? 1 : 0);
}

DS_BUILTIN(DsStackPush) {
  // HaveArgs is not used here, so a call that is too short gets the missing-structure report
  // instead of the argument count message.
  if (argc < 2) {  // the id alone pushes nothing and is reported like a missing structure
    Ds_ReportMissing();
    return;
  }
  CDS_Stack* s = Lookup(g_DsStacks, IdArgTruncated(args, 0));
  if (!s) return;
  for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}

DS_BUILTIN(DsStackPop) {
  if (!HaveArgs(argc, 1)) return;
  // The pointer from Pop is copied straight away, and an empty stack answers 0, just as a popped
  // real 0 would; DsStackEmpty tells the two apart.
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) ReturnValueOrZero(result, s->Pop());
}

DS_BUILTIN(DsStackTop) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) ReturnValueOrZero(result, s->Top());
}

// --- Queues

DS_BUILTIN(DsQueueCreate) { ReturnReal(result, DsQueue_NewIndex()); }

DS_BUILTIN(DsQueueDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // As with stacks, an emptied queue slot is reported, and DestroySlot does the removal.
  if (DestroyableInTable(g_DsQueues, id, false)) DestroySlot(g_DsQueues, id);
}

DS_BUILTIN(DsQueueClear) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) q->Clear();
}

DS_BUILTIN(DsQueueCopy) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Queue* dst = Lookup(g_DsQueues, IdArg(args, 0));
  if (!dst) return;
  CDS_Queue* src = Lookup(g_DsQueues, IdArg(args, 1));
  // A missing source leaves the destination as it was, because Copy is not reached.
  if (src) dst->Copy(src);
}

DS_BUILTIN(DsQueueSize) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnReal(result, q->Size());
}

DS_BUILTIN(DsQueueEmpty) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnReal(result, q->Empty() ? 1 : 0);
}

DS_BUILTIN(DsQueueEnqueue) {
  // An id without values is accepted and enqueues nothing.
  if (!HaveArgs(argc, 1)) return;
  CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0));
  if (!q) return;
  for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

DS_BUILTIN(DsQueueDequeue) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnValueOrZero(result, q->Dequeue());
}

DS_BUILTIN(DsQueueHead) {
  if (!HaveArgs(argc, 1)) return;
  // Head and tail reads share the empty rule of DsQueueDequeue: null turns into real 0.
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnValueOrZero(result, q->Head());
}

DS_BUILTIN(DsQueueTail) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnValueOrZero(result, q->Tail());
}

// --- Lists

DS_BUILTIN(DsListCreate) {
  int32_t id = DsList_NewIndex();
  // Unlike DsStackCreate, which returns its new index directly, a list is constructed here and
  // stored under the number first.
  DsList_Store(id, new CDS_List());
  ReturnReal(result, id);
}

DS_BUILTIN(DsListDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // Lists go through their own destroy function instead of DestroySlot, and true keeps a repeated
  // destroy silent.
  if (DestroyableInTable(g_DsLists, id, true)) DsList_DestroyById(id);
}

DS_BUILTIN(DsListClear) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Clear();
}

DS_BUILTIN(DsListCopy) {
  if (!HaveArgs(argc, 2)) return;
  CDS_List* dst = Lookup(g_DsLists, IdArg(args, 0));
  if (!dst) return;
  CDS_List* src = Lookup(g_DsLists, IdArg(args, 1));
  if (src) dst->Copy(src);
}

DS_BUILTIN(DsListSize) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) ReturnReal(result, l->Size());
}

DS_BUILTIN(DsListEmpty) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) ReturnReal(result, l->Empty() ? 1 : 0);
}

DS_BUILTIN(DsListAdd) {
  if (argc < 2) {  // the id alone adds nothing and is reported like a missing structure
    Ds_ReportMissing();
    return;
  }
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  // Starts at 1 to skip the id; each further argument becomes one Add call.
  for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}

DS_BUILTIN(DsListInsert) {
  if (!HaveArgs(argc, 3)) return;
  // The position is rounded like an id, so 1.6 means position 2; the list itself decides what to
  // do with one out of range.
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Insert(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListReplace) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Replace(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListDelete) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Delete(IdArg(args, 1));
}

DS_BUILTIN(DsListFindIndex) {
  if (!HaveArgs(argc, 2)) return;
  // The search answer is passed on as a real exactly as FindIndex gives it.
  if (CDS_List* l = Lookup(g_DsLists, IdArgTruncated(args, 0))) ReturnReal(result, l->FindIndex(&args[1]));
}

DS_BUILTIN(DsListFindValue) {
  if (!HaveArgs(argc, 2)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  // Undefined means there is no element at that position. The list's own pointer is copied, so the
  // script does not share the stored element.
  if (ScriptValue* v = l->Get(IdArg(args, 1))) ReturnUnmarked(result, v);
  else ReturnUndefined(result);
}

namespace {

// Shared by the two mark forms. It changes the stored element through the pointer from Get, and
// leaves both the list and result alone if there is no such element.
void MarkListValue(ScriptValue* result, int32_t argc, ScriptValue* args, uint32_t mark) {
  if (!HaveArgs(argc, 2)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  ScriptValue* v = l->Get(IdArg(args, 1));
  if (!v) return;
  // The mark is ORed in so that the element keeps its basic kind, which ReturnUnmarked then
  // recovers with the mask.
  v->kind |= mark;
  ReturnUnmarked(result, v);
}

}  // namespace

DS_BUILTIN(DsListMarkAsList) { MarkListValue(result, argc, args, VALUE_MARK_LIST); }
DS_BUILTIN(DsListMarkAsMap) { MarkListValue(result, argc, args, VALUE_MARK_MAP); }

DS_BUILTIN(DsListSort) {
  if (!HaveArgs(argc, 2)) return;
  // A flag of 0.5 or more passes true to Sort; 0.49 and NaN pass false.
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Sort(Ds_ArgNumber(&args[1]) >= 0.5);
}

DS_BUILTIN(DsListShuffle) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Shuffle();
}

DS_BUILTIN(DsListSet) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Set(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListSetPost) {
  if (!HaveArgs(argc, 3)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  int32_t pos = IdArg(args, 1);
  // A negative position ends the call before Set and before result is masked.
  if (pos < 0) return;
  // Set is given result as an extra argument; the following mask clears any marks from what it
  // holds afterwards.
  l->Set(pos, &args[2], result);
  result->kind &= VALUE_KIND_MASK;
}

DS_BUILTIN(DsListSetPre) {
  if (!HaveArgs(argc, 3)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  // The copy comes from the argument before the list is changed, so result is the value the script
  // passed in.
  ReturnCopy(result, &args[2]);
  l->Set(IdArg(args, 1), &args[2]);
}

// --- Maps

DS_BUILTIN(DsMapCreate) {
  int32_t buckets = CDS_Map::DEFAULT_BUCKETS;
  // Only a count of exactly one is read as a bucket number; with any other count the default is
  // used.
  if (argc == 1) buckets = Ds_TruncateToInt(Ds_ArgNumber(&args[0]));
  int32_t id = DsMap_NewIndex();
  // The map has to be in its slot before the id is returned, since later calls find it only
  // through the table.
  DsMap_Store(id, new CDS_Map(buckets));
  ReturnReal(result, id);
}

DS_BUILTIN(DsMapDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // A map slot already emptied is skipped silently, the same rule as for lists.
  if (DestroyableInTable(g_DsMaps, id, true)) DsMap_DestroyById(id);
}

DS_BUILTIN(DsMapClear) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Clear();
}

DS_BUILTIN(DsMapCopy) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Map* dst = Lookup(g_DsMaps, IdArg(args, 0));
  if (!dst) return;
  CDS_Map* src = Lookup(g_DsMaps, IdArg(args, 1));
  if (src) dst->Copy(src);
}

DS_BUILTIN(DsMapSize) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnReal(result, m->Size());
}

DS_BUILTIN(DsMapEmpty) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnReal(result, m->Empty() ? 1 : 0);
}

DS_BUILTIN(DsMapAdd) {
  // This 0 covers both refusals below, so a script sees 0 for a missing map as well as for an Add
  // that fails.
  ReturnReal(result, 0);
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnReal(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(DsMapSet) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Set(&args[1], &args[2]);
}

DS_BUILTIN(DsMapSetPre) {
  if (!HaveArgs(argc, 3)) return;
  // Taken before the lookup, so the passed value is returned even if the map does not exist.
  ReturnCopy(result, &args[2]);
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Set(&args[1], &args[2]);
}

DS_BUILTIN(DsMapSetPost) {
  if (!HaveArgs(argc, 3)) return;
  CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0));
  if (!m) return;
  // The map works on result directly, which is why the masking is done separately on the next
  // line.
  m->Set(&args[1], &args[2], result);
  result->kind &= VALUE_KIND_MASK;
}

namespace {

// ds_map_add_list and its three twins: the value must be a plain real naming a
// live list (or map); it goes in marked, so the map owns that container.
void AddMarked(ScriptValue* result, int32_t argc, ScriptValue* args, bool isMap, bool replace) {
  // Default answer for a short call, a missing map and an invalid nested id alike.
  ReturnReal(result, 0);
  if (!HaveArgs(argc, 3)) return;
  CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0));
  if (!m) return;
  const ScriptValue* value = &args[2];
  // A value that is not a plain real becomes -1 and is refused; a real such as 3.8 is truncated to
  // 3.
  int32_t nested = value->kind == VALUE_REAL ? Ds_TruncateToInt(value->real) : -1;
  // The kind test comes first, so Valid is not called at all for a value of another kind.
  bool valid = value->kind == VALUE_REAL && (isMap ? g_DsMaps.Valid(nested) : g_DsLists.Valid(nested));
  if (!valid) {
    Error_Report(isMap ? MSG_INVALID_MAP_VALUE : MSG_INVALID_LIST_VALUE, false);
    return;
  }
  // Marking a copy keeps the argument in args unchanged for the caller.
  ScriptValue marked = *value;
  marked.kind = isMap ? VALUE_MARK_MAP : VALUE_MARK_LIST;
  // Both paths take the marked copy; only the map operation differs, and its success becomes 1 or
  // 0.
  bool outcome = replace ? m->Replace(&args[1], &marked) : m->Add(&args[1], &marked);
  ReturnReal(result, outcome ? 1 : 0);
}

}  // namespace

// The flags read isMap, replace: these four lines cover the four combinations.
DS_BUILTIN(DsMapAddList) { AddMarked(result, argc, args, false, false); }
DS_BUILTIN(DsMapAddMap) { AddMarked(result, argc, args, true, false); }
DS_BUILTIN(DsMapReplaceList) { AddMarked(result, argc, args, false, true); }
DS_BUILTIN(DsMapReplaceMap) { AddMarked(result, argc, args, true, true); }

DS_BUILTIN(DsMapReplace) {
  // Replace reports failure as 0 too, so a missing map and an unsuccessful Replace look the same
  // in result.
  ReturnReal(result, 0);
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(DsMapDelete) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Delete(&args[1]);
}

DS_BUILTIN(DsMapExists) {
  if (!HaveArgs(argc, 2)) return;
  // Only the presence of an entry is tested, so the stored value has no influence. A missing map
  // leaves result unset, not 0.
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnReal(result, m->Find(&args[1]) ? 1 : 0);
}

namespace {

// Turns an entry from any of the map searches into a result: no entry gives undefined, otherwise
// key selects which half is copied without marks.
void ReturnEntryPart(ScriptValue* result, const DsMapEntry* e, bool key) {
  if (e) ReturnUnmarked(result, key ? &e->key : &e->value);
  else ReturnUndefined(result);
}

}  // namespace

DS_BUILTIN(DsMapFindValue) {
  if (!HaveArgs(argc, 2)) return;
  // The only find form that passes false, and so returns the value instead of the key.
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->Find(&args[1]), false);
}

DS_BUILTIN(DsMapFindPrevious) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindPrevious(&args[1]), true);
}

DS_BUILTIN(DsMapFindNext) {
  if (!HaveArgs(argc, 2)) return;
  // Returns a key, so a script can feed it back in to walk the map until undefined comes back.
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindNext(&args[1]), true);
}

DS_BUILTIN(DsMapFindFirst) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindFirst(), true);
}

DS_BUILTIN(DsMapFindLast) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindLast(), true);
}

// --- Priority queues

DS_BUILTIN(DsPriorityCreate) { ReturnReal(result, DsPriority_NewIndex()); }

DS_BUILTIN(DsPriorityDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // Priority queues follow stacks and queues here: an emptied slot is reported.
  if (DestroyableInTable(g_DsPriorities, id, false)) DestroySlot(g_DsPriorities, id);
}

DS_BUILTIN(DsPriorityClear) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->Clear();
}

DS_BUILTIN(DsPriorityCopy) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Priority* dst = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!dst) return;
  CDS_Priority* src = Lookup(g_DsPriorities, IdArg(args, 1));
  if (src) dst->Copy(src);
}

DS_BUILTIN(DsPrioritySize) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) ReturnReal(result, p->Size());
}

DS_BUILTIN(DsPriorityEmpty) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) ReturnReal(result, p->Empty() ? 1 : 0);
}

DS_BUILTIN(DsPriorityAdd) {
  if (!HaveArgs(argc, 3)) return;
  // Argument 1 is the value and argument 2 its priority; ChangePriority takes them in the same
  // order.
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->Add(&args[1], &args[2]);
}

DS_BUILTIN(DsPriorityChangePriority) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(DsPriorityFindPriority) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!p) return;
  // An unknown value gives undefined, which keeps it distinct from a stored priority of 0.
  if (ScriptValue* v = p->FindPriority(&args[1])) ReturnCopy(result, v);
  else ReturnUndefined(result);
}

DS_BUILTIN(DsPriorityDeleteValue) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->DeleteValue(&args[1]);
}

DS_BUILTIN(DsPriorityDeleteMin) {
  if (!HaveArgs(argc, 1)) return;
  // Result is handed over for the queue to fill, so no copy is needed here after the removal.
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->DeleteMin(result);
}

DS_BUILTIN(DsPriorityDeleteMax) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->DeleteMax(result);
}

DS_BUILTIN(DsPriorityFindMin) {
  if (!HaveArgs(argc, 1)) return;
  CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!p) return;
  // Without a minimum the answer is undefined, not the real 0 that stacks and queues give.
  if (ScriptValue* v = p->FindMin()) ReturnCopy(result, v);
  else ReturnUndefined(result);
}

DS_BUILTIN(DsPriorityFindMax) {
  if (!HaveArgs(argc, 1)) return;
  CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!p) return;
  // Same ending as DsPriorityFindMin: the value is copied, and null becomes undefined.
  if (ScriptValue* v = p->FindMax()) ReturnCopy(result, v);
  else ReturnUndefined(result);
}
