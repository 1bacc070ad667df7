/*
 * Drives instances through their life: defaults, bounding boxes, motion, paths, collision, depth
 * order, object changes, copying, saving and `with` loops. The tests share a small world in which
 * sprite 0 and object 0 exist, so a literal 0 names either. Box tests rest on one figure: a
 * 32-pixel sprite with its origin at 16, placed at 100, covers 84 to 115. The id table, the change
 * queues, the variable names and the slot count are global, so a test that fills the queues clears
 * them before the world is freed.
 */
#include "Files/Instance/Instance_Class.h"

#include <vector>

#include "Files/Instance/Instance_With.h"

#include <cmath>

#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "support/ObjectWorld.h"
#include "support/LeakCheck.h"

namespace {

// The constructor's last argument decides whether an instance joins its object's list. With false
// it still gets the object's sprite and depth but `instances.Count` stays as it was, which suits
// tests that only need geometry or motion.
class InstanceTest : public LeakCheckedTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }

  // The sprite comes first because the object stores its index. A new instance then finds its
  // sprite through the object, with no further setup in the tests.
  void SetUp() override {
    Sprite_Init();
    int32_t s = Sprite_CreateEmpty();
    CSprite* sp = Sprite_Get(s);
    sp->width = sp->height = 32;
    sp->xOrigin = sp->yOrigin = 16;
    // The box edges are inclusive pixel columns and rows: 0 to 31 is 32 pixels wide, not 31.
    sp->bboxLeft = sp->bboxTop = 0;
    sp->bboxRight = sp->bboxBottom = 31;
    sp->frameCount = 1;
    // With a sprite that is not precise, a query that asks for a precise answer still gets the
    // box's answer. The edge tests below pass true and rely on this; the mask test switches the
    // flag on for itself.
    sp->precise = false;
    Object_InitTable();
    int32_t o = Object_Add();
    Object_Get(o)->spriteIndex = s;
    // A depth other than 0 shows that an instance copies it from the object.
    Object_Get(o)->depth = 5;
  }

  // The world has to go before the base class runs its check, since several tests leave instances
  // made with new in the object's list or the id table.
  void TearDown() override {
    FreeObjectWorld();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(InstanceTest, NewInstanceDefaults) {
  CInstance inst(10, 20, 100001, 0, true);
  EXPECT_EQ(inst.object, Object_Get(0));
  EXPECT_EQ(Object_Get(0)->instances.Count, 1);
  EXPECT_EQ(inst.sprite_index, 0);
  EXPECT_EQ(inst.depth, 5);
  EXPECT_TRUE(inst.visible);
  EXPECT_EQ(inst.image_blend, 0xFFFFFFu);
  EXPECT_EQ(inst.gravity_direction, 270);
  EXPECT_EQ(inst.xstart, 10);
  EXPECT_EQ(inst.yprevious, 20);
  EXPECT_EQ(inst.GetAlarm(11), -1);
  // Alarm 12 is past the last one, 11: reading it gives the same -1 as an alarm that is not set,
  // and writing it changes nothing.
  EXPECT_EQ(inst.GetAlarm(12), -1);
  inst.SetAlarm(12, 5);  // ignored
  EXPECT_EQ(inst.path_index, -1);
  EXPECT_EQ(inst.timeline_speed, 1);
  EXPECT_NE(inst.variables, nullptr);
  EXPECT_TRUE(inst.bboxDirty);
  // Free takes the instance off its object's list, but the destructor still runs at the end of the
  // scope, so the record must stay fit for that second step.
  inst.Free();
  EXPECT_EQ(Object_Get(0)->instances.Count, 0);

  // An instance without an object still reports `objectIndex` 0, which is also a valid object.
  // Code that needs to know whether there is an object must test the pointer, not the index.
  CInstance unbound(0, 0, 100002, -1, true);
  EXPECT_EQ(unbound.object, nullptr);
  EXPECT_EQ(unbound.objectIndex, 0);
}

// Expected boxes treat the sprite as 32 full pixels around the origin, from -16 to +16, with the
// last column one less than the right edge. Double width gives 100 - 32 = 68 and 100 + 32 - 1 =
// 131; turned by 90 degrees the same span moves to top and bottom. Since the origin is central,
// mirroring and flipping change nothing.
TEST_F(InstanceTest, BoundingBoxes) {
  struct Case {
    const char* name;
    float xscale, yscale, angle;
    int32_t left, top, right, bottom;
  } cases[] = {
      {"plain", 1, 1, 0, 84, 84, 115, 115},
      {"mirrored", -1, 1, 0, 84, 84, 115, 115},
      {"flipped", 1, -1, 0, 84, 84, 115, 115},
      {"rotated 90", 1, 1, 90, 84, 84, 115, 115},
      {"double width", 2, 1, 0, 68, 84, 131, 115},
      {"double width at 90", 2, 1, 90, 84, 68, 115, 131},
  };
  for (const Case& c : cases) {
    CInstance inst(100, 100, 100001, 0, false);
    inst.SetImageXScale(c.xscale);
    inst.SetImageYScale(c.yscale);
    inst.SetImageAngle(c.angle);
    // The setters only leave the box stale; this call works it out and clears `bboxDirty`.
    inst.Compute_BoundingBox();
    EXPECT_EQ(inst.bbox_left, c.left) << c.name;
    EXPECT_EQ(inst.bbox_top, c.top) << c.name;
    EXPECT_EQ(inst.bbox_right, c.right) << c.name;
    EXPECT_EQ(inst.bbox_bottom, c.bottom) << c.name;
    EXPECT_FALSE(inst.bboxDirty);
  }
  // Without a sprite the box shrinks to the instance's own position with the fraction dropped:
  // 12.7 gives 12 for both left and right.
  CInstance none(12.7f, 3.2f, 100003, 0, false);
  none.SetSpriteIndex(-1);
  none.Compute_BoundingBox();
  EXPECT_EQ(none.bbox_left, 12);
  EXPECT_EQ(none.bbox_right, 12);
  EXPECT_EQ(none.bbox_top, 3);
}

// Angles run counter-clockwise from the right while y grows downwards, so a vertical speed of -3
// is direction 90 and +3 is 270. A motion of (3, -3) has speed sqrt(18), about 4.2426.
TEST_F(InstanceTest, DirectionAndSpeedWithSnapping) {
  struct Case {
    float h, v, direction, speed;
  } cases[] = {
      {0, -3, 90, 3}, {3, -3, 45, 4.2426405f}, {0, 3, 270, 3}, {-2, 0, 180, 2}, {0, 0, 0, 0}, {3, 3, 315, 4.2426405f},
  };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100001, 0, false);
    inst.hspeed = c.h;
    inst.vspeed = c.v;
    inst.UpdateDirectionSpeed();
    EXPECT_FLOAT_EQ(inst.direction, c.direction) << c.h << "," << c.v;
    EXPECT_FLOAT_EQ(inst.speed, c.speed) << c.h << "," << c.v;
  }
  // Going back to components snaps cos(90) to an exact 0.
  CInstance inst(0, 0, 100001, 0, false);
  // The comparison with 0 is exact on purpose: the float cosine of 90 degrees is a tiny non-zero
  // number, and without snapping the instance would drift sideways.
  inst.SetSpeed(5);
  inst.SetDirection(90);
  EXPECT_EQ(inst.hspeed, 0.0f);
  EXPECT_EQ(inst.vspeed, -5.0f);
  // Stored directions lie from 0 up to but not including 360. The 1e30 case needs a true
  // remainder: at that size a float cannot register a change of 360, so repeated subtraction would
  // never end.
  struct Dir {
    float in, stored;
  } dirs[] = {{-30, 330}, {720, 0}, {360, 0}, {-360, 0}, {1e30f, std::fmod(1e30f, 360.0f)}};
  for (const Dir& d : dirs) {
    inst.SetDirection(d.in);
    EXPECT_FLOAT_EQ(inst.direction, d.stored) << d.in;
  }
}

