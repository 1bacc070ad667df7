/*
 * Writes small asset files in memory, loads them, and checks what becomes of their rooms,
 * instances, timelines, tiles and physics worlds. The shared game comes from LoadGame, and
 * EnterRoom then fills a live room from one of its templates, so LoadGame has to run first.
 * Passes, commands and queries are called directly, with no frame loop between them. Hook attaches
 * a lambda to a code index and Calls lists the event code that ran, which is how the tests see
 * what a pass did.
 */
#include <vector>

#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Events.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "support/WorldTest.h"

using namespace AssetWriter;

namespace {

class RoomWorldTest : public WorldTest {
 protected:
  // Object 0 (depth 5): Step -> 1, Alarm 0 -> 2, Destroy -> 3, Create -> 4.
  // Object 1 (depth 5, child of 0). Room 0 places 0, 1, 0; room 1 is empty.
  void LoadGame(std::vector<uint32_t> order = {0, 1}) {
    ASSERT_TRUE(Load(MakeFile(
        [&](CWriter& w) {
          std::vector<STimeLineEntry> t(1);
          t[0].name = "tl";
          SAction a0, a1;
          a0.codeIndex = 10;
          a1.codeIndex = 11;
          t[0].moments = {{0, {a0}}, {10, {a1}}};
          WriteTMLN(w, t);
          std::vector<SObjectEntry> o(2);
          o[0].depth = 5;
          o[0].events = {Ev(EV_STEP, 0, 1), Ev(EV_ALARM, 0, 2), Ev(EV_DESTROY, 0, 3), Ev(EV_CREATE, 0, 4)};
          o[1].depth = 5;
          o[1].parent = 0;
          WriteOBJT(w, o, 14);
          std::vector<AssetWriter::SRoomEntry> r(2);
          r[0].name = "first";
          r[0].caption = "Level";
          r[0].width = 1024;
          r[0].flags = 1 | 4;
          SRoomInstanceRecord i0, i1, i2;
          i0.id = 100001;
          i1.id = 100002;
          i1.object = 1;
          // The top byte is the alpha and the low 24 bits are the blend colour: 0x80 is 128, so
          // the instance gets alpha 128/255 and blend 0x112233.
          i1.colour = 0x80112233u;
          i2.id = 100003;
          // This record stays in the entry, which therefore counts 4 instances, but entering the
          // room makes only 3, because no object has index -1.
          SRoomInstanceRecord skipped;
          skipped.object = -1;
          r[0].instances = {i0, i1, i2, skipped};
          SRoomTileRecord t0;
          t0.depth = 10;
          r[0].tiles = {t0};
          r[0].backgrounds.resize(1);
          r[0].backgrounds[0].hspeed = 2;
          r[0].views.resize(1);
          r[1].name = "second";
          WriteROOM(w, r);
        },
        14, order)));
    // The header's counter (100000) is below the placed ids; run-time ids go above them.
    Room_SetLastInstanceId(100010);
    ObjectLists_Build();
  }

  // Sets the current-room globals by hand. Run_CurrentRoom already points at the new room while
  // CopyFromTemplate fills it. Needs a loaded game and a valid template index.
  void EnterRoom(int32_t n) {
    Run_CurrentRoom = new CRoom();
    Run_CurrentRoom->CopyFromTemplate(Room_GetTemplate(n), true);
    Run_CurrentRoomIndex = n;
  }

  // Follows the next links from the head of the active list, so the result shows the list's order
  // as well as its members.
  std::vector<int32_t> ActiveIds() const {
    std::vector<int32_t> ids;
    for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->next) ids.push_back(i->id);
    return ids;
  }
};

