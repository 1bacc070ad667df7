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

void SyntaxNode_Release(SSyntaxNode* node) {
  for (int32_t i = 0; i < node->childCount; i++) SyntaxNode_Release(&node->children[i]);
  if (node->children) MEM_FREE(node->children);
  node->children = nullptr;
  node->childCount = 0;
  node->childCapacity = 0;
  Value_Free(&node->value);
  Value_SetReal(&node->value, 0.0);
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
  std::memcpy(dst, src, sizeof(SSyntaxNode));
  Value_SetReal(&dst->value, 0.0);
  Value_Copy(&dst->value, &src->value);
  dst->children = nullptr;
  dst->childCount = 0;
  dst->childCapacity = 0;
  if (src->childCount > 0) {
    dst->children = static_cast<SSyntaxNode*>(MEM_ALLOC(sizeof(SSyntaxNode) * static_cast<size_t>(src->childCount)));
    for (int32_t i = 0; i < src->childCount; i++) SyntaxNode_Copy(&dst->children[i], &src->children[i]);
    dst->childCount = dst->childCapacity = src->childCount;
  }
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