// Friction works on the size of the speed, whatever its sign, and stops at 0: speed 1 with
// friction 2 becomes 0, not -1, and -3 with friction 1 becomes -2.
TEST_F(InstanceTest, FrictionStopsAtZeroAndGravityAddsMotion) {
  struct Case {
    float speed, friction, expect;
  } cases[] = {{1, 2, 0}, {3, 1, 2}, {-1, 2, 0}, {-3, 1, -2}, {0, 1, 0}};
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100001, 0, false);
    inst.SetSpeed(c.speed);
    inst.friction = c.friction;
    inst.ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(inst.speed, c.expect) << c.speed << " - " << c.friction;
  }
  // Gravity is an acceleration in the default direction 270, so two steps of 0.5 add up to a
  // downward speed of 1. Direction and speed must be derived again from the new components.
  CInstance inst(0, 0, 100001, 0, false);
  inst.gravity = 0.5f;
  inst.ApplyFrictionGravity();
  inst.ApplyFrictionGravity();
  EXPECT_FLOAT_EQ(inst.vspeed, 1.0f);
  EXPECT_NEAR(inst.hspeed, 0.0f, 1e-6);  // gravity's own components are not snapped
  EXPECT_FLOAT_EQ(inst.direction, 270);
  EXPECT_FLOAT_EQ(inst.speed, 1.0f);
}