TEST_F(RoomWorldTest, TemplatesLoadAndBecomeLiveRooms) {
  LoadGame();
  ASSERT_EQ(Room_Count(), 2);
  EXPECT_STREQ(Room_GetName(1), "second");
  EXPECT_EQ(Room_Find("first"), 0);
  const CRoom* t = Room_GetTemplate(0);
  EXPECT_EQ(t->width, 1024);
  EXPECT_STREQ(t->caption, "Level");
  EXPECT_TRUE(t->viewsEnabled);
  EXPECT_FALSE(t->clearDisplay);
  EXPECT_EQ(t->entry->instanceCount, 4);
  // A template keeps only the records of its entry. The instances come into being when a live room
  // is filled from it.
  EXPECT_EQ(t->active.count, 0);

  EnterRoom(0);
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002, 100003}));
  EXPECT_EQ(Run_CurrentRoom->creationOrderCount, 3);
  CInstance* second = CInstance_Hash_Find(100002);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->image_blend, 0x112233u);
  EXPECT_FLOAT_EQ(second->image_alpha, 128.0f / 255.0f);
  // The family count includes descendants: two instances of object 0 and one of its child, object
  // 1.
  EXPECT_EQ(Object_Get(0)->familyInstances.Count, 3);
  ASSERT_EQ(Run_CurrentRoom->TileCount(), 1);
  EXPECT_TRUE(Run_CurrentRoom->Tiles()[0].visible);
  Run_CurrentRoom->ScrollBackgrounds();
  EXPECT_FLOAT_EQ(Run_CurrentRoom->backgrounds[0].x, 2);

  // A new instance at the same depth goes after the others.
  CInstance* made = Command_InstanceCreate(0, 5, 5);
  ASSERT_NE(made, nullptr);
  // The last id was set to 100010, so the first run-time instance gets 100011.
  EXPECT_EQ(made->id, 100011);
  EXPECT_EQ(ActiveIds().back(), made->id);
  EXPECT_EQ(Command_InstanceCreate(7, 0, 0), nullptr);
  EXPECT_NE(Log().find("Creating instance for non-existing object: 7"), std::string::npos);
}

