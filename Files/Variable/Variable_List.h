// Named script variables that are not built in: an instance's own variables,
// the globals and the locals of running code. A hash keyed by variable id whose
// chains grow with the list (4 kept inside the list, then 16, 64, and doubling
// on), walked as a 64-bucket hash would be; nodes are recycled through one
// process-wide pool.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

class tagIConsole;
class IBuffer;
class CBufferReader;

struct SVariableNode {
  SVariableNode* bucketNext;
  SVariableNode* allNext;  // also the pool link
  ScriptValue value;
  int32_t id;
};

// Saves, dumps and copies walk the variables in this many buckets (bucket
// id & 63, newest first in each), however many chains the list has.
constexpr int32_t VARIABLE_LIST_BUCKETS = 64;
// Chains kept inside the list itself: most instances have a handful of variables.
constexpr int32_t VARIABLE_LIST_INLINE_CHAINS = 4;

class CVariableList {
 public:
  CVariableList();
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  void Clear();
  bool Exists(int32_t id) const;
  bool Get(int32_t id, int32_t arrayIndex, ScriptValue* out);
  void Set(int32_t id, int32_t arrayIndex, ScriptValue* value);
  // Inline: the virtual machine stores into locals through it.
  SVariableNode* FindOrAdd(int32_t id) {
    SVariableNode* n = Find(id);
    return n != nullptr ? n : NewNode(id);
  }
  void CopyFrom(const CVariableList* other);
  // False when a value could not be written whole (Value_SerialiseError says
  // why): the bytes written are then not to be kept.
  bool Save(IBuffer* buffer) const;
  // Names are resolved against the user-variable table, so a saved list loads
  // into a game whose variables are numbered differently. False when the data
  // is cut short or its count cannot fit in the bytes that remain.
  bool Load(IBuffer* buffer);
  bool Load(CBufferReader& reader);
  void Dump(tagIConsole* console) const;

  int32_t Count() const { return count; }
  // Inline: the virtual machine looks variables up on every access.
  SVariableNode* Find(int32_t id) const {
    for (SVariableNode* n = chains[id & mask]; n != nullptr; n = n->bucketNext)
      if (n->id == id) return n;
    return nullptr;
  }

  // Every node in bucket order (id & 63, 0 to 63), each bucket newest first:
  // the order lists are saved, printed and copied in.
  template <typename F>
  void ForEach(F f) const {
    if (mask == VARIABLE_LIST_BUCKETS - 1) {
      for (int32_t b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
        for (SVariableNode* n = chains[b]; n != nullptr; n = n->bucketNext) f(n);
      return;
    }
    if (count == 0) return;
    if (mask > VARIABLE_LIST_BUCKETS - 1) {
      // More chains than buckets: the order is sorted out of allNodes.
      const int32_t n = count;
      SVariableNode** order = InBucketOrder();
      for (int32_t i = 0; i < n; ++i) f(order[i]);
      MEM_FREE(order);
      return;
    }
    // Fewer chains: chain b & mask holds buckets b, b + chains, ... newest first.
    for (int32_t b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
      for (SVariableNode* n = chains[b & mask]; n != nullptr; n = n->bucketNext)
        if ((n->id & (VARIABLE_LIST_BUCKETS - 1)) == b) f(n);
  }

  // mask + 1 chain heads, chain id & mask; inlineChains until the list grows.
  SVariableNode** chains;
  SVariableNode* allNodes;
  int32_t count;
  int32_t mask;

 private:
  SVariableNode* NewNode(int32_t id);
  void Grow();
  // Every node in ForEach's order, in a tracked block the caller frees.
  SVariableNode** InBucketOrder() const;
  SVariableNode* inlineChains[VARIABLE_LIST_INLINE_CHAINS];
};

// A list as the error report dumps it ("Local Variables", "Self Variables", "Global Variables").
class CVariableListDump : public IErrorVariableDump {
 public:
  const CVariableList* list = nullptr;
  bool IsEmpty() const override { return !list || list->Count() == 0; }
  void Dump(tagIConsole* console) const override {
    if (list) list->Dump(console);
  }
};

// The game's option that reading a variable never set fails (off until set).
void Variable_SetUninitialisedError(bool on);
bool Variable_UninitialisedError();
// A read of a variable never set: 0, or with the option on a marker value and false.
bool Variable_ReadUnset(ScriptValue* out);

// Counts the clears that gave nodes back to the pool: a node found before
// other code ran is still its variable's while this has not changed.
extern uint32_t g_VariableNodeReleases;

// Nodes waiting in the shared pool (statistics and tests).
int32_t VariableList_PoolCount();
// Process teardown: gives the pooled nodes back to the heap.
void VariableList_FreePool();

// A value's text for variable dumps.
void Value_Print(tagIConsole* console, const ScriptValue* value);
