#include "Files/Room/Room_Main.h"

#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Files/Room/Room_Class.h"

namespace {
cARRAY_CLASS<CRoom> g_Templates;
cARRAY_STRUCTURE<int32_t> g_Order;
}  // namespace

void Room_InitTables() {
  g_Templates.setLength(0);
  g_Order.setLength(0);
}

bool Room_InsertTemplate(int32_t index, CRoom* room) { return g_Templates.Insert(index, room); }

int32_t Room_Count() { return g_Templates.Count; }

bool Room_Exists(int32_t n) { return n >= 0 && n < g_Templates.Count && g_Templates.Get(n) != nullptr; }

CRoom* Room_GetTemplate(int32_t n) { return Room_Exists(n) ? g_Templates.Get(n) : nullptr; }

void Room_SetOrder(const int32_t* rooms, int32_t n) {
  g_Order.setLength(0);
  if (rooms == nullptr || n <= 0) return;
  g_Order.setLength(n);
  for (int32_t i = 0; i < n; ++i) g_Order[i] = rooms[i];
}

int32_t Room_First() { return g_Order.Count > 0 ? g_Order[0] : -1; }

int32_t Room_Last() { return g_Order.Count > 0 ? g_Order[g_Order.Count - 1] : -1; }

void Room_Free() { Room_InitTables(); }
