/*
 * Checks how event handlers are found through parent chains, run as the current event, and
 * gathered into object lists and collision pairs. Tests that need handlers first call LoadObjects,
 * which loads a four-object file built in memory. They then compare handler pointers, owner
 * indices or recorded routine calls, whose numbers tell which object's handler answered. The last
 * test writes its own malformed chunks and expects each load to fail.
 */
#include <vector>

#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "support/WorldTest.h"

using namespace AssetWriter;

namespace {

class ObjectEventTest : public WorldTest {
 protected:
  // Objects: 0 parent (Step -> routine 1, Collision with 2 -> routine 2),
  // 1 child of 0 (no Step; Create -> routine 3), 2 plain (Collision with 0 -> routine 4,
  // Collision with 1 -> routine 5), 3 child of 1 (Alarm 3 -> routine 6, key 200 -> routine 7).
  void LoadObjects() {
    ASSERT_TRUE(Load(MakeFile([&](CWriter& w) {
      std::vector<SObjectEntry> o(4);
      o[0].name = "parent";
      o[0].events = {Ev(EV_STEP, 0, 1), Ev(EV_COLLISION, 2, 2)};
      o[1].name = "child";
      o[1].parent = 0;
      o[1].events = {Ev(EV_CREATE, 0, 3)};
      o[2].name = "other";
      o[2].events = {Ev(EV_COLLISION, 0, 4), Ev(EV_COLLISION, 1, 5)};
      o[3].name = "grandchild";
      o[3].parent = 1;
      o[3].events = {Ev(EV_ALARM, 3, 6), Ev(EV_KEYBOARD, 200, 7)};
      WriteOBJT(w, o, 14);
    })));
  }
};

TEST_F(ObjectEventTest, HandlersLoadAndAreFoundThroughParents) {
  LoadObjects();
  CObject* child = Object_Get(1);
  ASSERT_NE(child, nullptr);
  // GetEvent reads the object's own table alone, while FindEvent goes on to the parents, so the
  // child gives null here and the parent's very handler on the next line.
  EXPECT_EQ(child->GetEvent(EV_STEP, 0), nullptr);
  EXPECT_EQ(child->FindEvent(EV_STEP, 0), Object_Get(0)->GetEvent(EV_STEP, 0));
  int32_t owner = -1;
  EXPECT_NE(Object_FindEvent(3, EV_STEP, 0, &owner), nullptr);
  EXPECT_EQ(owner, 0);
  EXPECT_EQ(Object_FindEvent(9, EV_STEP, 0, &owner), nullptr);
  // A slot array reaches up to the highest subtype used: one handler for key 200 needs entries 0
  // to 200.
  EXPECT_EQ(Object_Get(3)->eventSlots[EV_KEYBOARD].count, 201);

  // Object 2 collides with 3 (grandchild of 0, child of 1): its handler for 1 wins over the one for 0.
  EXPECT_EQ(Object_FindEvent(2, EV_COLLISION, 3, &owner), Object_Get(2)->GetEvent(EV_COLLISION, 1));
  EXPECT_FALSE(Object_Get(2)->HasEvent(EV_COLLISION, 3));
  // Parent 0's handler for 2 is inherited by the child.
  EXPECT_EQ(Object_FindEvent(1, EV_COLLISION, 2, &owner), Object_Get(0)->GetEvent(EV_COLLISION, 2));
  EXPECT_EQ(owner, 0);
}

TEST_F(ObjectEventTest, PerformEventSetsTheCurrentEventAndRestoresIt) {
  LoadObjects();
  CInstance inst(0, 0, 100001, 3, false);
  // 42 is a marker, so the check after the call can tell a restored value from one left behind by
  // the step event.
  Run_EventType = 42;
  EXPECT_EQ(PerformEvent(&inst, &inst, 3, EV_STEP, 0), 1);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].routine, 1);
  EXPECT_EQ(Calls()[0].eventObject, 0);  // the parent owns the handler
  EXPECT_EQ(Calls()[0].eventType, EV_STEP);
  EXPECT_EQ(Run_EventType, 42);
  EXPECT_EQ(PerformEvent(&inst, &inst, 3, EV_DRAW, 0), 0);
}

TEST_F(ObjectEventTest, NestingStopsAtThirtyTwo) {
  LoadObjects();
  CInstance inst(0, 0, 100001, 0, false);
  int depth = 0, refused = 0;
  Hook(1) = [&](CInstance* self, CInstance*) {
    ++depth;
    // Each run asks for the same event again. The request made by the 32nd run returns 0 without
    // reaching this hook, which gives a depth of 32 and one refusal.
    if (PerformEvent(self, self, 0, EV_STEP, 0) == 0) ++refused;
  };
  PerformEvent(&inst, &inst, 0, EV_STEP, 0);
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(Event_Depth, 0);
  EXPECT_NE(Log().find("PerformEvent recursion depth failure"), std::string::npos);
}

