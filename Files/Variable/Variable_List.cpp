#include "Files/Variable/Variable_List.h"

#include <cmath>
#include <cstring>

#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_ValueSerialise.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Base/Console.h"

namespace {
// Shared by every list and never shrunk, so steady-state variable traffic
// allocates nothing.
SVariableNode* g_Pool = nullptr;
int32_t g_PoolCount = 0;

bool g_UninitialisedError = false;
}  // namespace

STARTUP_CODE void Variable_SetUninitialisedError(bool on) { g_UninitialisedError = on; }
bool Variable_UninitialisedError() { return g_UninitialisedError; }

bool Variable_ReadUnset(ScriptValue* out) {
  if (g_UninitialisedError) {
    Value_SetReal(out, 12345678.9);
    return false;
  }
  Value_SetReal(out, 0.0);
  return true;
}

uint32_t g_VariableNodeReleases = 0;

int32_t VariableList_PoolCount() { return g_PoolCount; }

STARTUP_CODE void VariableList_FreePool() {
  while (g_Pool != nullptr) {
    SVariableNode* n = g_Pool;
    g_Pool = n->allNext;
    MEM_FREE(n);
  }
  g_PoolCount = 0;
}

CVariableList::CVariableList()
    : chains(inlineChains), allNodes(nullptr), count(0), mask(VARIABLE_LIST_INLINE_CHAINS - 1) {
  for (auto& c : inlineChains) c = nullptr;
}

CVariableList::~CVariableList() {
  Clear();
  if (chains != inlineChains) MEM_FREE(chains);
}

// Four times the chains up to 64, then twice, once the list holds more nodes
// than chains (a fixed 64 made every look-up walk count / 64 nodes); each new
// chain keeps its nodes newest first, as the old one held them.
void CVariableList::Grow() {
  const int32_t size = mask + 1 < VARIABLE_LIST_BUCKETS ? (mask + 1) * 4 : (mask + 1) * 2;
  SVariableNode** grown = MemoryManager::AllocArray<SVariableNode*>(size_t(size));
  SVariableNode** tails = MemoryManager::AllocArray<SVariableNode*>(size_t(size));
  for (SVariableNode* n = allNodes; n != nullptr; n = n->allNext) {
    const int32_t c = n->id & (size - 1);
    n->bucketNext = nullptr;
    if (tails[c] != nullptr) tails[c]->bucketNext = n; else grown[c] = n;
    tails[c] = n;
  }
  MEM_FREE(tails);
  if (chains != inlineChains) MEM_FREE(chains);
  chains = grown;
  mask = size - 1;
}

// A counting sort of allNodes (newest first) by bucket, which keeps each
// bucket newest first.
SVariableNode** CVariableList::InBucketOrder() const {
  int32_t at[VARIABLE_LIST_BUCKETS + 1] = {};
  for (SVariableNode* n = allNodes; n != nullptr; n = n->allNext) ++at[(n->id & (VARIABLE_LIST_BUCKETS - 1)) + 1];
  for (int32_t b = 1; b <= VARIABLE_LIST_BUCKETS; ++b) at[b] += at[b - 1];
  SVariableNode** order = MemoryManager::AllocArray<SVariableNode*>(size_t(count > 0 ? count : 1));
  for (SVariableNode* n = allNodes; n != nullptr; n = n->allNext) order[at[n->id & (VARIABLE_LIST_BUCKETS - 1)]++] = n;
  return order;
}

void CVariableList::Clear() {
  // Every script call clears its locals list; most hold nothing.
  if (allNodes == nullptr) return;
  ++g_VariableNodeReleases;
  // Only the chains that hold nodes are emptied: a locals list holds a
  // few, and wiping all of a grown list's would cost more than the nodes.
  // The chains stay as many as they grew to.
  SVariableNode* n = allNodes;
  while (n != nullptr) {
    SVariableNode* next = n->allNext;
    const uint32_t kind = n->value.Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_Free(&n->value);
    chains[n->id & mask] = nullptr;
    n->allNext = g_Pool;
    g_Pool = n;
    ++g_PoolCount;
    n = next;
  }
  allNodes = nullptr;
  count = 0;
}

bool CVariableList::Exists(int32_t id) const { return Find(id) != nullptr; }

SVariableNode* CVariableList::NewNode(int32_t id) {
  SVariableNode* n;
  if (g_Pool != nullptr) {
    n = g_Pool;
    g_Pool = n->allNext;
    --g_PoolCount;
  } else {
    n = static_cast<SVariableNode*>(MEM_ALLOC_RAW(sizeof(SVariableNode)));
  }
  n->value.real = 0;
  n->value.flags = 0;
  n->value.kind = VALUE_REAL;
  n->id = id;
  n->allNext = allNodes;
  allNodes = n;
  ++count;
  if (count > mask + 1 && mask < (1 << 29)) {
    Grow();  // links the new node too
  } else {
    SVariableNode*& chain = chains[id & mask];
    n->bucketNext = chain;
    chain = n;
  }
  return n;
}

