#include "Files/Code/Code_Syntax.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Platform/MemoryManager.h"

void SyntaxNode_Init(SSyntaxNode* node, int32_t position) {
  std::memset(node, 0, sizeof(*node));
  node->kind = NODE_EMPTY;
  Value_SetReal(&node->value, 0.0);
  node->position = position;
}

// First children are followed in a loop, not by recursion: a long operator
// chain is a left spine as deep as it is long.
void SyntaxNode_Release(SSyntaxNode* node) {
  SSyntaxNode cur = *node;  // takes the subtree and the value over
  node->children = nullptr;
  node->childCount = 0;
  node->childCapacity = 0;
  Value_SetReal(&node->value, 0.0);
  for (;;) {
    for (int32_t i = 1; i < cur.childCount; i++) SyntaxNode_Release(&cur.children[i]);
    const bool more = cur.childCount > 0;
    SSyntaxNode next;
    if (more) next = cur.children[0];
    if (cur.children) MEM_FREE(cur.children);
    Value_Free(&cur.value);
    if (!more) return;
    cur = next;
  }
}

void SyntaxNode_Reset(SSyntaxNode* node, int32_t position) {
  SyntaxNode_Release(node);
  SyntaxNode_Init(node, position);
}

void SyntaxNode_AddChild(SSyntaxNode* node, SSyntaxNode* child) {
  // Doubling: a block of many statements or a long declaration costs one copy per child on average.
  if (node->childCount == node->childCapacity) {
    node->childCapacity = node->childCapacity == 0 ? 1 : node->childCapacity * 2;
    node->children = static_cast<SSyntaxNode*>(
        MEM_REALLOC(node->children, sizeof(SSyntaxNode) * static_cast<size_t>(node->childCapacity)));
  }
  std::memcpy(&node->children[node->childCount], child, sizeof(SSyntaxNode));
  node->childCount++;
  SyntaxNode_Init(child, child->position);
}

void SyntaxNode_Copy(SSyntaxNode* dst, const SSyntaxNode* src) {
  for (;;) {
    std::memcpy(dst, src, sizeof(SSyntaxNode));
    Value_SetReal(&dst->value, 0.0);
    Value_Copy(&dst->value, &src->value);
    dst->children = nullptr;
    dst->childCount = 0;
    dst->childCapacity = 0;
    if (src->childCount <= 0) return;
    dst->children = static_cast<SSyntaxNode*>(MEM_ALLOC(sizeof(SSyntaxNode) * static_cast<size_t>(src->childCount)));
    dst->childCount = dst->childCapacity = src->childCount;
    for (int32_t i = 1; i < src->childCount; i++) SyntaxNode_Copy(&dst->children[i], &src->children[i]);
    // The first child in the loop (a left spine may be long).
    dst = &dst->children[0];
    src = &src->children[0];
  }
}

int32_t SyntaxNode_ChainLength(const SSyntaxNode* node) {
  int32_t length = 0;
  while (node->kind == NODE_BINARY && node->childCount == 2) {
    length++;
    node = &node->children[0];
  }
  return length;
}

SSyntaxNode** SyntaxNode_GatherChain(const SSyntaxNode* node, int32_t* length) {
  *length = SyntaxNode_ChainLength(node);
  auto** spine = static_cast<SSyntaxNode**>(MEM_ALLOC(sizeof(SSyntaxNode*) * static_cast<size_t>(*length)));
  for (int32_t k = 0; k < *length; k++, node = &node->children[0]) spine[k] = const_cast<SSyntaxNode*>(node);
  return spine;
}

// A plain buffer, so that keeping the last message holds no tracked block.
static char s_LastErrorMessage[256];
static int32_t s_LastErrorPosition = -1;

void Compile_Error(const SCodeSource& code, int32_t position, const char* message) {
  if (g_ErrorPending) return;
  std::snprintf(s_LastErrorMessage, sizeof(s_LastErrorMessage), "%s", message ? message : "");
  s_LastErrorPosition = position;
  Error_Compile(code.text, code.kind, position, message);
  g_ErrorPending = true;
}

const char* Compile_LastErrorMessage() { return s_LastErrorMessage; }
int32_t Compile_LastErrorPosition() { return s_LastErrorPosition; }