// At speed 30 on a path of length 100, three steps reach 90 and the fourth overshoots by 20. Each
// end action deals with that remainder: restart lands on 20, continue on 120 with the origin moved
// to 100, reverse on 100 - 20 = 80 with the speed negated, and stop stays at 100 and leaves the
// path.
TEST_F(InstanceTest, PathEndActions) {
  int32_t p = Path_Add();
  CPath* path = Path_Get(p);
  path->SetClosed(false);
  path->AddPoint(0, 0, 100);
  path->AddPoint(100, 0, 100);
  // The figures in the table hold only for a length of exactly 100, where 30 units are 0.3 of the
  // path position, so the test gives up here if the length differs.
  ASSERT_FLOAT_EQ(path->GetLength(), 100);
  struct Case {
    int32_t action;
    bool ended;
    float x, pos, originX, pathSpeed;
    int32_t pathIndex;
  } cases[] = {
      {0, true, 100, 1, 0, 30, -1},      // stop
      {1, true, 20, 0.2f, 0, 30, 0},     // restart
      {2, true, 120, 0.2f, 100, 30, 0},  // continue: the origin moves on by the path's span
      {3, true, 80, 0.8f, 0, -30, 0},    // reverse
      {7, true, 100, 1, 0, 30, -1},      // unknown: as stop
  };
  for (const Case& c : cases) {
    CInstance inst(0, 0, 100001, 0, false);
    inst.StartPath(p, 30, 1, 0, false, c.action);
    ASSERT_EQ(inst.path_index, p);
    bool ended = false;
    for (int i = 0; i < 3; ++i) ended = inst.StepPath();
    EXPECT_FALSE(ended) << c.action;
    EXPECT_FLOAT_EQ(inst.x, 90) << c.action;
    EXPECT_FLOAT_EQ(inst.direction, 0) << c.action;
    // Following a path sets the position and the direction but leaves `speed` at 0; otherwise
    // ordinary motion would be added to the path's.
    EXPECT_EQ(inst.speed, 0) << c.action;
    ended = inst.StepPath();
    EXPECT_EQ(ended, c.ended) << c.action;
    EXPECT_NEAR(inst.x, c.x, 1e-3) << c.action;
    EXPECT_NEAR(inst.path_position, c.pos, 1e-5) << c.action;
    EXPECT_NEAR(inst.path_xstart, c.originX, 1e-3) << c.action;
    EXPECT_FLOAT_EQ(inst.path_speed, c.pathSpeed) << c.action;
    // A 0 in the table means "still on the path", whatever index `p` got; -1 means the path was
    // left.
    EXPECT_EQ(inst.path_index, c.pathIndex == 0 ? p : c.pathIndex) << c.action;
    EXPECT_EQ(inst.hspeed, 0);
    EXPECT_EQ(inst.vspeed, 0);
  }
  CInstance inst(5, 5, 100001, 0, false);
  inst.StartPath(p + 1, 1, 1, 0, false, 0);  // missing path
  EXPECT_EQ(inst.path_index, -1);
  inst.StartPath(p, 1, -1, 0, false, 0);  // negative scale
  EXPECT_EQ(inst.path_index, -1);
  EXPECT_FALSE(inst.StepPath());
  // A negative speed starts at position 1, the far end, and puts the instance there at once: x
  // goes from 5 to 100.
  inst.StartPath(p, -10, 1, 0, false, 0);  // backwards from the end
  EXPECT_EQ(inst.path_position, 1);
  EXPECT_EQ(inst.x, 100);
}

