// Fixture for code that posts asynchronous results: records the Other events
// the asynchronous stage performs (with the map bound to async_load at the
// time), grows the map slot table once up front (it never shrinks, so growing
// it inside a test would read as a leak) and leaves no request or buffer behind.
#pragma once
#include <string>
#include <vector>

#include "Files/Function/Function_Buffer.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"
#include "support/LeakCheck.h"

struct PerformedEvent {
  int32_t code;
  int32_t map;     // async_load during the event
  bool mapExists;  // whether a map lived in that slot
  std::vector<std::pair<std::string, std::string>> entries;  // key and value as text, iteration order
};

inline std::vector<PerformedEvent>& PerformedEvents() {
  static std::vector<PerformedEvent> events;
  return events;
}

inline void RecordOtherEvent(int32_t code) {
  PerformedEvent e{code, g_AsyncLoad, DsMap_Get(g_AsyncLoad) != nullptr, {}};
  if (CDS_Map* m = DsMap_Get(g_AsyncLoad)) {
    m->ForEach([&](const DsMapEntry* entry) {
      auto text = [](const ScriptValue& v) {
        if (v.Kind() == VALUE_STRING) return std::string(v.str ? v.str : "");
        char buf[64];
        snprintf(buf, sizeof buf, "%g", v.real);
        return std::string(buf);
      };
      e.entries.emplace_back(text(entry->key), text(entry->value));
      return true;
    });
  }
  PerformedEvents().push_back(e);
}

template <typename Base>
class AsyncFixture : public Base {
 protected:
  static void SetUpTestSuite() {
    // Teardown empties the buffer table: start from an empty one, whatever earlier suites left.
    Buffer_FreeAll();
    std::vector<int32_t> ids;
    for (int i = 0; i < 64; ++i) ids.push_back(DsMap_CreateFromArgs(0));
    for (int32_t id : ids) DsMap_DestroyById(id);
  }
  void SetUp() override {
    Base::SetUp();
    PerformedEvents().clear();
    Run_SetOtherEventPerformer(RecordOtherEvent);
  }
  void TearDown() override {
    Run_SetOtherEventPerformer(nullptr);
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
      Async_Unlink(r);
      if (r->cleanup) r->cleanup(r);
      delete r;
    }
    Buffer_FreeAll();
    Base::TearDown();
  }
  static int32_t LiveMaps() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_DsMaps.count; ++i) n += g_DsMaps.slots[i] != nullptr;
    return n;
  }
};