bool CVariableList::Get(int32_t id, int32_t arrayIndex, ScriptValue* out) {
  memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
  SVariableNode* n = Find(id);
  if (n != nullptr) return Value_ArrayGet(out, &n->value, arrayIndex);
  return Variable_ReadUnset(out);
}

void CVariableList::Set(int32_t id, int32_t arrayIndex, ScriptValue* value) {
  memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
  SVariableNode* n = FindOrAdd(id);
  Value_SetElement(&n->value, value, arrayIndex);
}

void CVariableList::CopyFrom(const CVariableList* other) {
  Clear();
  if (other == nullptr || other == this) return;
  other->ForEach([this](const SVariableNode* s) {
    SVariableNode* n = NewNode(s->id);
    Value_DeepCopy(&n->value, &s->value);
  });
}

bool CVariableList::Save(IBuffer* buffer) const {
  double n = count;
  buffer->Write(eBuffer_S32, &n);
  bool ok = true;
  ForEach([buffer, &ok](const SVariableNode* v) {
    buffer->WriteString(Variable_GetName(v->id));
    ok = Value_Serialise(&v->value, buffer) && ok;
  });
  return ok;
}

bool CVariableList::Load(IBuffer* buffer) {
  CBufferReader r(buffer);
  return Load(r);
}

bool CVariableList::Load(CBufferReader& r) {
  Clear();
  int32_t n = r.S();
  if (!r.ok) return false;
  if (n < 1) return true;
  // Every saved variable takes at least a NUL-terminated name and a kind word.
  if (int64_t(n) * 5 > Buffer_BytesLeft(r.buffer)) return r.Fail("variable count out of range");
  for (int32_t i = 0; i < n; ++i) {
    char* name = r.Text();
    if (!r.ok) return false;
    int32_t id = name != nullptr ? Code_Variable_Find(name) : -1;
    bool ok;
    if (id < 0) {
      OutputConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
      ScriptValue tmp;
      Value_SetUndefined(&tmp);
      ok = Value_Deserialise(&tmp, r.buffer);
      Value_Free(&tmp);
    } else {
      SVariableNode* node = FindOrAdd(id);
      Value_Free(&node->value);
      Value_SetUndefined(&node->value);
      ok = Value_Deserialise(&node->value, r.buffer);
    }
    MEM_FREE(name);
    if (!ok) return r.Fail(Value_DeserialiseError());
  }
  return true;
}

void CVariableList::Dump(tagIConsole* console) const {
  ForEach([console](const SVariableNode* n) {
    const char* name = Variable_GetName(n->id);
    console->Output("%s(%d) = ", name ? name : "", n->id);
    Value_Print(console, &n->value);
    console->Output("\n");
  });
}

namespace {

// Arrays nested deeper than this print as "..." rather than one call deeper each.
constexpr int32_t kMaxPrintDepth = 32;

void PrintDepth(tagIConsole* console, const ScriptValue* v, int32_t depth) {
  switch (v->Kind()) {
    case VALUE_REAL: {
      char whole[32];
      if (Value_WholeNumberText(v->real, whole, sizeof whole))
        console->Output("%s", whole);
      else
        console->Output("%f", v->real);
      break;
    }
    case VALUE_STRING:
      console->Output("\"%s\"", v->str ? v->str : "");
      break;
    case VALUE_ARRAY: {
      console->Output("{ ");
      const ScriptArray* a = v->arr;
      if (a != nullptr && depth >= kMaxPrintDepth) {
        console->Output("...");
      } else if (a != nullptr) {
        for (int32_t r = 0; r < a->rowCount && r < 30; ++r) {
          console->Output("{ ");
          const ScriptArrayRow& row = a->rows[r];
          for (int32_t c = 0; c < row.length && c < 30; ++c) {
            if (c > 0) console->Output(" ,");
            PrintDepth(console, &row.elements[c], depth + 1);
          }
          if (row.length > 30) console->Output(" ... ");
          console->Output("},  ");
        }
        if (a->rowCount > 30) console->Output(" ... ");
      }
      console->Output(" }");
      break;
    }
    case VALUE_INT64:
      console->Output("%ld", static_cast<long>(v->i64));
      break;
    case VALUE_INT32:
      console->Output("%d", v->i32);
      break;
    case VALUE_UNDEFINED:
      console->Output("undefined");
      break;
    case VALUE_PTR:
      console->Output("%p", v->ptr);
      break;
    default:
      break;
  }
}

}  // namespace

void Value_Print(tagIConsole* console, const ScriptValue* v) { PrintDepth(console, v, 0); }