TEST_F(InstanceTest, PointRectangleLineEllipseAtTheEdges) {
  CInstance inst(100, 100, 100001, 0, false);  // box 84..115 both ways
  // Pixel 115 covers everything up to, but not including, 116, so 115.5 hits and 116 misses. On
  // the other side 83.99 already lies outside 84.
  struct PointCase {
    float x, y;
    bool hit;
  } points[] = {{115.5f, 100, true}, {116, 100, false}, {84, 84, true}, {83.99f, 100, false}, {100, 116, false}};
  for (const PointCase& c : points) EXPECT_EQ(inst.CollisionPoint(c.x, c.y, true), c.hit) << c.x << "," << c.y;

  // The corner case from (60, 86) to (86, 60) tells the shapes apart. The rectangle reaches 86,
  // past the box's corner at (84, 84). The line keeps x + y = 146, short of the corner's 168. The
  // ellipse has centre (73, 73) and radius 13, while the corner is about 15.6 away.
  struct ShapeCase {
    float x1, y1, x2, y2;
    bool rect, line, ellipse;
  } shapes[] = {
      {116, 90, 130, 110, false, false, false},  // just right of the box
      {115, 90, 130, 110, true, true, true},     // touching the last column
      {130, 110, 115, 90, true, true, true},     // corners in any order
      {60, 60, 83, 83, false, false, false},     // just above-left
      {60, 60, 90, 90, true, true, true},        // across the top-left corner
      {116, 116, 140, 140, false, false, false},
      {60, 86, 86, 60, true, false, false},  // rectangles overlap at the corner; the line and the ellipse miss it
      {84, 60, 200, 60, false, false, false},
  };
  for (const ShapeCase& c : shapes) {
    EXPECT_EQ(inst.CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.rect) << c.x1 << "," << c.y1;
    EXPECT_EQ(inst.CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.line) << c.x1 << "," << c.y1;
    EXPECT_EQ(inst.CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.ellipse) << c.x1 << "," << c.y1;
  }
  // An ellipse one pixel wide has a half-width of 0: tested as its rectangle.
  EXPECT_TRUE(inst.CollisionEllipse(100, 60, 101, 90, false));
  // Row 83 is the last one above the box, so the rectangle test must miss here, where reaching
  // down to row 90 hits.
  EXPECT_FALSE(inst.CollisionEllipse(100, 60, 101, 83, false));
  // A vertical segment needs no clipping division.
  EXPECT_TRUE(inst.CollisionLine(100, 0, 100, 200, false));
  // The point lies well inside the box, so only the deleted flag can turn the answer to false.
  inst.deleted = true;
  EXPECT_FALSE(inst.CollisionPoint(100, 100, false));
}

TEST_F(InstanceTest, InstanceAgainstInstance) {
  CInstance a(100, 100, 100001, 0, false);
  // Box left is 131 - 16 = 115, the last column of `a`; one pixel further, at 132, the boxes only
  // sit side by side and do not touch.
  CInstance b(131, 100, 100002, 0, false);  // box starts at 115: one shared column
  CInstance c(132, 100, 100003, 0, false);
  EXPECT_FALSE(a.Collision(&a, false));
  EXPECT_TRUE(a.Collision(&b, false));
  EXPECT_FALSE(a.Collision(&c, false));
  // A mask sprite can supply the box instead of the drawn sprite, so both are cleared. `b` stays
  // where it has just hit.
  b.SetSpriteIndex(-1);
  b.SetMaskIndex(-1);
  EXPECT_FALSE(a.Collision(&b, false));  // no sprite never collides
  c.SetPosition(100, 100);
  c.deleted = true;
  EXPECT_FALSE(a.Collision(&c, false));
}

// Lower depths come first and equal depths keep the order of insertion, so the three instances at
// depth 10 stay in the order 0, 2, 4 behind -5 and 0.
TEST_F(InstanceTest, DepthOrderAndIdLookup) {
  SInstanceList list = {nullptr, nullptr, 0};
  float depths[] = {10, -5, 10, 0, 10};
  CInstance* made[5];
  for (int i = 0; i < 5; ++i) {
    made[i] = new CInstance(0, 0, 100000 + i, 0, true);
    made[i]->depth = depths[i];
    InstanceList_Insert(&list, made[i]);
    CInstance_Hash_Add(made[i]->id, made[i]);
  }
  CInstance* expect[] = {made[1], made[3], made[0], made[2], made[4]};
  int i = 0;
  for (CInstance* at = list.first; at != nullptr; at = at->next, ++i) EXPECT_EQ(at, expect[i]) << i;
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(list.last, made[4]);

  // Take an instance out before changing its depth and insert it again afterwards: insertion picks
  // the place from the depth, and a change made in the list would leave it out of order.
  InstanceList_Remove(&list, made[3]);
  made[3]->depth = 20;
  InstanceList_Insert(&list, made[3]);
  EXPECT_EQ(list.last, made[3]);
  EXPECT_EQ(list.first, made[1]);

  EXPECT_EQ(CInstance_Hash_Find(100002), made[2]);
  // The lookup must match the whole id; one that is 512 higher is a different instance.
  EXPECT_EQ(CInstance_Hash_Find(100002 + 512), nullptr);
  // This removal also takes the instance off its object's list, as the final count of 4 shows. The
  // local `list` is not told, so it must not be walked from here on.
  EXPECT_TRUE(CInstance_Hash_Remove(100002, 1));
  EXPECT_EQ(CInstance_Hash_Find(100002), nullptr);
  EXPECT_FALSE(CInstance_Hash_Remove(100002, 1));
  EXPECT_EQ(CInstance_Hash_Count(), 4);
  EXPECT_EQ(Object_Get(0)->instances.Count, 4);
}

