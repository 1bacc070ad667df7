/*
 * Keeps the product and purchase tables and merges the store's JSON answers into them. Each
 * handler takes the JSON text out of the event map, parses it, collects the members it knows,
 * updates a table and writes a short summary back into the same map for the scripts. Products are
 * only appended, so their table has no gaps, while a consumed purchase leaves a null slot that is
 * reused later. Records own their strings through IAP_SetText, and the destructors release them
 * the same way.
 */
#include "Files/IAP/IAP_Records.h"

#include <json-c/json.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Platform/SlotTable.h"

namespace {

// Store results larger than this are not parsed: no real store answer comes near it.
constexpr size_t kMaxStoreJson = 1024 * 1024;

IAPProduct** g_products = nullptr;
int32_t g_productCount = 0, g_productCapacity = 0;
// Slots can be null after a consume, so loops over this table test each pointer. Removing a record
// never shifts the others, which keeps the indices given to scripts valid.
IAPPurchase** g_purchases = nullptr;
int32_t g_purchaseCount = 0, g_purchaseCapacity = 0;
SFreeSlots g_freePurchases;  // consumed purchases' slots, reused lowest first

bool Equal(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

const ScriptValue* MapValue(CDS_Map* map, const char* key) {
  ScriptValue k = {};
  Value_SetString(&k, key);
  DsMapEntry* e = map->Find(&k);
  Value_Free(&k);
  return e ? &e->value : nullptr;
}

const char* MapText(CDS_Map* map, const char* key) {
  const ScriptValue* v = MapValue(map, key);
  // A string value with a null pointer becomes "", so a null result means the key is missing or
  // holds another type.
  return v && v->Kind() == VALUE_STRING ? (v->str ? v->str : "") : nullptr;
}

// The store's JSON object from the event's "json" member, which is then removed.
json_object* TakeJson(CDS_Map* event) {
  json_object* obj = nullptr;
  const char* text = MapText(event, "json");
  if (text) {
    size_t len = std::strlen(text);
    if (len <= kMaxStoreJson) {
      json_tokener* tok = json_tokener_new_ex(32);
      if (tok) {
        // Exactly len bytes are parsed, with nesting limited to 32 levels. Text that ends too
        // early, such as {"a":1 without its closing brace, leaves the tokener short of success and
        // counts as no object.
        obj = json_tokener_parse_ex(tok, text, int(len));
        if (json_tokener_get_error(tok) != json_tokener_success) {
          json_object_put(obj);
          obj = nullptr;
        }
        json_tokener_free(tok);
      }
    } else {
      OutputConsole->Output("BILLING(R): store result of %zu bytes refused\n", len);
    }
  }
  // The key goes away whether or not parsing worked, but only now, because text points into the
  // map's own value.
  ScriptValue k = {};
  Value_SetString(&k, "json");
  event->Delete(&k);
  Value_Free(&k);
  // The handlers walk object members, so a valid array or plain value is released and reported as
  // null. A non-null result belongs to the caller, who must call json_object_put.
  if (obj && !json_object_is_type(obj, json_type_object)) {
    json_object_put(obj);
    obj = nullptr;
  }
  return obj;
}

const char* JsonString(json_object* v) {
  return json_object_is_type(v, json_type_string) ? json_object_get_string(v) : nullptr;
}

}  // namespace

IAPProduct::~IAPProduct() {
  IAP_SetText(&id, nullptr);
  IAP_SetText(&title, nullptr);
  IAP_SetText(&description, nullptr);
  IAP_SetText(&price, nullptr);
  IAP_SetText(&type, nullptr);
}

IAPPurchase::~IAPPurchase() {
  IAP_SetText(&orderId, nullptr);
  IAP_SetText(&productId, nullptr);
  IAP_SetText(&receipt, nullptr);
  IAP_SetText(&token, nullptr);
  IAP_SetText(&payload, nullptr);
}

void IAP_SetText(char** field, const char* text) {
  if (!text) {
    if (*field) MEM_FREE(*field);
    *field = nullptr;
    return;
  }
  if (*field == text) return;
  size_t need = std::strlen(text) + 1;
  // The buffer is reused when the new text is no longer than the current one: "gem" needs 4 bytes
  // and fits over "gold", which has 5. Going back to "gold" allocates again, since only the
  // current text's length is known, not the size of the buffer.
  if (*field && std::strlen(*field) + 1 >= need) {
    std::memcpy(*field, text, need);
    return;
  }
  if (*field) MEM_FREE(*field);
  *field = static_cast<char*>(MEM_ALLOC(need));
  std::memcpy(*field, text, need);
}

int32_t IAP_ProductCount() { return g_productCount; }
IAPProduct* IAP_GetProduct(int32_t i) { return i >= 0 && i < g_productCount ? g_products[i] : nullptr; }
int32_t IAP_PurchaseCount() { return g_purchaseCount; }
IAPPurchase* IAP_GetPurchase(int32_t i) { return i >= 0 && i < g_purchaseCount ? g_purchases[i] : nullptr; }

// A string is matched against product ids, case included, and any other value is rounded to an
// index. Both ways give -1 when there is no such product.
int32_t IAP_FindProduct(const ScriptValue* value) {
  if (value->Kind() == VALUE_STRING) {
    if (!value->str) return -1;
    for (int32_t i = 0; i < g_productCount; ++i)
      if (Equal(g_products[i]->id, value->str)) return i;
    return -1;
  }
  int32_t i = Ds_RoundToInt(Ds_ArgNumber(value));
  return i >= 0 && i < g_productCount ? i : -1;
}

int32_t IAP_FindPurchaseByOrder(const char* orderId) {
  if (!orderId) return -1;
  for (int32_t i = 0; i < g_purchaseCount; ++i)
    if (g_purchases[i] && Equal(g_purchases[i]->orderId, orderId)) return i;
  return -1;
}

int32_t IAP_FindPurchase(const ScriptValue* value) {
  if (value->Kind() == VALUE_STRING) return IAP_FindPurchaseByOrder(value->str);
  // A number is passed on without a range test. IAP_GetPurchase does that test and also returns
  // null for an empty slot.
  return Ds_RoundToInt(Ds_ArgNumber(value));
}

// Returns the lowest slot holding this product with purchaseState 0. A new record starts at -2 and
// is not found here until the store reports it as purchased.
int32_t IAP_FindOwnedPurchase(const char* productId) {
  if (!productId) return -1;
  for (int32_t i = 0; i < g_purchaseCount; ++i)
    if (g_purchases[i] && Equal(g_purchases[i]->productId, productId) && g_purchases[i]->purchaseState == 0)
      return i;
  return -1;
}

int32_t IAP_NewPurchase() {
  int32_t slot = Table_TakeSlot(&g_purchases, &g_purchaseCount, &g_purchaseCapacity, &g_freePurchases);
  g_purchases[slot] = new IAPPurchase;
  return slot;
}

int32_t IAP_AppendProduct() {
  if (g_productCount >= g_productCapacity) {
    // Capacity grows 8, 16, 32 and so on. Growing may move the pointer array but not the records,
    // so an IAPProduct pointer stays valid.
    g_productCapacity = g_productCapacity ? g_productCapacity * 2 : 8;
    g_products = static_cast<IAPProduct**>(MEM_REALLOC(g_products, sizeof(IAPProduct*) * size_t(g_productCapacity)));
  }
  g_products[g_productCount] = new IAPProduct;
  return g_productCount++;
}

void IAP_FreeRecords() {
  for (int32_t i = 0; i < g_productCount; ++i) delete g_products[i];
  for (int32_t i = 0; i < g_purchaseCount; ++i) delete g_purchases[i];
  if (g_products) MEM_FREE(g_products);
  if (g_purchases) MEM_FREE(g_purchases);
  g_products = nullptr;
  g_purchases = nullptr;
  g_productCount = g_productCapacity = g_purchaseCount = g_purchaseCapacity = 0;
  // Without this the next IAP_NewPurchase could be given a slot number from the table just freed.
  g_freePurchases.Clear();
}

// Only keys present in the map change the product; the other fields keep their values, unlike in
// IAP_OnProductData, where the whole record is replaced.
void IAP_ProductFromMap(IAPProduct* product, int32_t mapIndex) {
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!product || !map) return;
  if (const char* t = MapText(map, "id")) IAP_SetText(&product->id, t);
  if (const char* t = MapText(map, "title")) IAP_SetText(&product->title, t);
  if (const char* t = MapText(map, "description")) IAP_SetText(&product->description, t);
  if (const ScriptValue* v = MapValue(map, "price")) {
    if (v->Kind() == VALUE_STRING) {
      IAP_SetText(&product->price, v->str ? v->str : "");
    } else if (v->Kind() == VALUE_REAL || v->Kind() == VALUE_INT32 || v->Kind() == VALUE_INT64) {
      char buf[512];
      // A numeric price is stored as text with two decimals, so 1.5 becomes "1.50". Even the
      // largest double takes just over 300 characters in this format and fits the buffer.
      snprintf(buf, sizeof buf, "%.2f", Ds_ArgNumber(v));
      IAP_SetText(&product->price, buf);
    }
  }
  // The "itemType" key is a fallback for a missing "type" only. A "type" that is not a string
  // changes nothing and still blocks the fallback.
  if (MapValue(map, "type")) {
    if (const char* t = MapText(map, "type")) IAP_SetText(&product->type, t);
  } else if (const char* t = MapText(map, "itemType")) {
    IAP_SetText(&product->type, t);
  }
}

