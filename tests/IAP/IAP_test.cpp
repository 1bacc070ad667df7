/*
 * Exercises the iap_ script functions against a store that is either absent or a fake that only
 * records the calls it gets. The tests play the store's part: they post results, IAP_ProcessEvents
 * applies them and raises the events, and the outcome is read back through script calls,
 * PerformedEvents and the console log. A posted result changes nothing until IAP_ProcessEvents
 * runs, so each check depends on which side of that call it stands.
 */
#include "Files/Function/Function_IAP.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/IAP/IAP_Records.h"
#include "Files/Support/DS_List.h"
#include "support/AsyncTest.h"
#include "support/BuiltinCall.h"

namespace {

std::string g_log;
std::vector<std::string> g_storeCalls;

// Posts its status at once, yet the store stays in activation until IAP_ProcessEvents handles that
// post. This leaves a window in which a test can make a request that gets deferred.
void StoreActivate() {
  g_storeCalls.push_back("activate");
  IAP_PostStoreStatus(0);
}
// Records the call and posts no result, so a purchase stays pending until the test posts one
// itself.
void StorePurchase(const char* id, const char* payload, int32_t index) {
  g_storeCalls.push_back(std::string("purchase ") + id + " " + payload + " " + std::to_string(index));
}
void StoreConsume(const char* id) { g_storeCalls.push_back(std::string("consume ") + id); }
void StoreDetails(const char* id) { g_storeCalls.push_back(std::string("details ") + id); }
void StoreRestore() { g_storeCalls.push_back("restore"); }
const SIAPStore kFakeStore = {StoreActivate, StorePurchase, StoreConsume, StoreDetails, StoreRestore};

class IAPTest : public AsyncFixture<BuiltinTest> {
 protected:
  // The list slot table grows once here, not inside a leak-checked test.
  static void SetUpTestSuite() {
    AsyncFixture<BuiltinTest>::SetUpTestSuite();
    int32_t list = DsList_NewIndex();
    DsList_Store(list, new CDS_List);
    DsList_DestroyById(list);
  }
  void SetUp() override {
    AsyncFixture<BuiltinTest>::SetUp();
    g_log.clear();
    g_storeCalls.clear();
    // A lambda without captures can be passed as a plain function pointer, which is why the log is
    // a global.
    Console_SetCapture([](const char* t) { g_log += t; });
    InitIAPFunctions();
  }
  void TearDown() override {
    IAP_Free();
    Console_SetCapture(nullptr);
    AsyncFixture<BuiltinTest>::TearDown();
  }
  bool Logged(const std::string& t) const { return g_log.find(t) != std::string::npos; }
  // Each entry is a key, a number and a text. A null text makes the entry a number, so "type" is
  // numeric, while "json" carries its text and its 0.0 goes unused.
  static void Post(int32_t type, const char* json) {
    IAP_PostResult(IAP_CreateMap(2, "type", double(type), nullptr, "json", 0.0, json));
  }
  static std::string Entry(const PerformedEvent& e, const std::string& key) {
    for (auto& kv : e.entries)
      if (kv.first == key) return kv.second;
    return "<missing>";
  }
  // Returns numbers as text too, so one comparison serves both kinds. %g keeps six significant
  // digits: 0.99 gives "0.99", but 1700000000 would give "1.7e+09".
  static std::string MapText(int32_t map, const char* key) {
    ScriptValue k = {};
    Value_SetString(&k, key);
    DsMapEntry* e = DsMap_Get(map)->Find(&k);
    Value_Free(&k);
    if (!e) return "<missing>";
    if (e->value.Kind() == VALUE_STRING) return e->value.str;
    char buf[64];
    snprintf(buf, sizeof buf, "%g", e->value.real);
    return buf;
  }
  // Products "gold" and "gems" from a JSON catalogue.
  void Activate() {
    // The result is the decoded catalogue's map id; the map itself is gone.
    EXPECT_GE(Real("iap_activate", {"{\"gold\": {\"title\": \"Gold\", \"price\": 0.99}, \"gems\": -1}"}), 0);
  }
};

TEST_F(IAPTest, DesktopStoreIsUnavailable) {
  EXPECT_EQ(Real("iap_status"), -2);
  Activate();
  ASSERT_EQ(IAP_ProductCount(), 2);
  double index = Real("iap_acquire", {"gold", "p"});
  // A deferred request already has its purchase index.
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Logged("BILLING: Request deferred, store isn't available right now\n"));
  EXPECT_EQ(Real("iap_status"), 0);
  IAP_ProcessEvents();
  ASSERT_EQ(PerformedEvents().size(), 1u);
  EXPECT_EQ(PerformedEvents()[0].code, 66);
  EXPECT_EQ(Entry(PerformedEvents()[0], "type"), "0");
  EXPECT_EQ(Entry(PerformedEvents()[0], "status"), "-1");
  EXPECT_EQ(Real("iap_store_status"), -1);
  g_log.clear();
  // Even an ignored request takes the next index, 1; only an unknown product yields -1.
  EXPECT_EQ(Real("iap_acquire", {"gold", "p"}), 1);
  EXPECT_TRUE(Logged("BILLING: Request ignored; Store is not available\n"));
  EXPECT_EQ(Real("iap_acquire", {"nothing", "p"}), -1);
  EXPECT_TRUE(Logged("BILLING(R): Error, product nothing does not exist\n"));
  int32_t map = DsMap_CreateFromArgs(0);
  EXPECT_EQ(Real("iap_purchase_details", {0, map}), 1);
  EXPECT_EQ(MapText(map, "product"), "gold");
  EXPECT_EQ(MapText(map, "status"), "-2");
  EXPECT_EQ(MapText(map, "time"), "0");
  EXPECT_EQ(Real("iap_product_details", {"gold", map}), 1);
  EXPECT_EQ(MapText(map, "title"), "Gold");
  EXPECT_EQ(MapText(map, "price"), "0.99");
  // Title and price came from the catalogue passed to iap_activate, not from the store, so the
  // product is unverified.
  EXPECT_EQ(MapText(map, "verified"), "0");
  EXPECT_EQ(Real("iap_is_purchased", {"gold"}), 0);
  DsMap_DestroyById(map);
  Real("iap_acquire", {5, "p"});
  EXPECT_TRUE(Reported("Illegal argument to iap_acquire() - product_id must be a string"));
  // Counts the test's own map as well, so that one has to be destroyed first.
  EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(IAPTest, ReadyStoreRunsDeferredRequestsAndFoldsResults) {
  // Must precede Activate, which calls into the store.
  IAP_SetStore(&kFakeStore);
  Activate();
  Real("iap_acquire", {"gold", "pay"});  // deferred while activating
  IAP_ProcessEvents();
  EXPECT_EQ(Real("iap_status"), 2) << "the deferred purchase ran on Ready";
  EXPECT_EQ(g_storeCalls, (std::vector<std::string>{"activate", "purchase gold pay 0"}));
  // The key is spelt "ProductId" here and "productId" in the next result; the purchase goes
  // through with either.
  Post(2, "{\"orderId\":\"o1\",\"ProductId\":\"gold\",\"purchaseState\":0,\"purchaseToken\":\"t1\","
          "\"purchaseTime\":1700000000,\"purchaseIndex\":0}");
  IAP_ProcessEvents();
  EXPECT_EQ(Real("iap_status"), 1);
  EXPECT_EQ(Real("iap_is_purchased", {"gold"}), 1);
  // One event for the store status, then one for the purchase.
  ASSERT_EQ(PerformedEvents().size(), 2u);
  EXPECT_EQ(Entry(PerformedEvents()[1], "index"), "0");
  // A second purchase of the same product with another token.
  EXPECT_EQ(Real("iap_acquire", {"gold", "again"}), 1);
  Post(2, "{\"orderId\":\"o2\",\"productId\":\"gold\",\"purchaseState\":0,\"purchaseToken\":\"t2\","
          "\"purchaseIndex\":1}");
  IAP_ProcessEvents();
  // Both purchases are of "gold", so the token decides: t1 belongs to purchase 0, and purchase 1
  // with t2 survives.
  Post(3, "{\"productId\":\"gold\",\"token\":\"t1\",\"consumed\":true}");
  IAP_ProcessEvents();
  EXPECT_TRUE(Logged("BILLING(R): Invalidating purchase 0\n"));
  EXPECT_EQ(IAP_GetPurchase(0), nullptr);
  ASSERT_NE(IAP_GetPurchase(1), nullptr);
  // An index is therefore unique only while its purchase lives.
  EXPECT_EQ(Real("iap_acquire", {"gold", "x"}), 0) << "the freed slot is reused";
  // Product data verifies a product; broken JSON changes nothing and still raises the event.
  Post(1, "{\"productId\":\"gems\",\"title\":\"Gems\",\"price\":\"1.99\",\"price_currency_code\":\"EUR\"}");
  Post(1, "{not json");
  IAP_ProcessEvents();
  int32_t map = DsMap_CreateFromArgs(0);
  EXPECT_EQ(Real("iap_product_details", {"gems", map}), 1);
  EXPECT_EQ(MapText(map, "verified"), "1");
  EXPECT_EQ(MapText(map, "price"), "1.99");
  DsMap_DestroyById(map);
  // The last event is the one from the broken JSON, and it names no product.
  EXPECT_EQ(Entry(PerformedEvents().back(), "product"), "0");
  EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(IAPTest, ProductsFromMaps) {
  struct Case {
    const char* key;
    double real;
    const char* text;
    const char* field;
    const char* want;
  };
  // A numeric price becomes text with two decimals, so 5 turns into "5.00", while a text price is
  // kept as given.
  const Case cases[] = {
      {"price", 0.99, nullptr, "price", "0.99"},
      {"price", 5, nullptr, "price", "5.00"},
      {"price", 0, "free", "price", "free"},
      {"itemType", 0, "consumable", "type", "consumable"},
  };
  for (const Case& c : cases) {
    int32_t map = DsMap_CreateFromArgs(1, c.key, c.real, c.text);
    IAPProduct* p = IAP_GetProduct(IAP_AppendProduct());
    IAP_ProductFromMap(p, map);
    // A field that was not set is null, which std::string must not be built from.
    std::string got = std::string(c.field) == "price" ? (p->price ? p->price : "") : (p->type ? p->type : "");
    EXPECT_EQ(got, c.want) << c.key;
    DsMap_DestroyById(map);
  }
  // With both keys present, "type" wins over "itemType".
  int32_t both = DsMap_CreateFromArgs(2, "type", 0.0, "a", "itemType", 0.0, "b");
  IAPProduct* p = IAP_GetProduct(IAP_AppendProduct());
  IAP_ProductFromMap(p, both);
  EXPECT_STREQ(p->type, "a");
  DsMap_DestroyById(both);
  int32_t list = DsList_NewIndex();
  DsList_Store(list, new CDS_List);
  ScriptValue v = {};
  Value_SetReal(&v, 7);
  // An item already in the list shows that enumeration appends: the 7 stays and the products
  // follow it.
  DsList_Get(list)->Add(&v);
  Real("iap_enumerate_products", {list});
  EXPECT_EQ(DsList_Get(list)->Size(), 1 + IAP_ProductCount());
  DsList_DestroyById(list);
  Real("iap_enumerate_products", {999});
  EXPECT_TRUE(Reported("Data structure with index does not exist."));
}

}  // namespace
