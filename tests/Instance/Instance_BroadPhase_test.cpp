// The collision queries find their candidates through the broad phase; on
// random scenes every answer must be the one the plain walk over the
// target's list gives (the first hit in that list's order).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/LeakCheck.h"
#include "support/ObjectWorld.h"

namespace {

constexpr int32_t kObjects = 6;
constexpr int32_t kSprites = 6;

// The walk the queries made before the broad phase: every candidate of the
// target in its list's order.
CInstance* ScanShape(CInstance* self, int32_t target, bool notme, const std::function<bool(CInstance*)>& test) {
  return Command_FindCandidate(target, [&](CInstance* i) { return !(notme && i == self) && test(i); });
}

CInstance* ScanPlace(CInstance* self, float x, float y, int32_t target, bool solidOnly) {
  float ox = self->x, oy = self->y;
  self->SetPosition(x, y);
  CInstance* hit = Command_FindCandidate(
      target, [&](CInstance* i) { return i != self && (!solidOnly || i->solid) && i->Collision(self, true); });
  self->SetPosition(ox, oy);
  return hit;
}

int32_t Id(const CInstance* inst) { return inst != nullptr ? inst->id : -4; }

class BroadPhaseTest : public LeakCheckedTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }

  void SetUp() override {
    LeakCheckedTest::SetUp();
    Sprite_Init();
    Object_InitTable();
    room_ = new CRoom();
    room_->width = 800;
    room_->height = 600;
    Run_SetCurrentRoom(room_);
  }

  void TearDown() override {
    FreeRoomAndObjectWorld(room_);
    LeakCheckedTest::TearDown();
  }

  // Sprites of random sizes and origins; the odd ones precise, with random
  // pixels in their masks.
  void MakeSprites() {
    for (int32_t i = 0; i < kSprites; ++i) {
      CSprite* s = Sprite_Get(Sprite_CreateEmpty());
      int32_t w = Pick(2, 48), h = Pick(2, 48);
      CBitmap32* b = CBitmap32::CreateFilled(w, h, 0);
      for (int32_t p = 0; p < w * h; ++p) b->pixels[p] = rng_() % 3 == 0 ? 0 : 0xFF000000u;
      s->AddFrameBitmap(b);
      s->width = w;
      s->height = h;
      s->xOrigin = Pick(-8, w + 8);
      s->yOrigin = Pick(-8, h + 8);
      s->CreateCollisionMasks(false, 0, SCollisionBox{0, 0, 0, 0}, 0, 0);
      s->precise = i % 2 == 1;
    }
  }

  // A family tree: 1 and 2 under 0 (2 under 1), 4 under 3, 5 alone.
  void MakeObjects() {
    for (int32_t i = 0; i < kObjects; ++i) {
      CObject* o = Object_Get(Object_Add());
      o->spriteIndex = Pick(0, kSprites - 1);
      if (i % 2 == 0) o->flags |= OBJECT_FLAG_SOLID;
    }
    Object_Get(1)->SetParent(0);
    Object_Get(2)->SetParent(1);
    Object_Get(4)->SetParent(3);
    // No instance has joined a list yet: the lists follow the new parents.
    Object_FamiliesIrregular = false;
  }

  CInstance* Make() {
    CInstance* inst = room_->CreateInstance(float(Pick(area_.left, area_.right)), float(Pick(area_.top, area_.bottom)),
                                            Pick(0, kObjects - 1));
    Shape(inst);
    inst->depth = float(Pick(-3, 3));
    InstanceList_Remove(&room_->active, inst);
    InstanceList_Insert(&room_->active, inst);
    return inst;
  }

  void Shape(CInstance* inst) {
    inst->SetSpriteIndex(Pick(0, kSprites - 1));
    inst->SetMaskIndex(rng_() % 3 == 0 ? Pick(0, kSprites - 1) : -1);
    float scale = rng_() % 4 == 0 ? -1.5f : 1.0f + float(Pick(0, 10)) / 10;
    inst->SetImageXScale(scale);
    inst->SetImageYScale(rng_() % 5 == 0 ? 40.0f : 1.0f);  // now and then a box over most of the room
    inst->SetImageAngle(rng_() % 2 == 0 ? 0.0f : float(Pick(0, 359)));
  }

  // Every query kind at random places, against random targets, both ways.
  void CompareQueries(int32_t count) {
    std::vector<CInstance*> all;
    for (CInstance* i = room_->active.first; i != nullptr; i = i->next) all.push_back(i);
    for (int32_t q = 0; q < count; ++q) {
      CInstance* self = all[size_t(Pick(0, int32_t(all.size()) - 1))];
      int32_t target = rng_() % 4 == 0 ? TARGET_ALL : Pick(0, kObjects - 1);
      if (rng_() % 20 == 0) target = all[size_t(Pick(0, int32_t(all.size()) - 1))]->id;
      float x1 = float(Pick(area_.left - 20, area_.right + 20)) + 0.5f * float(rng_() % 2);
      float y1 = float(Pick(area_.top - 20, area_.bottom + 20));
      float x2 = x1 + float(Pick(-60, 60)), y2 = y1 + float(Pick(-60, 60));
      bool precise = rng_() % 2 == 0, notme = rng_() % 2 == 0;
      SCOPED_TRACE(testing::Message() << "query " << q << " target " << target << " at " << x1 << "," << y1);
      EXPECT_EQ(Id(Command_CollisionPoint(self, x1, y1, target, precise, notme)),
                Id(ScanShape(self, target, notme, [&](CInstance* i) { return i->CollisionPoint(x1, y1, precise); })));
      EXPECT_EQ(Id(Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notme)),
                Id(ScanShape(self, target, notme,
                             [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); })));
      EXPECT_EQ(Id(Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme)),
                Id(ScanShape(self, target, notme,
                             [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); })));
      EXPECT_EQ(Id(Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notme)),
                Id(ScanShape(self, target, notme,
                             [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); })));
      EXPECT_EQ(Id(Command_InstancePosition(x1, y1, target)),
                Id(ScanShape(nullptr, target, false, [&](CInstance* i) { return i->CollisionPoint(x1, y1, true); })));
      float px = self->x + float(Pick(-40, 40)), py = self->y + float(Pick(-40, 40));
      CInstance* placed = ScanPlace(self, px, py, target, false);
      EXPECT_EQ(Id(Command_InstancePlace(self, px, py, target)), Id(placed));
      EXPECT_EQ(Command_PlaceMeeting(self, target, px, py), placed != nullptr);
      EXPECT_EQ(Command_PositionMeeting(x1, y1, target),
                ScanShape(nullptr, target, false, [&](CInstance* i) { return i->CollisionPoint(x1, y1, true); }) !=
                    nullptr);
      EXPECT_EQ(Command_PlaceEmpty(self, px, py), ScanPlace(self, px, py, TARGET_ALL, false) == nullptr);
      EXPECT_EQ(Command_PlaceFree(self, px, py), ScanPlace(self, px, py, TARGET_ALL, true) == nullptr);
      // The collision stage's walk over one object's own list.
      CObject* other = Object_Get(Pick(0, kObjects - 1));
      auto eligible = [](const CInstance* i, int64_t) { return !i->deleted && !i->deactivated; };
      std::vector<int32_t> walked, found;
      for (auto* n = other->instances.First; n != nullptr; n = n->Next)
        if (eligible(n->Value, 0) && self->Collision(n->Value, true)) walked.push_back(n->Value->id);
      for (CInstance* b = nullptr; (b = Command_NextCollision(self, other, b, eligible, 0)) != nullptr;)
        found.push_back(b->id);
      EXPECT_EQ(found, walked);
    }
  }

  int32_t Pick(int32_t lo, int32_t hi) { return lo + int32_t(rng_() % uint32_t(hi - lo + 1)); }

  CRoom* room_ = nullptr;
  std::mt19937 rng_;
  // Where instances are made and queries asked.
  SCollisionBox area_{-100, -100, 900, 700};
};