TEST_F(InstanceTest, ObjectChangeQueuesAndDeletedObjectLeavesNoDanglingPointer) {
  int32_t other = Object_Add();
  Object_Get(other)->depth = -3;
  Object_Get(other)->flags = OBJECT_FLAG_SOLID;
  CInstance* inst = new CInstance(0, 0, 100001, 0, true);
  CInstance_Hash_Add(inst->id, inst);
  // Depth, solid and visible follow the new object at once; `visible` turns false because the
  // flags hold nothing but solid. Moving between the objects' lists waits in the queue, so a walk
  // over those lists is not disturbed.
  inst->ChangeObject(other);
  EXPECT_EQ(inst->depth, -3);
  EXPECT_TRUE(inst->solid);
  EXPECT_FALSE(inst->visible);
  EXPECT_EQ(Run_ObjectChangeQueue.count, 1);
  EXPECT_EQ(Run_DepthChangeQueue.count, 1);
  inst->ApplyObjectChange();
  EXPECT_EQ(Object_Get(0)->instances.Count, 0);
  EXPECT_EQ(Object_Get(other)->instances.Count, 1);
  // Deleting the object clears the pointer in the instances on its list, which is why the change
  // had to be applied first.
  Object_Delete(other);
  EXPECT_EQ(inst->object, nullptr);
  // The test applied the change by hand, so the queues still hold the instance and must be emptied
  // before the world frees it.
  Run_ClearQueues();
}

TEST_F(InstanceTest, CopyFromDuplicatesVariablesDeeply) {
  CInstance a(1, 2, 100001, 0, true);
  ScriptValue v;
  Value_SetReal(&v, 4);
  a.variables->Set(100000, 3, &v);
  a.SetAlarm(2, 9);
  CInstance b(0, 0, 100002, 0, false);
  // The copy takes over the id as well, so two instances now answer to 100001. The true makes `b`
  // join the object's list, which brings the count to 2.
  b.CopyFrom(&a, true);
  EXPECT_EQ(b.id, 100001);
  EXPECT_EQ(b.x, 1);
  EXPECT_EQ(b.GetAlarm(2), 9);
  EXPECT_EQ(Object_Get(0)->instances.Count, 2);
  // Overwriting the copy's array element with 8 must leave the 4 in `a`; shared storage would show
  // 8 in both.
  Value_SetReal(&v, 8);
  b.variables->Set(100000, 3, &v);
  ScriptValue out;
  a.variables->Get(100000, 3, &out);
  EXPECT_EQ(out.real, 4);
}

}  // namespace

#include "Files/Buffer/IBuffer.h"