TEST_F(RoomWorldTest, RoomOrderQueriesAndCommands) {
  // The order names room 2 although the file holds only rooms 0 and 1. The neighbour queries
  // answer from the order alone, and a room that is not in it, such as 5, has -1 on both sides.
  LoadGame({2, 0, 1});
  struct {
    int32_t room, next, previous;
  } cases[] = {{2, 0, -1}, {0, 1, 2}, {1, -1, 0}, {5, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
    EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
  }
  // Room 1 stands last in this order, so there is no next room: the command logs a message and
  // leaves -400 as the pending code.
  Run_CurrentRoomIndex = 1;
  Command_RoomGotoNext();
  EXPECT_EQ(Run_PendingRoomCode, -400);
  EXPECT_NE(Log().find("Moving to next room after the last room."), std::string::npos);
  // Two rooms were loaded, so the added one takes index 2, which is also the number in its name.
  // The duplicate after it takes 3.
  EXPECT_EQ(Room_Add(), 2);
  EXPECT_STREQ(Room_GetName(2), "__newroom2");
  EXPECT_EQ(Room_Duplicate(0), 3);
  EXPECT_EQ(Room_GetTemplate(3)->entry->instanceCount, 4);
  EXPECT_TRUE(Room_Assign(1, 0));
  EXPECT_FALSE(Room_Assign(1, 9));
}

TEST_F(RoomWorldTest, StepAlarmAndDestroyPasses) {
  LoadGame();
  EnterRoom(0);
  // An instance made during the Step pass is not visited by it.
  int made = 0;
  // Code index 1 is the Step event of object 0, which object 1 inherits, so all placed instances
  // arrive here. Only the very first call creates an instance.
  Hook(1) = [&](CInstance*, CInstance*) {
    if (made++ == 0) Command_InstanceCreate(0, 0, 0);
  };
  HandleStep(0);
  EXPECT_EQ(made, 3);
  Calls().clear();
  HandleStep(0);
  // The second pass also visits the instance made during the first one, so it adds 4 calls to the
  // earlier 3.
  EXPECT_EQ(made, 3 + 4);

  // Alarms: 3 fires at the third stage; 0 never fires; the child inherits the handler.
  CInstance* a = CInstance_Hash_Find(100001);
  CInstance* child = CInstance_Hash_Find(100002);
  a->alarm[0] = 3;
  child->alarm[0] = 0;
  std::vector<int32_t> fired;
  Hook(2) = [&](CInstance* self, CInstance*) { fired.push_back(self->id); };
  for (int i = 0; i < 3; ++i) HandleAlarm();
  EXPECT_EQ(fired, (std::vector<int32_t>{100001}));
  // An alarm that stands at 0 is switched off to -1 without performing its event.
  EXPECT_EQ(child->alarm[0], -1);

  // Destroying twice gives one Destroy event; the purge removes it.
  Calls().clear();
  // Calls was cleared just before, so its size counts only what the two destroys ran. The pointer
  // is used twice here but must not be used after the purge.
  Command_InstanceDestroy(a);
  Command_InstanceDestroy(a);
  EXPECT_EQ(Calls().size(), 1u);
  Run_CurrentRoom->PurgeDeleted();
  EXPECT_EQ(CInstance_Hash_Find(100001), nullptr);
}

TEST_F(RoomWorldTest, TimelineMomentsRunAndLoop) {
  LoadGame();
  EnterRoom(0);
  CTimeLine* t = TimeLine_Get(0);
  ASSERT_NE(t, nullptr);
  // The moments 0 and 10 have positions 0 and 1. Nothing lies at or after 10.5, so the answer is
  // the count, 2; nothing lies at or before -1, so that answer is -1.
  EXPECT_EQ(t->FirstAtOrAfter(10.5), 2);
  EXPECT_EQ(t->LastAtOrBefore(-1), -1);
  EXPECT_STREQ(TimeLine_GetName(-1), "<undefined>");
  CInstance* inst = CInstance_Hash_Find(100003);
  inst->timeline_index = 0;
  inst->timeline_running = true;
  inst->timeline_loop = true;
  std::vector<int> steps;
  for (int step = 1; step <= 12; ++step) {
    // Remembering the size first lets the inner loop pick out just the calls added by this step.
    size_t before = Calls().size();
    Run_HandleTimelines();
    for (size_t i = before; i < Calls().size(); ++i) {
      steps.push_back(step);
      EXPECT_EQ(Calls()[i].eventType, 100000);
    }
  }
  // Moment 0 in step 1, moment 10 in step 11; position passes 10 and loops to 0, so 0 runs in step 12.
  EXPECT_EQ(steps, (std::vector<int>{1, 11, 12}));

  // Scripts put at run time keep the moments in order.
  t->AddMomentScript(5, 3);
  EXPECT_EQ(t->GetCount(), 3);
  // Moment 5 is placed between 0 and 10, at position 1.
  EXPECT_EQ(t->GetTime(1), 5);
  // The argument is the moment's time, not its position: with three moments there is no position
  // 5.
  t->DeleteMoment(5);
  EXPECT_EQ(t->GetCount(), 2);
  EXPECT_EQ(TimeLine_Add(), 1);
  EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
}

TEST_F(RoomWorldTest, TilesByIdDepthAndPoint) {
  CRoom room;
  // The values are given by field position, so a change in the field order of STile would silently
  // alter this tile. It is 16 by 16 at depth 10.
  STile tile = {0, 0, 0, 0, 0, 16, 16, 10, 0, 1, 1, 0xFFFFFF, 1, true, false};
  int32_t a = room.AddTile(tile);
  tile.x = 8;
  int32_t b = room.AddTile(tile);
  EXPECT_EQ(room.FindTileAt(10, 14, 4), b);  // centre (16, 8) is nearer than (8, 8)
  // x 2 lies inside the first tile, which spans 0 to 16, but left of the second, which starts at
  // 8.
  EXPECT_EQ(room.FindTileAt(10, 2, 4), a);
  // AddTile returned a position in the array. FindTile searches by the tile's id, which is a
  // separate value.
  EXPECT_EQ(room.FindTile(room.Tiles()[a].id), &room.Tiles()[a]);
  room.SetTileLayerDepth(10, 20);
  tile.depth = 30;
  room.AddTile(tile);
  room.SortTiles();
  // Tiles are sorted with the greatest depth first, so the new tile at 30 comes before the two
  // that were moved from 10 to 20.
  EXPECT_EQ(room.Tiles()[0].depth, 30);
  room.DeleteTileLayer(20);
  EXPECT_EQ(room.TileCount(), 1);
  room.DeleteTile(&room.Tiles()[0]);
  EXPECT_EQ(room.Tiles(), nullptr);
  // Deleting the last tile left a null array, and adding to it starts again at position 0.
  EXPECT_EQ(room.AddTile(tile), 0);
}

TEST_F(RoomWorldTest, ActivationChangesMoveInstancesBetweenLists) {
  LoadGame();
  EnterRoom(0);
  CInstance* a = CInstance_Hash_Find(100001);
  a->deactivated = true;
  Run_CurrentRoom->UpdateActivation();
  EXPECT_EQ(Run_CurrentRoom->deactivated.count, 1);
  // Object 0 had two instances of its own, 100001 and 100003. The deactivated one leaves the
  // object's list too.
  EXPECT_EQ(Object_Get(0)->instances.Count, 1);
  a->deactivated = false;
  Run_CurrentRoom->UpdateActivation();
  // A reactivated instance does not get its old place back: it goes behind the others of the same
  // depth.
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100003, 100001}));
}