void IAP_ProductToMap(const IAPProduct* product, int32_t mapIndex) {
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!product || !map) return;
  map->Clear();
  map->AddNamed("id", 0, product->id ? product->id : "");
  if (product->title) map->AddNamed("title", 0, product->title);
  if (product->description) map->AddNamed("description", 0, product->description);
  if (product->price) map->AddNamed("price", 0, product->price);
  if (product->type) map->AddNamed("type", 0, product->type);
  map->AddNamed("verified", product->verified ? 1 : 0);
}

// Each text key is written even when the field is null, as "", so scripts can read them without
// testing for existence. IAP_ProductToMap instead leaves out null fields other than the id.
void IAP_PurchaseToMap(const IAPPurchase* p, int32_t mapIndex) {
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!p || !map) return;
  map->Clear();
  map->AddNamed("product", 0, p->productId ? p->productId : "");
  map->AddNamed("order", 0, p->orderId ? p->orderId : "");
  map->AddNamed("receipt", 0, p->receipt ? p->receipt : "");
  map->AddNamed("payload", 0, p->payload ? p->payload : "");
  map->AddNamed("token", 0, p->token ? p->token : "");
  map->AddNamed("status", p->purchaseState);
  map->AddNamed("time", p->purchaseTime);
  map->AddNamed("response", p->response);
}