namespace {

// Saving depends on the variable names and on the global slot count. Both are reset here, since a
// count left above 0 would give instances in later tests slots instead of a variable list.
class InstanceSaveTest : public InstanceTest {
 protected:
  void TearDown() override {
    Instance_VariableSlotCount = 0;
    Code_Variable_FreeAll();
    InstanceTest::TearDown();
  }
};

TEST_F(InstanceSaveTest, RoundTripWithVariableList) {
  int32_t hp = Code_Variable_FindOrAdd("hp");
  CInstance a(12.5f, 40, 100007, 0, false);
  a.SetSpeed(3);
  a.SetDirection(45);
  a.SetAlarm(4, 17);
  a.image_blend = 0x123456;
  a.deactivated = true;
  ScriptValue v;
  Value_SetString(&v, "full");
  a.variables->Set(hp, ARRAY_NO_INDEX, &v);
  // The list keeps its own copy of the string, so the local value can be freed before the instance
  // is saved.
  Value_Free(&v);
  Buffer_Standard buf(16, eBuffer_Grow, 1);
  a.Serialise(&buf);
  // Saving brings a stale box up to date first, so the stored edges match the stored position and
  // scale.
  EXPECT_FALSE(a.bboxDirty);
  int32_t written = buf.position;
  buf.Seek(0, 0);
  // A different id and no object: what matches `a` afterwards can only have come from the buffer.
  CInstance b(0, 0, 1, -1, false);
  ASSERT_TRUE(b.Deserialise(&buf, true));
  // Loading must consume exactly the bytes that saving wrote, or whatever follows in the buffer
  // would be read from the wrong place.
  EXPECT_EQ(buf.position, written);
  EXPECT_EQ(b.id, 100007);
  EXPECT_TRUE(b.deactivated);
  EXPECT_EQ(b.object, Object_Get(0));
  EXPECT_EQ(Object_Get(0)->instances.Count, 0);  // deactivated: no lists joined
  EXPECT_EQ(b.x, 12.5f);
  EXPECT_EQ(b.direction, a.direction);
  EXPECT_EQ(b.hspeed, a.hspeed);
  EXPECT_EQ(b.GetAlarm(4), 17);
  EXPECT_EQ(b.image_blend, 0x123456u);
  EXPECT_EQ(b.bbox_right, a.bbox_right);
  ScriptValue out;
  ASSERT_TRUE(b.variables->Get(hp, ARRAY_NO_INDEX, &out));
  ASSERT_EQ(out.Kind(), VALUE_STRING);
  EXPECT_STREQ(out.str, "full");
  Value_Free(&out);
}

TEST_F(InstanceSaveTest, SlotCountMismatchAndTruncation) {
  Instance_VariableSlotCount = 3;
  CInstance a(1, 1, 100001, 0, false);
  for (int i = 0; i < 3; ++i) Value_SetReal(&a.variableSlots[i], i + 1);
  Buffer_Standard buf(16, eBuffer_Grow, 1);
  a.Serialise(&buf);
  int32_t written = buf.position;
  // The slot count is read when an instance is made, so it has to change before `b` is built. Of
  // the saved values 1, 2 and 3, `b` keeps the first two.
  Instance_VariableSlotCount = 2;  // the game now declares fewer slots
  {
    CInstance b(0, 0, 1, 0, false);
    buf.Seek(0, 0);
    ASSERT_TRUE(b.Deserialise(&buf, false));
    EXPECT_EQ(buf.position, written);  // the extra value was read and dropped
    EXPECT_EQ(b.variableSlots[1].real, 2);
  }
  // Every cut of the saved form is refused without reading past the end.
  for (int32_t cut = 0; cut < written; cut += 7) {
    // `part` looks at the bytes of `buf` and must not free them. Each cut gets a new instance,
    // since a refused load may have filled some fields already.
    Buffer_Standard part(buf.data, cut, eBuffer_Fixed, 1, false);
    CInstance c(0, 0, 1, 0, false);
    EXPECT_FALSE(c.Deserialise(&part, false)) << cut;
  }
  // A slot count far beyond the bytes left.
  Instance_VariableSlotCount = 3;
  Buffer_Standard big(16, eBuffer_Grow, 1);
  a.Serialise(&big);
  // The saved form ends with the slot count, 4 bytes, and three values of 12 bytes each, so this
  // position is that of the count. The load has to check the count against the bytes left before
  // relying on it.
  big.Seek(0, written - 3 * 12 - 4);
  double huge = 1e9;
  big.Write(eBuffer_S32, &huge);
  big.Seek(0, 0);
  CInstance d(0, 0, 1, 0, false);
  EXPECT_FALSE(d.Deserialise(&big, false));
}

// One block per instance made with new: its variable list, or its zero-filled
// slots, live behind the record and go with it (strings inside are freed).
TEST_F(InstanceSaveTest, InstanceMadeWithNewHoldsItsVariablesInItsOwnBlock) {
  int32_t hp = Code_Variable_FindOrAdd("hp");
  for (int32_t slots : {0, 3}) {
    Instance_VariableSlotCount = slots;
    // Emptying the pool here and again after the delete keeps spare list memory out of the totals,
    // so the differences belong to the one instance.
    VariableList_FreePool();
    // The collision queries' index of instances lives while any instance does.
    CInstance alive(0, 0, 100000, -1, false);
    AllocatorTotals before;
    CInstance* inst = new CInstance(0, 0, 100001, -1, false);
    EXPECT_EQ(before.BlockDelta(), 1) << slots;
    ScriptValue v;
    Value_SetString(&v, "kept");
    if (slots == 0) {
      ASSERT_NE(inst->variables, nullptr);
      EXPECT_EQ(inst->variableSlots, nullptr);
      EXPECT_EQ(inst->variables->Count(), 0);
      // Twenty names force the list to take memory beyond the instance's block; that too must be
      // back by the time the totals are compared.
      for (int32_t i = 0; i < 20; ++i) inst->variables->Set(hp + i, ARRAY_NO_INDEX, &v);  // grows its chains
      ScriptValue out;
      ASSERT_TRUE(inst->variables->Get(hp + 19, ARRAY_NO_INDEX, &out));
      EXPECT_STREQ(out.str, "kept");
      Value_Free(&out);
    } else {
      ASSERT_NE(inst->variableSlots, nullptr);
      EXPECT_EQ(inst->variables, nullptr);
      for (int32_t i = 0; i < slots; ++i) {
        EXPECT_EQ(inst->variableSlots[i].Kind(), VALUE_REAL) << i;
        EXPECT_EQ(inst->variableSlots[i].real, 0.0) << i;
      }
      // The slot gets its own copy of the string. `v` is freed before the instance, so the delete
      // must release the copy or the byte total would not return to 0.
      Value_SetElement(&inst->variableSlots[2], &v, ARRAY_NO_INDEX);
    }
    Value_Free(&v);
    delete inst;
    VariableList_FreePool();
    EXPECT_EQ(before.BlockDelta(), 0) << slots;
    EXPECT_EQ(before.ByteDelta(), 0) << slots;
  }
}

// Variables are saved by name, not by number. The names are registered in the opposite order
// before loading, so a list that stored numbers would swap the values of alpha and beta.
TEST_F(InstanceSaveTest, VariableListLoadsIntoRenumberedNames) {
  int32_t a = Code_Variable_FindOrAdd("alpha");
  int32_t b = Code_Variable_FindOrAdd("beta");
  CVariableList list;
  ScriptValue v;
  Value_SetReal(&v, 1);
  list.Set(a, ARRAY_NO_INDEX, &v);
  Value_SetReal(&v, 2);
  list.Set(b, 2, &v);
  Value_SetReal(&v, 3);
  list.Set(100050, ARRAY_NO_INDEX, &v);  // named "<unknown variable>"
  Buffer_Standard buf(16, eBuffer_Grow, 1);
  list.Save(&buf);
  int32_t written = buf.position;

  // A game whose names are numbered the other way round.
  Code_Variable_FreeAll();
  int32_t b2 = Code_Variable_FindOrAdd("beta");
  int32_t a2 = Code_Variable_FindOrAdd("alpha");
  CVariableList loaded;
  buf.Seek(0, 0);
  ASSERT_TRUE(loaded.Load(&buf));
  EXPECT_EQ(buf.position, written);
  EXPECT_EQ(loaded.Count(), 2);  // the unknown name was skipped
  ScriptValue out;
  ASSERT_TRUE(loaded.Get(a2, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 1);
  ASSERT_TRUE(loaded.Get(b2, 2, &out));
  EXPECT_EQ(out.real, 2);

  struct Bad {
    const char* name;
    double count;
  } bad[] = {{"zero", 0}, {"negative", -4}};
  // A count of zero or less loads as an empty list and succeeds, and it also drops the two
  // variables loaded before.
  for (const Bad& c : bad) {
    Buffer_Standard one(4, eBuffer_Fixed, 1);
    one.Write(eBuffer_S32, &c.count);
    one.Seek(0, 0);
    EXPECT_TRUE(loaded.Load(&one)) << c.name;
    EXPECT_EQ(loaded.Count(), 0) << c.name;
  }
  // Eight bytes cannot hold a million variables, so the count alone is enough to fail the load.
  Buffer_Standard lying(8, eBuffer_Fixed, 1);
  double many = 1000000;
  lying.Write(eBuffer_S32, &many);
  lying.Seek(0, 0);
  EXPECT_FALSE(loaded.Load(&lying));
}

}  // namespace

namespace {

TEST_F(InstanceTest, PreciseTestsUseTheSpriteMask) {
  CSprite* sp = Sprite_Get(0);
  sp->precise = true;
  sp->masks = static_cast<SSpriteMask*>(MEM_ALLOC(sizeof(SSpriteMask)));
  sp->maskCount = 1;
  sp->masks[0].size = 32 * 32;
  sp->masks[0].bytes = static_cast<uint8_t*>(MEM_ALLOC(32 * 32));
  // The mask has one byte per pixel, row by row, so row 31, column 31 is the last byte. The others
  // are expected to be 0 as allocated.
  sp->masks[0].bytes[31 * 32 + 31] = 1;  // bottom-right pixel only
  sp->hasMasks = true;
  CInstance a(100, 100, 100001, 0, true), b(100, 100, 100002, 0, true);
  // (100, 100) is the origin: the solid pixel sits at room (115, 115).
  struct Case {
    float px, py;
    bool precise, hit;
  };
  // The box starts at 84, so (101, 101) is mask pixel (17, 17), which is empty: a hit for the box,
  // a miss for the mask.
  const Case cases[] = {{101, 101, false, true}, {101, 101, true, false}, {115, 115, true, true}};
  for (const Case& c : cases) EXPECT_EQ(a.CollisionPoint(c.px, c.py, c.precise), c.hit) << c.px << c.precise;
  EXPECT_TRUE(a.CollisionRectangle(110, 110, 120, 120, true));
  EXPECT_FALSE(a.CollisionRectangle(84, 84, 114, 114, true));
  // This diagonal runs through (115, 115). The next one is six pixels lower, at (115, 121) in that
  // column, and misses the only solid pixel.
  EXPECT_TRUE(a.CollisionLine(84, 84, 130, 130, true));
  EXPECT_FALSE(a.CollisionLine(84, 90, 130, 136, true));
  // Two instances whose boxes overlap by a corner: their solid pixels meet
  // only when b sits one pixel off the same spot.
  b.SetPosition(120, 120);
  EXPECT_TRUE(a.Collision(&b, false));
  EXPECT_FALSE(a.Collision(&b, true));
  // Mirrored, b's solid pixel moves to its left edge: at (130, 100) it lands
  // on a's at (115, 115).
  b.SetImageXScale(-1);
  b.SetPosition(130, 100);
  EXPECT_TRUE(a.Collision(&b, true));
  // The solid column lies 15 to the right of the origin, and 15 to the left once mirrored: 130 -
  // 15 = 115 meets `a`, while 131 - 15 = 116 misses it.
  b.SetPosition(131, 100);
  EXPECT_FALSE(a.Collision(&b, true));
  a.Free();
  b.Free();
}

}  // namespace

namespace {

// Compiled code's with visits as the virtual machine does: the last found
// first, each instance once even when it also waits in a queue.
TEST_F(InstanceTest, WithIteratorVisitsTheLastFoundFirst) {
  CInstance* made[4];
  for (int i = 0; i < 4; ++i) {
    made[i] = new CInstance(0, 0, 100010 + i, 0, true);
    // Target 100012 is looked up by id, so the instances must be in the table as well as in the
    // object's list.
    CInstance_Hash_Add(made[i]->id, made[i]);
  }
  CInstance* caller = made[0];
  CInstance* callerOther = made[1];
  // Both already instances of object 0: the queues add neither a second time.
  Run_ObjectChangeQueue.AddUnique(made[3]);
  Run_ActivationChangeQueue.AddUnique(made[2]);

  struct Case {
    int32_t target;
    std::vector<CInstance*> visits;
    int32_t answer;
  } cases[] = {
      {0, {made[3], made[2], made[1], made[0]}, 4},
      {-1, {made[0]}, 1},
      {-2, {made[1]}, 1},
      {100012, {made[2]}, 1},
      {-4, {}, -1},
      {7, {}, 0},
  };
  for (const Case& c : cases) {
    // The iterator writes through these pointers, so each case starts from fresh copies.
    CInstance* self = caller;
    CInstance* other = callerOther;
    SWithIterator it;
    std::vector<CInstance*> seen;
    // The answer is the number of visits, 0 for an object that does not exist and -1 for target
    // -4. Begin already sets `self` to the first instance, hence the do-while; during the block
    // `other` is the caller.
    int32_t n = WithIterator_Begin(&it, &self, &other, c.target);
    EXPECT_EQ(n, c.answer) << c.target;
    if (n > 0) {
      do {
        seen.push_back(self);
        EXPECT_EQ(other, caller);
      } while (WithIterator_Next(&it, &self, &other));
    }
    // End runs even when nothing was visited, and puts both pointers back to what they were before
    // Begin.
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(seen, c.visits) << c.target;
    EXPECT_EQ(self, caller);
    EXPECT_EQ(other, callerOther);
  }
  Run_ClearQueues();
}

// As on the virtual machine, with (self) and with (other) run the block once
// for a destroyed or deactivated instance; an object's or an id's target
// leaves such instances out.
TEST_F(InstanceTest, WithIteratorRunsOnceForADestroyedOrDeactivatedSelfOrOther) {
  CInstance* gone = new CInstance(0, 0, 100020, 0, true);
  CInstance* asleep = new CInstance(0, 0, 100021, 0, true);
  CInstance_Hash_Add(gone->id, gone);
  CInstance_Hash_Add(asleep->id, asleep);
  // The flags are set directly, so both instances stay in the object's list and the id table.
  // Targets 0, 100020 and 100021 do reach them and must skip them by flag, giving an answer of 0.
  gone->deleted = true;
  asleep->deactivated = true;
  struct Case {
    int32_t target;
    std::vector<CInstance*> visits;
  } cases[] = {
      {-1, {gone}}, {-6, {gone}}, {-2, {asleep}}, {100020, {}}, {100021, {}}, {0, {}},
  };
  for (const Case& c : cases) {
    CInstance* self = gone;
    CInstance* other = asleep;
    SWithIterator it;
    std::vector<CInstance*> seen;
    int32_t n = WithIterator_Begin(&it, &self, &other, c.target);
    EXPECT_EQ(n, int32_t(c.visits.size())) << c.target;
    if (n > 0) {
      do {
        seen.push_back(self);
        EXPECT_EQ(other, gone);
      } while (WithIterator_Next(&it, &self, &other));
    }
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(seen, c.visits) << c.target;
    EXPECT_EQ(self, gone);
    EXPECT_EQ(other, asleep);
  }
}

}  // namespace