TEST_F(RoomWorldTest, DamagedRoomEntriesAreRefused) {
  EXPECT_FALSE(Load(MakeFile([&](CWriter& w) {
    w.BeginChunk("ROOM");
    Label e = w.NewLabel();
    w.U32(1);
    w.Ref(e);
    w.Place(e);
    // The entry is 22 words long: 12 zeros, the bad offset as the thirteenth word, then 9 more
    // zeros. Only that offset is out of range.
    for (int i = 0; i < 12; ++i) w.U32(0);
    w.U32(0x7FFFFFF0u);  // instance list outside the file
    for (int i = 13; i < 22; ++i) w.U32(0);
    w.EndChunk();
  })));
}

}  // namespace
namespace {
TEST_F(RoomWorldTest, AssignedRoomMakesItsInstancesOnceWhenEntered) {
  LoadGame();
  ASSERT_TRUE(Room_Assign(1, 0));
  // Assigning copies the room's contents but makes no instances, and the target keeps its own
  // name. If instances were made here as well, entering the room would give the ids twice.
  EXPECT_EQ(Room_GetTemplate(1)->active.count, 0);
  EXPECT_STREQ(Room_GetName(1), "second");
  EnterRoom(1);
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002, 100003}));
}
}  // namespace

#include "Files/Physics/Physics_World.h"

namespace {
TEST_F(RoomWorldTest, PhysicsRoomsGetTheirWorldFromTheEntryAndTheirTemplate) {
  ASSERT_TRUE(Load(MakeFile([&](CWriter& w) {
    std::vector<AssetWriter::SRoomEntry> r(3);
    r[0].name = "physical";
    r[0].speed = 60;
    r[0].physics = 1;
    r[0].gravityX = 2.75f;  // truncated to 2
    r[0].gravityY = -9.5f;  // truncated to -9
    r[0].pixelsToMetres = 0.05f;
    r[1].name = "plain";
    r[2].name = "broken";
    r[2].physics = 1;
    r[2].pixelsToMetres = 0.0f;
    WriteROOM(w, r);
  })));
  const CRoom* t = Room_GetTemplate(0);
  ASSERT_NE(t->physicsWorld, nullptr);
  EXPECT_FLOAT_EQ(t->physicsWorld->scale, 0.05f);
  EXPECT_EQ(t->physicsWorld->updateSpeed, 60);
  // Gravity is cut towards zero, so -9.5 gives -9 and not -10.
  EXPECT_EQ(t->physicsWorld->world->GetGravity(), b2Vec2(2.0f, -9.0f));
  EXPECT_EQ(Room_GetTemplate(1)->physicsWorld, nullptr);
  // A scale that cannot convert pixels is refused, with a line in the log.
  EXPECT_EQ(Room_GetTemplate(2)->physicsWorld, nullptr);
  EXPECT_NE(Log().find("no physics world"), std::string::npos);

  // The live room gets the template's settings in a world of its own.
  t->physicsWorld->iterations = 7;
  EnterRoom(0);
  CPhysicsWorld* live = Run_CurrentRoom->physicsWorld;
  ASSERT_NE(live, nullptr);
  EXPECT_NE(live, t->physicsWorld);
  EXPECT_FLOAT_EQ(live->scale, 0.05f);
  // The value 7 was set on the template's world after loading and is not in the file, so finding
  // it here shows that the settings come from the template and not from the entry.
  EXPECT_EQ(live->iterations, 7);
  EXPECT_EQ(live->world->GetGravity(), b2Vec2(2.0f, -9.0f));
  EXPECT_TRUE(Run_CurrentRoom->usesPhysics);

  // Refilling a room replaces its world; a room without one is left without.
  Run_CurrentRoom->CopyFromTemplate(Room_GetTemplate(1), true);
  EXPECT_EQ(Run_CurrentRoom->physicsWorld, nullptr);

  // A duplicated template carries the world settings too.
  int32_t d = Room_Duplicate(0);
  // A failed duplicate must stop the test here, before d is used as an index.
  ASSERT_GE(d, 0);
  ASSERT_NE(Room_GetTemplate(d)->physicsWorld, nullptr);
  EXPECT_EQ(Room_GetTemplate(d)->physicsWorld->world->GetGravity(), b2Vec2(2.0f, -9.0f));
}
}  // namespace