void IAP_OnProductData(CDS_Map* event) {
  json_object* obj = TakeJson(event);
  IAPProduct temp;
  if (obj) {
    json_object_object_foreach(obj, key, val) {
      // Members that are not strings are skipped, and names match in any letter case.
      const char* s = JsonString(val);
      if (!s) continue;
      if (!strcasecmp(key, "productId")) IAP_SetText(&temp.id, s);
      else if (!strcasecmp(key, "title")) IAP_SetText(&temp.title, s);
      else if (!strcasecmp(key, "price")) IAP_SetText(&temp.price, s);
      else if (!strcasecmp(key, "description")) IAP_SetText(&temp.description, s);
      else if (!strcasecmp(key, "type")) IAP_SetText(&temp.type, s);
    }
  }
  int32_t index = -1;
  if (temp.id) {
    // The id is wrapped as a string value so that IAP_FindProduct compares ids: a product called
    // "12" must not be taken for index 12.
    ScriptValue idv = {};
    Value_SetString(&idv, temp.id);
    index = IAP_FindProduct(&idv);
    Value_Free(&idv);
    if (index < 0) index = IAP_AppendProduct();
    IAPProduct* p = g_products[index];
    // The answer replaces the record. A field the store left out is null in temp, and IAP_SetText
    // then frees the old text.
    IAP_SetText(&p->id, temp.id);
    IAP_SetText(&p->title, temp.title);
    IAP_SetText(&p->description, temp.description);
    IAP_SetText(&p->price, temp.price);
    IAP_SetText(&p->type, temp.type);
    p->verified = 1;
  }
  event->AddNamed("product", 0, temp.id);
  event->AddNamed("index", index);
  if (obj) json_object_put(obj);
}

