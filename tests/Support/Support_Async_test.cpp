/*
 * Tests the list of asynchronous requests and the pass that turns them into events. A new request
 * joins the list at g_pHttpHead; Run_HandleAsync then ticks it, reports progress, or performs the
 * event of a finished one and drops it with its map. The tests set request states by hand instead
 * of using a network, and read the outcome from PerformedEvents and from the count of live maps.
 */
#include "Files/Support/Support_Async.h"

#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Run/Run_Async.h"
#include "support/AsyncTest.h"

namespace {

class AsyncListTest : public AsyncFixture<LeakCheckedTest> {};

TEST_F(AsyncListTest, RequestsTakeConsecutiveIdsAndJoinTheEnd) {
  // Ids run on from whatever was handed out before, so the test reads the next one instead of
  // assuming a fixed start.
  int32_t expected = g_HttpNextId;
  HTTP_REQ_CONTEXT* a = new HTTP_REQ_CONTEXT("http://a", 4, nullptr, nullptr, nullptr);
  HTTP_REQ_CONTEXT* b = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(a->id, expected);
  EXPECT_EQ(b->id, expected + 1);
  EXPECT_EQ(g_pHttpHead, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(Async_FindById(a->id), a);

  EXPECT_TRUE(a->active);
  EXPECT_EQ(a->state, eHttpReq_Running);
  EXPECT_EQ(a->httpStatus, 200);
  EXPECT_EQ(a->headerMap, -1);
  EXPECT_EQ(a->contentLength, -1);
  EXPECT_EQ(a->dataLength, 0);
  EXPECT_EQ(a->dataCapacity, 4);
  EXPECT_EQ(a->tick, nullptr);
  EXPECT_STREQ(a->url, "http://a");
  // The fresh data block is filled with 0xFF up to its capacity, while dataLength still says that
  // nothing has arrived.
  EXPECT_EQ(std::memcmp(a->data, "\xFF\xFF\xFF\xFF", 4), 0);
  EXPECT_EQ(b->url, nullptr);
  EXPECT_EQ(b->data, nullptr);
  // Requests without an outcome stay; nothing is performed for them.
  Run_HandleAsync();
  EXPECT_TRUE(PerformedEvents().empty());
  EXPECT_EQ(g_pHttpHead, a);
}

TEST_F(AsyncListTest, HeaderBlockBecomesAMap) {
  HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
  r->ParseResponseHeaders(nullptr);
  EXPECT_EQ(r->headerMap, -1);
  // Only three entries may result: the status line and "broken line" have no colon and are
  // skipped, and the second X-A does not replace the first. The blank line does not end the
  // parsing, a bare newline ends a line as well, and X-B is split at its first colon only, which
  // leaves "a: b".
  char text[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A: 1\r\nX-A: 2\r\n\r\nbroken line\nX-B: a: b\n";
  r->ParseResponseHeaders(text);
  CDS_Map* m = DsMap_Get(r->headerMap);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Size(), 3);
  auto value = [&](const char* key) {
    ScriptValue k;
    Value_SetString(&k, key);
    DsMapEntry* e = m->Find(&k);
    Value_Free(&k);
    return e && e->value.Kind() == VALUE_STRING ? std::string(e->value.str) : std::string("<none>");
  };
  EXPECT_EQ(value("Content-Type"), "text/html");
  EXPECT_EQ(value("X-A"), "1");
  EXPECT_EQ(value("X-B"), "a: b");
  // The request owns its header map and destroys it with itself.
  int32_t maps = LiveMaps();
  Async_Unlink(r);
  delete r;
  EXPECT_EQ(LiveMaps(), maps - 1);
}

TEST_F(AsyncListTest, PostedEventsFireOnceAndLoseTheirMap) {
  // The last column tells whether the code reaches an event. Codes that do not are still taken off
  // the list and their maps destroyed, so an unhandled code leaks nothing.
  struct Case {
    int32_t code;
    bool withMap;
    bool performed;
  } cases[] = {{72, true, true}, {62, false, true}, {60, true, true}, {64, true, true}, {67, true, true},
               {69, true, true}, {75, true, true}, {65, true, false}, {66, true, false}, {68, true, false},
               {59, true, false}, {76, true, false}};
  for (const Case& c : cases) {
    PerformedEvents().clear();
    int32_t maps = LiveMaps();
    int32_t map = c.withMap ? DsMap_CreateFromArgs(1, "status", 1.0, nullptr) : -1;
    Async_PostEvent(map, c.code);
    EXPECT_EQ(g_pHttpHead->state, eHttpReq_Finished);
    Run_HandleAsync();
    EXPECT_EQ(g_pHttpHead, nullptr) << c.code;
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(LiveMaps(), maps) << c.code;
    ASSERT_EQ(PerformedEvents().size(), c.performed ? 1u : 0u) << c.code;
    if (c.performed) {
      EXPECT_EQ(PerformedEvents()[0].code, c.code);
      EXPECT_EQ(PerformedEvents()[0].map, map);
      // Recorded while the event ran: the map must exist during the event, although the count
      // above shows it gone after the pass.
      EXPECT_EQ(PerformedEvents()[0].mapExists, c.withMap);
    }
  }
}

TEST_F(AsyncListTest, PostedEventsFireInTheOrderPosted) {
  // 74 stands twice on purpose: equal codes are not merged, and each event keeps its own map.
  const int32_t codes[] = {72, 60, 74, 63, 74};
  for (int32_t code : codes) Async_PostEvent(DsMap_CreateFromArgs(1, "code", double(code), nullptr), code);
  Run_HandleAsync();
  ASSERT_EQ(PerformedEvents().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(PerformedEvents()[i].code, codes[i]) << i;
    ASSERT_EQ(PerformedEvents()[i].entries.size(), 1u);
    EXPECT_EQ(PerformedEvents()[i].entries[0].second, std::to_string(codes[i])) << i;
  }
}

TEST_F(AsyncListTest, PostedBufferIsDeletedAfterTheEvent) {
  int32_t slot = Buffer_Create(16, eBuffer_Fast, 1);
  int32_t map = DsMap_CreateFromArgs(1, "buffer_id", double(slot), nullptr);
  Async_PostEventWithBuffer(map, slot, 73);
  // The buffer must outlive the posting, since the event is what reads it; it goes only after the
  // pass.
  ASSERT_NE(Buffer_Get(slot), nullptr);
  Run_HandleAsync();
  ASSERT_EQ(PerformedEvents().size(), 1u);
  EXPECT_EQ(PerformedEvents()[0].code, 73);
  EXPECT_EQ(Buffer_Get(slot), nullptr);
}

TEST_F(AsyncListTest, CleanupWithoutDispatchFreesTheMap) {
  int32_t maps = LiveMaps();
  Async_PostEvent(DsMap_CreateFromArgs(0), 63);
  EXPECT_EQ(LiveMaps(), maps + 1);
  // Covers a request that is dropped before any pass. It is unlinked first, then its own cleanup
  // releases the map and clears userData, so nothing is left pointing at a destroyed map when the
  // request is deleted.
  HTTP_REQ_CONTEXT* r = g_pHttpHead;
  Async_Unlink(r);
  r->cleanup(r);
  EXPECT_EQ(r->userData, nullptr);
  delete r;
  EXPECT_EQ(LiveMaps(), maps);
}

int32_t g_ticks = 0;
void CountTick(HTTP_REQ_CONTEXT*) { ++g_ticks; }
int32_t ProgressProcess(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 62; }

TEST_F(AsyncListTest, ProgressEventsTicksAndInactiveRequests) {
  g_ticks = 0;
  HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT("http://x/y", 0, ProgressProcess, nullptr, nullptr);
  r->tick = CountTick;
  r->state = eHttpReq_Headers;
  // Progress depends on dataLength having changed since the last report: 40 gives one event over
  // two passes, and 60 gives the second. The tick runs on each pass regardless, hence three ticks
  // for two events.
  r->contentLength = 100;
  r->dataLength = 40;
  int32_t maps = LiveMaps();
  Run_HandleAsync();
  Run_HandleAsync();  // no new bytes: no second progress event
  EXPECT_EQ(g_ticks, 2);
  EXPECT_EQ(LiveMaps(), maps);
  ASSERT_EQ(PerformedEvents().size(), 1u);
  r->dataLength = 60;
  Run_HandleAsync();
  EXPECT_EQ(g_ticks, 3);
  ASSERT_EQ(PerformedEvents().size(), 2u);
  const PerformedEvent& e = PerformedEvents()[0];
  EXPECT_EQ(e.code, 62);
  EXPECT_TRUE(e.mapExists);
  auto find = [&](const std::string& key) {
    for (auto& kv : e.entries)
      if (kv.first == key) return kv.second;
    return std::string("<none>");
  };
  EXPECT_EQ(find("id"), std::to_string(r->id));
  EXPECT_EQ(find("status"), "1");
  EXPECT_EQ(find("url"), "http://x/y");
  EXPECT_EQ(find("contentLength"), "100");
  EXPECT_EQ(find("sizeDownloaded"), "40");
  EXPECT_EQ(g_pHttpHead, r);

  // An inactive request is passed over entirely, even when finished.
  r->active = false;
  r->state = eHttpReq_Finished;
  Run_HandleAsync();
  EXPECT_EQ(g_ticks, 3);
  EXPECT_EQ(g_pHttpHead, r);
  // Once active again, the finished request is handled on the next pass. Its closing event takes
  // the code 62 from ProgressProcess, which sets no map, so -1 is recorded. The request has left
  // the list by then, and r must not be used any more.
  r->active = true;
  Run_HandleAsync();
  EXPECT_EQ(g_pHttpHead, nullptr);
  EXPECT_EQ(PerformedEvents().back().code, 62);
  EXPECT_EQ(PerformedEvents().back().map, -1);
}

}  // namespace