TEST_F(ObjectEventTest, PendingRoomChangeBlocksAllButPersistentCreate) {
  LoadObjects();
  CInstance plain(0, 0, 100001, 1, false), kept(0, 0, 100002, 1, false);
  kept.persistent = true;
  Run_PendingRoomCode = 3;
  // Object 1 has its own create handler and inherits the step from 0, so with no room change
  // pending each of these cases would make one call.
  struct {
    CInstance* self;
    int32_t type;
    size_t calls;
  } cases[] = {{&plain, EV_CREATE, 0}, {&kept, EV_STEP, 0}, {&kept, EV_CREATE, 1}};
  for (const auto& c : cases) {
    Calls().clear();
    PerformEvent_Instance(c.self, c.self, c.type, 0);
    EXPECT_EQ(Calls().size(), c.calls) << c.self->id << " type " << c.type;
  }
  PerformEvent_Instance(nullptr, nullptr, EV_CREATE, 0);
}

TEST_F(ObjectEventTest, ObjectListsAndCollisionPairs) {
  LoadObjects();
  ObjectLists_Build();
  // Objects 1 and 3 inherit the step from 0, and 2 has none. Collision 2 gives an empty list
  // although 0 handles it, because collisions are reported as pairs instead.
  struct {
    int32_t type, subtype;
    std::vector<int32_t> objects;
  } cases[] = {
      {EV_STEP, 0, {0, 1, 3}}, {EV_CREATE, 0, {1, 3}}, {EV_ALARM, 3, {3}}, {EV_KEYBOARD, 200, {3}},
      {EV_DRAW, 0, {}},        {EV_COLLISION, 2, {}},  {EV_STEP, 300, {}},
  };
  for (const auto& c : cases) {
    int32_t n = 0;
    const int32_t* list = ObjectLists_Get(c.type, c.subtype, &n);
    std::vector<int32_t> got(list, list + n);
    EXPECT_EQ(got, c.objects) << c.type << "/" << c.subtype;
  }
  // 0-2 (found from 0), 1-2 (child of 0 inherits), 2-3 ... each unordered pair once.
  int32_t n = 0;
  const SCollisionPair* pairs = ObjectLists_Pairs(&n);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int32_t i = 0; i < n; ++i) got.emplace_back(pairs[i].first, pairs[i].second);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}, {2, 3}}));
  // A rebuild keeps the storage and gives the same lists.
  ObjectLists_Build();
  ObjectLists_Pairs(&n);
  EXPECT_EQ(n, 3);
}

TEST_F(ObjectEventTest, BrokenEventTablesAreRefused) {
  // Format version 5: the event type count follows the eighth word.
  struct {
    // 0x40000000 offsets of four bytes make exactly 2^32, which wraps to 0 in 32 bits, so this
    // count would pass a size check that multiplied in that width.
    const char* name;
    std::vector<uint32_t> tail;  // after the eight fixed words
  } cases[] = {
      {"type count past the entry", {0x40000000u}},
      {"event list outside the file", {1, 0x7FFFFFF0u}},
      {"absurd subtype", {1, 0}},  // list patched below
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Load(MakeFile(
        [&](CWriter& w) {
          w.BeginChunk("OBJT");
          Label entry = w.NewLabel();
          w.U32(1);
          w.Ref(entry);
          w.Place(entry);
          // In order: name, sprite, visible, solid, depth, persistent, parent and mask. 0xFFFFFFFF
          // reads as -1, so the object has no sprite and no parent.
          for (uint32_t v : {0u, 0xFFFFFFFFu, 1u, 0u, 0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}) w.U32(v);
          if (std::string(c.name) == "absurd subtype") {
            Label list = w.NewLabel(), ev = w.NewLabel();
            w.U32(1);
            w.Ref(list);
            w.Place(list);
            w.U32(1);
            w.Ref(ev);
            w.Place(ev);
            // Slots run up to the highest subtype, so this event alone would ask for 0x7FFFFFFF +
            // 1 of them, more than an int32_t can count.
            w.U32(0x7FFFFFFFu);  // subtype
            w.U32(0);            // no actions
          } else {
            for (uint32_t v : c.tail) w.U32(v);
          }
          w.EndChunk();
        },
        5)))
        << c.name;
    // gtest runs SetUp once per test, not per case, so the world is rebuilt by hand for the next
    // file.
    FreeWorld();
    SetUp();
  }
}

}  // namespace
