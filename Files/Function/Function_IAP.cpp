#include "Files/Function/Function_IAP.h"

#include "Files/Base/Thread.h"
#include "Files/Code/Code_Function.h"

namespace {
CMutex& EventLock() {
  static CMutex lock("comsiapevents");
  return lock;
}
}  // namespace

void InitIAPFunctions() {
  EventLock();
  Function_Add("iap_activate", nullptr, 1);
  Function_Add("iap_status", nullptr, 0);
  Function_Add("iap_acquire", nullptr, 2);
  Function_Add("iap_consume", nullptr, 1);
  Function_Add("iap_is_purchased", nullptr, 1);
  Function_Add("iap_enumerate_products", nullptr, 1);
  Function_Add("iap_restore_all", nullptr, 0);
  Function_Add("iap_product_details", nullptr, 2);
}
