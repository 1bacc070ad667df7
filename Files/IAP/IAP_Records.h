// What the in-app purchase layer knows of the store: the products the game
// offers and the purchases the store reported or the game started, their
// conversions to and from ds_maps, and the handlers that fold the store's
// JSON results into the two tables.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

class CDS_Map;

struct IAPRecordAllocated {
  static void* operator new(size_t size) { return MEM_ALLOC(size); }
  static void operator delete(void* p) { MEM_FREE(p); }
};

struct IAPProduct : IAPRecordAllocated {
  char* id = nullptr;
  char* title = nullptr;
  char* description = nullptr;
  char* price = nullptr;
  char* type = nullptr;
  uint8_t verified = 0;
  ~IAPProduct();
};

struct IAPPurchase : IAPRecordAllocated {
  char* orderId = nullptr;
  char* productId = nullptr;
  char* receipt = nullptr;
  char* token = nullptr;
  char* payload = nullptr;
  int32_t response = 0;
  int32_t purchaseTime = 0;
  int32_t purchaseState = -2;  // 0: purchased
  ~IAPPurchase();
};

// Copies text into an owned field (null frees it).
void IAP_SetText(char** field, const char* text);

int32_t IAP_ProductCount();
IAPProduct* IAP_GetProduct(int32_t index);
int32_t IAP_PurchaseCount();
IAPPurchase* IAP_GetPurchase(int32_t index);  // null for an empty slot or outside the table

int32_t IAP_FindProduct(const ScriptValue* value);
int32_t IAP_FindPurchase(const ScriptValue* value);
int32_t IAP_FindPurchaseByOrder(const char* orderId);
int32_t IAP_FindOwnedPurchase(const char* productId);
int32_t IAP_NewPurchase();
int32_t IAP_AppendProduct();

void IAP_ProductFromMap(IAPProduct* product, int32_t mapIndex);
void IAP_ProductToMap(const IAPProduct* product, int32_t mapIndex);
void IAP_PurchaseToMap(const IAPPurchase* purchase, int32_t mapIndex);

// Store results: the map's "json" member holds the store's JSON text.
void IAP_OnProductData(CDS_Map* event);
void IAP_OnPurchase(CDS_Map* event);
void IAP_OnConsumed(CDS_Map* event);

// Frees both tables (teardown and tests).
void IAP_FreeRecords();