TEST_F(BroadPhaseTest, QueriesAnswerAsTheWalkOverTheListOnRandomScenes) {
  struct SScene {
    uint32_t seed;
    SCollisionBox area;
  };
  const SScene scenes[] = {
      {1, {-100, -100, 900, 700}},  {2, {-100, -100, 900, 700}},  {3, {-100, -100, 900, 700}},
      {17, {-100, -100, 900, 700}}, {99, {-100, -100, 900, 700}}, {2024, {-100, -100, 900, 700}},
      // Crowded: dozens of boxes to a cell, most queries hit early.
      {5, {300, 200, 380, 260}},    {8, {-40, -40, 40, 40}},
      // Mostly outside the room, clamped into its edge cells.
      {13, {-600, 500, 1500, 1300}},
  };
  for (const SScene& scene : scenes) {
    uint32_t seed = scene.seed;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    rng_.seed(seed);
    area_ = scene.area;
    MakeSprites();
    MakeObjects();
    for (int32_t i = 0; i < 300; ++i) Make();
    CompareQueries(150);

    // Moves, reshapes, deaths, deactivations and object changes since the
    // grid last looked.
    for (CInstance* i = room_->active.first; i != nullptr; i = i->next) {
      switch (rng_() % 8) {
        case 0: i->SetPosition(i->x + float(Pick(-50, 50)), i->y + float(Pick(-50, 50))); break;
        case 5: i->SetPosition(i->x + float(Pick(-2, 2)), i->y + float(Pick(-2, 2))); break;  // likely the same cells
        case 1: Shape(i); break;
        case 2: i->MarkDeleted(); break;
        case 3: i->deactivated = true; break;
        case 4: i->ChangeObject(Pick(0, kObjects - 1)); break;  // joins its new lists when the queue drains
        default: break;
      }
    }
    for (int32_t i = 0; i < 40; ++i) Make();
    CompareQueries(150);

    // The stage ends: object changes join, deactivations leave the lists, the dead go.
    for (int32_t i = 0; i < Run_ObjectChangeQueue.count; ++i) Run_ObjectChangeQueue.items[i]->ApplyObjectChange();
    Run_ObjectChangeQueue.Clear();
    room_->UpdateActivation();
    room_->PurgeDeleted();
    for (CInstance* i = room_->deactivated.first; i != nullptr; i = i->next)
      if (rng_() % 2 == 0) i->deactivated = false;  // back at the next update
    room_->UpdateActivation();
    CompareQueries(150);

    TearDown();
    SetUp();
  }
}