void IAP_OnPurchase(CDS_Map* event) {
  json_object* obj = TakeJson(event);
  IAPPurchase temp;
  // Stays -1 unless the store sends an index back. Without a productId no record is touched, and
  // this number goes into the event as it came.
  int32_t purchaseIndex = -1;
  if (obj) {
    json_object_object_foreach(obj, key, val) {
      const char* s = JsonString(val);
      if (!strcasecmp(key, "orderId")) IAP_SetText(&temp.orderId, s);
      else if (!strcasecmp(key, "productId")) IAP_SetText(&temp.productId, s);
      else if (!strcasecmp(key, "purchaseState"))
        temp.purchaseState = json_object_get_int(val);
      else if (!strcasecmp(key, "purchaseTime"))
        temp.purchaseTime = Value_TruncInt32(json_object_get_double(val));
      else if (!strcasecmp(key, "purchaseToken")) IAP_SetText(&temp.token, s);
      else if (!strcasecmp(key, "response"))
        temp.response = json_object_get_int(val);
      else if (!strcasecmp(key, "developerPayload")) IAP_SetText(&temp.payload, s);
      else if (!strcasecmp(key, "receipt")) IAP_SetText(&temp.receipt, s);
      else if (!strcasecmp(key, "purchaseIndex"))
        purchaseIndex = json_object_get_int(val);
    }
  }
  int32_t chosen = purchaseIndex;
  if (temp.productId) {
    IAPPurchase* named = IAP_GetPurchase(purchaseIndex);
    // The slot is chosen in order: the reported index if it holds the same product, then a record
    // with the same order id, then an owned purchase of the product, and last a new slot. With
    // purchaseIndex 2 and "gem" in slot 2, that slot is updated even if the order id is new; a
    // repeated answer for a known order updates its record instead of adding another.
    if (named && named->productId && !strcasecmp(named->productId, temp.productId)) chosen = purchaseIndex;
    else if ((chosen = IAP_FindPurchaseByOrder(temp.orderId)) < 0 &&
             (chosen = IAP_FindOwnedPurchase(temp.productId)) < 0)
      chosen = IAP_NewPurchase();
    IAPPurchase* p = g_purchases[chosen];
    IAP_SetText(&p->orderId, temp.orderId);
    IAP_SetText(&p->productId, temp.productId);
    IAP_SetText(&p->receipt, temp.receipt);
    IAP_SetText(&p->token, temp.token);
    IAP_SetText(&p->payload, temp.payload);
    p->response = temp.response;
    p->purchaseTime = temp.purchaseTime;
    p->purchaseState = temp.purchaseState;
  }
  event->AddNamed("index", chosen);
  event->AddNamed("response", temp.response);
  if (obj) json_object_put(obj);
}

void IAP_OnConsumed(CDS_Map* event) {
  json_object* obj = TakeJson(event);
  char* productId = nullptr;
  char* token = nullptr;
  bool consumed = false;
  if (obj) {
    json_object_object_foreach(obj, key, val) {
      if (!strcasecmp(key, "productId"))
        IAP_SetText(&productId, json_object_get_string(val));
      else if (!strcasecmp(key, "token"))
        IAP_SetText(&token, json_object_get_string(val));
      else if (!strcasecmp(key, "consumed")) {
        // json_object_get_string also turns a JSON boolean into text, so both true and "true"
        // count as consumed.
        const char* s = json_object_get_string(val);
        consumed = s && !strcasecmp(s, "true");
      }
    }
  }
  if (productId && consumed) {
    OutputConsole->Output("BILLING(R): Product %s has been consumed\n", productId);
    // Product and token must both match, and without a token nothing is removed. The loop goes on
    // after a match, so duplicates with the same pair go too.
    for (int32_t i = 0; token && i < g_purchaseCount; ++i) {
      IAPPurchase* p = g_purchases[i];
      if (p && p->productId && p->token && Equal(p->productId, productId) && Equal(p->token, token)) {
        OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", i);
        delete p;
        g_purchases[i] = nullptr;
        // The slot is set to null before it is offered for reuse, so lookups skip it until
        // IAP_NewPurchase fills it.
        g_freePurchases.Push(i);
      }
    }
  }
  event->AddNamed("product", 0, productId);
  event->AddNamed("consumed", consumed ? 1 : 0);
  // These are plain pointers without a destructor, so they are freed by hand, after the event and
  // the log have used them.
  IAP_SetText(&productId, nullptr);
  IAP_SetText(&token, nullptr);
  if (obj) json_object_put(obj);
}
