/*
 * Lets scripts drive in-app purchases through a product table and a list of purchase records.
 * Operations that need the store are packed into a small map whose "type" number, 0 to 4, selects
 * the request, and go to IAP_QueueOrExecute. The query routines answer from the local records, and
 * iap_product_details also sends a request when the product is not verified yet. Products have to
 * be added by iap_activate before acquire or consume can find them. Both entry points at the end
 * call IAP_Init before they connect the routines.
 */
#include "Files/Function/Function_IAP.h"

#include <cstdint>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/IAP/IAP_Records.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Json.h"

namespace {

// Demands the exact count, so extra arguments are refused too. The caller must return at once on
// false, before touching args.
bool Count(int32_t argc, int32_t want) {
  if (argc == want) return true;
  Error_Report("Illegal argument count", false);
  return false;
}

// Never gives null, so the text can go straight into a map or a %s; other kinds of value read as
// "".
const char* TextOf(const ScriptValue* v) { return v->Kind() == VALUE_STRING && v->str ? v->str : ""; }

void ProductMissing(const ScriptValue* v) {
  if (v->Kind() == VALUE_STRING) OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", TextOf(v));
  else OutputConsole->Output("BILLING(R): Error, product %g does not exist\n", Ds_ArgNumber(v));
}

// Accepts either JSON text, whose keys are product ids and whose values are maps, or the id of a
// list of such maps. Each usable entry adds a product, and then the activation request goes out.
BUILTIN(F_IapActivate) {
  if (argc < 1) return;
  if (args[0].Kind() == VALUE_STRING) {
    int32_t decoded = Json_Decode(&args[0]);
    Result_SetReal(result, decoded);
    if (CDS_Map* map = DsMap_Get(decoded)) {
      map->ForEach([](const DsMapEntry* e) {
        IAPProduct* p = IAP_GetProduct(IAP_AppendProduct());
        if (e->key.Kind() == VALUE_STRING) IAP_SetText(&p->id, e->key.str ? e->key.str : "");
        int32_t inner = Ds_RoundToInt(Ds_ArgNumber(&e->value));
        // The product was already appended under its key, so an entry with a negative map id still
        // yields a product, just without details.
        if (inner >= 0) IAP_ProductFromMap(p, inner);
        return true;
      });
      map->Clear();
      DsMap_DestroyById(decoded);
    }
  } else if (CDS_List* list = DsList_Get(Ds_RoundToInt(Ds_ArgNumber(&args[0])))) {
    for (int32_t i = 0; i < list->Size(); ++i) {
      int32_t mapIndex = Ds_RoundToInt(Ds_ArgNumber(list->Get(i)));
      // Skipped before anything is appended, so a bad list entry leaves no blank product behind.
      if (mapIndex < 0) continue;
      IAP_ProductFromMap(IAP_GetProduct(IAP_AppendProduct()), mapIndex);
    }
  }
  // Sent even when the argument yielded no products. This is the one request that passes true as
  // the second argument.
  IAP_QueueOrExecute(IAP_CreateMap(1, "type", 0.0, nullptr), true);
}

BUILTIN(F_IapStatus) {
  Result_SetReal(result, IAP_GetState());
}

BUILTIN(F_IapAcquire) {
  if (!Count(argc, 2)) return;
  if (args[0].Kind() != VALUE_STRING) {
    Error_Report("Illegal argument to iap_acquire() - product_id must be a string", false);
    return;
  }
  // Set only after the type check: an unknown product gives -1, whereas a wrong kind of argument
  // leaves the result as it came in.
  Result_SetReal(result, -1);
  IAPProduct* product = IAP_GetProduct(IAP_FindProduct(&args[0]));
  if (!product) {
    ProductMissing(&args[0]);
    return;
  }
  // The purchase record is made before the request so that its index can travel in the map as
  // "purchaseIndex"; the script receives the same index.
  int32_t index = IAP_NewPurchase();
  IAP_SetText(&IAP_GetPurchase(index)->productId, product->id);
  IAP_QueueOrExecute(IAP_CreateMap(4, "type", 1.0, nullptr, "product", 0.0, product->id ? product->id : "",
                                   "payload", 0.0, TextOf(&args[1]), "purchaseIndex", double(index), nullptr),
                     false);
  Result_SetReal(result, index);
}

BUILTIN(F_IapConsume) {
  if (!Count(argc, 1)) return;
  if (args[0].Kind() != VALUE_STRING) {
    Error_Report("Illegal argument to iap_consume() - product_id must be a string", false);
    return;
  }
  // The result is 0 for a known product as well, so it says nothing about whether the consume
  // succeeded.
  Result_SetReal(result, 0);
  if (IAP_FindProduct(&args[0]) < 0) {
    ProductMissing(&args[0]);
    return;
  }
  IAP_QueueOrExecute(IAP_CreateMap(2, "type", 2.0, nullptr, "product", 0.0, TextOf(&args[0])), false);
}

BUILTIN(F_IapIsPurchased) {
  if (!Count(argc, 1)) return;
  // Index 0 is a valid purchase, hence the test against 0 rather than for a nonzero value.
  Result_SetReal(result, IAP_FindOwnedPurchase(TextOf(&args[0])) >= 0 ? 1 : 0);
}

BUILTIN(F_IapEnumerateProducts) {
  if (!Count(argc, 1)) return;
  CDS_List* list = DsList_Get(Ds_RoundToInt(Ds_ArgNumber(&args[0])));
  if (!list) {
    Ds_ReportMissing();
    return;
  }
  // The list is not emptied first, so names are added to whatever it already holds. A product
  // without an id appears as empty text.
  for (int32_t i = 0; i < IAP_ProductCount(); ++i) {
    ScriptValue v = {};
    Value_SetString(&v, IAP_GetProduct(i)->id ? IAP_GetProduct(i)->id : "");
    list->Add(&v);
    Value_Free(&v);
  }
}

BUILTIN(F_IapRestoreAll) {
  if (!Count(argc, 0)) return;
  IAP_QueueOrExecute(IAP_CreateMap(1, "type", 4.0, nullptr), false);
}

BUILTIN(F_IapProductDetails) {
  if (!Count(argc, 2)) return;
  Result_SetReal(result, 0);
  // Relies on IAP_GetProduct giving null for the index of a product that was not found; the result
  // then stays 0 and the map is not touched.
  IAPProduct* product = IAP_GetProduct(IAP_FindProduct(&args[0]));
  if (!product) return;
  if (!product->verified)
    IAP_QueueOrExecute(IAP_CreateMap(2, "type", 3.0, nullptr, "product", 0.0, product->id ? product->id : ""),
                       false);
  // The map is filled from the record as it stands at this moment, and the result is 1 even if the
  // product is still unverified. Scripts should not read 1 as confirmation from the store.
  IAP_ProductToMap(product, Ds_RoundToInt(Ds_ArgNumber(&args[1])));
  Result_SetReal(result, 1);
}

BUILTIN(F_IapPurchaseDetails) {
  if (!Count(argc, 2)) return;
  Result_SetReal(result, 0);
  IAPPurchase* purchase = IAP_GetPurchase(IAP_FindPurchase(&args[0]));
  if (!purchase) return;
  IAP_PurchaseToMap(purchase, Ds_RoundToInt(Ds_ArgNumber(&args[1])));
  Result_SetReal(result, 1);
}

// Shared by the table's retired names, which stay listed because removing one would shift the ids
// of those after it.
BUILTIN(F_IapDeprecated) {
  Error_Show("IAP routine has been deprecated", true);
}

// Registration order is the ids' order: never reorder.
const SBuiltinEntry kIapEntries[] = {
    {"iap_activate", F_IapActivate, 1},
    {"iap_status", F_IapStatus, 0},
    {"iap_acquire", F_IapAcquire, 2},
    {"iap_consume", F_IapConsume, 1},
    {"iap_is_purchased", F_IapIsPurchased, 1},
    {"iap_enumerate_products", F_IapEnumerateProducts, 1},
    {"iap_restore_all", F_IapRestoreAll, 0},
    {"iap_product_details", F_IapProductDetails, 2},
    {"iap_purchase_details", F_IapPurchaseDetails, 2},
    {"iap_store_status", F_IapStatus, 0},
    {"iap_event_queue", F_IapDeprecated, 0},
    {"iap_product_status", F_IapDeprecated, 1},
    {"iap_is_downloaded", F_IapDeprecated, 1},
    {"iap_product_files", F_IapDeprecated, 2},
    {"iap_files_purchased", F_IapDeprecated, 0},
};

}  // namespace

STARTUP_CODE void InitIAPFunctions() {
  IAP_Init();
  Builtin_AddAll(kIapEntries);
}

// Pairs routines with already registered names, so a name changed in the table must also change
// where it was registered. The argument counts are not used on this route.
void IAP_ReplaceRoutines() {
  IAP_Init();
  for (const SBuiltinEntry& e : kIapEntries) Function_Replace(e.name, e.routine);
}