// A parent changed while instances sit in the lists: the lists keep the old
// family, and the queries follow the lists.
TEST_F(BroadPhaseTest, ParentChangedAtRunTimeKeepsTheListsAnswer) {
  rng_.seed(5);
  MakeSprites();
  MakeObjects();
  for (int32_t i = 0; i < 200; ++i) Make();
  Object_Get(2)->SetParent(3);
  EXPECT_TRUE(Object_FamiliesIrregular);
  CompareQueries(100);
}

// An instance deactivated this step still sits in the active list: removing
// it takes it out of that list, not of the one its flag names.
TEST_F(BroadPhaseTest, RemovedInstanceLeavesTheListHoldingIt) {
  rng_.seed(7);
  MakeSprites();
  MakeObjects();
  CInstance* a = Make();
  CInstance* b = Make();
  b->deactivated = true;
  room_->RemoveInstance(b);
  EXPECT_EQ(room_->active.first, a);
  EXPECT_EQ(room_->active.last, a);
  EXPECT_EQ(room_->active.count, 1);
  EXPECT_EQ(room_->deactivated.first, nullptr);
  EXPECT_EQ(room_->deactivated.count, 0);
}

// A sprite's box changed by a script reaches the instances that take their
// box from it as a mask too, and the queries find them where it now is.
TEST_F(BroadPhaseTest, MaskSpriteChangeMovesTheBoxesOfItsInstances) {
  rng_.seed(11);
  MakeSprites();
  MakeObjects();
  CInstance* inst = room_->CreateInstance(100, 100, 5);
  inst->SetSpriteIndex(0);
  inst->SetMaskIndex(1);
  CSprite* mask = Sprite_Get(1);
  mask->xOrigin = mask->yOrigin = 0;
  mask->precise = false;
  mask->bboxLeft = mask->bboxTop = 0;
  mask->bboxRight = mask->bboxBottom = 0;
  Sprite_MarkInstancesDirty(1);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 100, 100, 5, false, false), inst);
  mask->bboxLeft = mask->bboxRight = 1;
  mask->bboxTop = mask->bboxBottom = 1;
  Sprite_MarkInstancesDirty(1);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 100, 100, 5, false, false), nullptr);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 101, 101, 5, false, false), inst);
}

}  // namespace
