/*
 * Runs an instance's life: building it from an object, motion, path following, box and collision
 * tests, saving and loading, and its places in the depth-ordered lists and the id table. Setters
 * for fields that shape the box go through MarkBoxDirty, which flags the box stale and queues the
 * instance for the broad phase; a test later calls UpdateBox, which computes it. Collision tests
 * go from cheap to dear: boxes first, then sprite masks or a posed skeleton. An object change
 * takes two steps, ChangeObject now and ApplyObjectChange later. After construction, object and
 * previousObject are written here through Name, which keeps the per-object counts that
 * Instance_ForgetObject relies on.
 */
#include "Files/Instance/Instance_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Files/Base/ProfileScope.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_ValueSerialise.h"
#include "Files/Base/Console.h"
#include "Files/Instance/Instance_BroadPhase.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Class.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"

// 0 gives each instance a variable list; above 0 each has that many slots in a flat array. It must
// hold still while instances live: the constructor sizes the storage by it and Free walks the
// slots by it.
int32_t Instance_VariableSlotCount = 0;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kPiSingle = 3.1415927f;

// Values within 0.0001 of an integer become that integer, so that motion
// computed through sines and cosines gives clean numbers.
inline double Snap(double d) {
  // With the default rounding mode halves go to the even neighbour. The result of 4 * cos(90
  // degrees), about 2e-16, becomes 0, while 3.9998 is 0.0002 from 4 and stays as it is.
  double r = std::nearbyint(d);
  return std::fabs(d - r) < 0.0001 ? r : d;
}

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
inline int32_t Nearest(double d) { return Value_TruncInt32(std::nearbyint(d)); }

// The inclusive edge one below an exclusive one; a box pushed past the 32-bit
// range wraps, as its edges do on the original, rather than overflowing.
inline int32_t EdgeBelow(int32_t exclusive) { return static_cast<int32_t>(static_cast<uint32_t>(exclusive) - 1u); }

inline int32_t Trunc(double d) { return Value_TruncInt32(d); }

// What an instance takes from its object when made as one and when changed into one.
void TakeObjectProperties(CInstance* inst, const CObject* object) {
  // Stored without SetBoxField, because SetSpriteIndex at the end marks the box stale whatever the
  // old mask was.
  inst->mask_index = object->maskIndex;
  inst->depth = static_cast<float>(object->depth);
  inst->solid = (object->flags & OBJECT_FLAG_SOLID) != 0;
  inst->visible = (object->flags & OBJECT_FLAG_VISIBLE) != 0;
  inst->persistent = (object->flags & OBJECT_FLAG_PERSISTENT) != 0;
  inst->SetSpriteIndex(object->spriteIndex);
}

// The bytes of an instance's own variable storage: one value per slot, else a variable list.
size_t VariableStorageBytes() {
  return Instance_VariableSlotCount > 0 ? sizeof(ScriptValue) * size_t(Instance_VariableSlotCount)
                                        : sizeof(CVariableList);
}

// Sets a field the bounding box depends on, marking the box stale when it changes.
template <typename T>
void SetBoxField(CInstance* inst, T* field, T v) {
  // Marking before the store works because a mark only sets flags and queues; the box is computed
  // from the fields later. An equal value costs nothing, while NaN differs from itself and so
  // marks every time.
  if (*field != v) inst->MarkBoxDirty();
  *field = v;
}
}  // namespace

// Takes one block for the record and its variable storage together, so that an instance normally
// costs a single allocation. The constructor finds the tail again through OwnStorage.
void* CInstance::operator new(size_t n) {
  static_assert(sizeof(CInstance) % alignof(CVariableList) == 0 && sizeof(CInstance) % alignof(ScriptValue) == 0,
                "the variable storage behind the record is aligned");
  return MEM_ALLOC(n + VariableStorageBytes());  // zero-filled, as new slots must be
}

// Gives the storage behind the record only when this block is a managed one of exactly the size
// operator new asks for. An instance living elsewhere, or in a block of another size, gets null,
// and the constructor then allocates its variables apart.
void* CInstance::OwnStorage(size_t bytes) {
  if (!MemoryManager::IsManaged(this) || size_t(MemoryManager::GetSize(this)) != sizeof(CInstance) + bytes)
    return nullptr;
  return reinterpret_cast<char*>(this) + sizeof(CInstance);
}

namespace {
// How many instance fields (object, previousObject) name each object index:
// a deleted object no instance names needs no walk of every instance.
int32_t* g_Naming = nullptr;
int32_t g_NamingCapacity = 0;

// Null past the counts made so far unless grow: an instance letting go of an
// object of a table already freed changes nothing.
int32_t* NamingOf(const CObject* obj, bool grow) {
  int32_t i = obj->index;
  if (i < 0 || (i >= g_NamingCapacity && !grow)) return nullptr;
  if (i >= g_NamingCapacity) {
    // Doubles until the index fits: index 700 in an empty table goes 256, 512, 1024. The returned
    // pointer holds only until the next growth, which may move the table.
    int32_t n = g_NamingCapacity == 0 ? 256 : g_NamingCapacity;
    while (n <= i) n *= 2;
    g_Naming = static_cast<int32_t*>(MEM_REALLOC(g_Naming, sizeof(int32_t) * size_t(n)));
    // Only the added tail is cleared; the counts already made must survive the growth.
    memset(g_Naming + g_NamingCapacity, 0, sizeof(int32_t) * size_t(n - g_NamingCapacity));
    g_NamingCapacity = n;
  }
  return &g_Naming[i];
}

// Points an instance's object or previousObject at obj and moves the count along: one less for the
// old object, one more for the new. Writing either field directly would leave the counts wrong,
// and Instance_ForgetObject would then skip instances or walk them for nothing.
void Name(CObject*& field, CObject* obj) {
  if (field == obj) return;
  if (field != nullptr) {
    if (int32_t* n = NamingOf(field, false)) --*n;
  }
  field = obj;
  if (obj != nullptr) {
    if (int32_t* n = NamingOf(obj, true)) ++*n;
  }
}
}  // namespace

// With the capacity back at 0, a later Name that lets go of an object finds no count and skips it,
// so instances may be destroyed after the table is gone.
void Instance_ForgetObjectNames() {
  MEM_FREE(g_Naming);
  g_Naming = nullptr;
  g_NamingCapacity = 0;
}

CInstance::CInstance(float nx, float ny, int32_t nid, int32_t objIndex, bool join) {
  // Every field starts cleared; pointers null, numbers 0, flags off.
  variableSlots = nullptr;
  bboxDirty = visible = solid = persistent = deleted = deactivated = destroying = carried = created = false;
  queuedIn = 0;
  creationStamp = Run_StageCounter;
  id = objectIndex = 0;
  object = nullptr;
  physicsObject = nullptr;
  skeleton = nullptr;
  sprite_index = mask_index = 0;
  image_index = image_speed = image_xscale = image_yscale = image_angle = image_alpha = 0;
  image_blend = 0;
  precise = false;
  x = y = xstart = ystart = xprevious = yprevious = 0;
  direction = speed = friction = gravity_direction = gravity = hspeed = vspeed = 0;
  bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
  for (auto& a : alarm) a = 0;
  variables = nullptr;
  path_index = 0;
  path_position = path_positionprevious = path_speed = path_scale = path_orientation = 0;
  path_endaction = 0;
  path_xstart = path_ystart = 0;
  timeline_index = 0;
  timeline_prevposition = timeline_position = timeline_speed = 0;
  timeline_running = timeline_loop = outsideRoom = false;
  creationCode = nullptr;
  previousObject = nullptr;
  next = previous = nullptr;
  depth = listDepth = 0;
  list = nullptr;
  listRank = 0;
  joinedObject = nullptr;
  joinStamp = 0;
  broadSlot = -1;
  broadQueued = false;

  // Needs the clearing above: object must be null so that no list is left, and broadSlot must be
  // -1 and broadQueued false because SetObject can reach BroadPhase_Touch, which reads them. The
  // values set below then replace the zeros.
  SetObject(objIndex, join);
  x = nx;
  y = ny;
  id = nid;
  image_index = 0;
  image_speed = 1;
  image_xscale = image_yscale = 1;
  image_angle = 0;
  image_alpha = 1;
  image_blend = 0xFFFFFF;
  xstart = xprevious = nx;
  ystart = yprevious = ny;
  // The sine of 270 degrees is -1, so AddMotion raises vspeed and gravity pulls towards greater y.
  gravity_direction = 270;
  for (auto& a : alarm) a = -1;
  path_index = -1;
  path_scale = 1;
  timeline_index = -1;
  timeline_speed = 1;
  // Free makes the same distinction: storage in the instance's own block is only destroyed in
  // place, storage allocated apart is also released.
  void* own = OwnStorage(VariableStorageBytes());
  if (Instance_VariableSlotCount > 0) {
    variableSlots = own != nullptr
                        ? static_cast<ScriptValue*>(own)
                        : static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * Instance_VariableSlotCount));
  } else {
    variables = own != nullptr ? ::new (own) CVariableList() : new CVariableList();
  }
  // For an instance without an object SetObject returned before marking anything, so this is what
  // files it in the grid. Otherwise it is usually queued already and this only sets the flag
  // again.
  MarkBoxDirty();
}

CInstance::~CInstance() { Free(); }

// Moves the instance to another object at once, leaving the old object's list first. When no
// object has that index the instance keeps its sprite, depth and flags. ChangeObject is the
// delayed form, for instances whose list places must not move yet.
void CInstance::SetObject(int32_t index, bool join) {
  if (object != nullptr) object->RemoveInstance(this);
  // An index of -1 is stored as 0, though the lookup below still uses -1.
  objectIndex = index == -1 ? 0 : index;
  Name(object, Object_Get(index));
  if (object == nullptr) return;
  if (join) object->AddInstance(this);
  TakeObjectProperties(this, object);
  MarkBoxDirty();
}

// First step of an object change: the instance takes the new object's properties now but stays in
// the old object's list until ApplyObjectChange. The queue is how others find it under its new
// object index meanwhile.
void CInstance::ChangeObject(int32_t index) {
  Run_ObjectChangeQueue.AddUnique(this);
  // Only the first change is remembered. Going from A to B to C before the change is applied keeps
  // A, since A's list is the one the instance is still in.
  if (previousObject == nullptr) Name(previousObject, object);
  objectIndex = index;
  Name(object, Object_Get(index));
  if (object == nullptr) return;
  TakeObjectProperties(this, object);
  // The new object's depth no longer matches the instance's place in the room's list, so it is
  // queued to be sorted again.
  Run_DepthChangeQueue.AddUnique(this);
  MarkBoxDirty();
  CreatePhysicsBody(Physics_CurrentWorld());
}

namespace {
void DropPhysicsObject(CInstance* inst) {
  CPhysicsObject* po = inst->physicsObject;
  if (po == nullptr) return;
  // Its joints go through their wrappers before the body, so no wrapper
  // outlives its joint.
  po->Destroy();
  delete po;
  inst->physicsObject = nullptr;
}
}  // namespace

// The old body goes first, so when the new object or sprite allows no fixture the instance is left
// with no body rather than the old one.
void CInstance::CreatePhysicsBody(CPhysicsWorld* world) {
  if (physicsObject != nullptr) DropPhysicsObject(this);
  CreatePhysicsFixture(world);
}

void CInstance::CreatePhysicsFixture(CPhysicsWorld* world) {
  // Without an object that uses physics, a world and an existing sprite, nothing is made.
  if (object == nullptr || !object->usesPhysics || world == nullptr || !Sprite_Exists(sprite_index)) return;
  CPhysicsFixture* f = PhysicsFixture_Create();
  float ox = 0, oy = 0;
  const SPhysicsPoint* pts = object->physicsPoints;
  int32_t n = pts != nullptr ? object->physicsPointCount : 0;
  bool shaped = true;
  if (object->physicsShape == PHYSICS_SHAPE_CIRCLE) {
    // The centre comes from the first point and the radius from the second.
    if (n < 2) {
      OutputConsole->Output("Corrupt shape data for %s\n", Object_GetName(objectIndex));
      shaped = false;
    } else {
      float sc = image_xscale;
      // A circle has one radius, so the two scales must agree within 0.0001. Scales 2 and 2 give
      // 2; scales 2 and 3, or 1 and -1, print the message and fall back to 1.
      if (std::fabs(image_xscale - image_yscale) >= 0.0001f) {
        OutputConsole->Output("Image scale for physics object using circle collision should not vary across axes: %s\n",
                              Object_GetName(objectIndex));
        sc = 1.0f;
      }
      // The radius is the second point's x alone. With x 16 and image scale 2 it is 32 pixels,
      // turned into world units by the world's scale.
      f->SetCircleShape(pts[1].x * sc * world->scale);
      // The offset is in pixels: the body sits on the circle's centre.
      ox = -pts[0].x * sc;
      oy = -pts[0].y * sc;
    }
  } else {
    f->SetPolygonShape();
    // One negative scale mirrors the shape and reverses the winding of its points, so they are
    // added last to first to restore it. Two negative scales are a half turn and keep the order.
    bool mirrored = (image_xscale < 0) != (image_yscale < 0);
    for (int32_t i = 0; i < n; ++i) {
      const SPhysicsPoint& p = pts[mirrored ? n - 1 - i : i];
      f->AddPoint(p.x * world->scale * image_xscale, p.y * world->scale * image_yscale);
    }
  }
  if (shaped) {
    f->def.density = object->physicsDensity;
    f->def.restitution = object->physicsRestitution;
    f->def.friction = object->physicsFriction;
    f->linearDamping = object->physicsLinearDamping;
    f->angularDamping = object->physicsAngularDamping;
    f->def.filter.groupIndex = static_cast<int16>(object->physicsGroup);
    f->def.isSensor = object->physicsSensor;
    f->awake = object->physicsAwake;
    f->kinematic = object->physicsKinematic;
    world->BindFixture(f, this, ox, oy);
  }
  // The fixture serves this call only and is deleted whether or not it was bound.
  PhysicsFixture_Delete(f->id);
}

// Second step of an object change: takes the instance out of the remembered object's list, forgets
// that object and joins the current one.
void CInstance::ApplyObjectChange() {
  if (previousObject != nullptr) previousObject->RemoveInstance(this);
  Name(previousObject, nullptr);
  if (object != nullptr) object->AddInstance(this);
  // Removing and inserting again puts the instance where its present depth belongs, behind others
  // of equal depth. A deactivated instance is not put back into the active list.
  if (!deactivated && Run_CurrentRoom != nullptr) {
    InstanceList_Remove(&Run_CurrentRoom->active, this);
    InstanceList_Insert(&Run_CurrentRoom->active, this);
  }
}

void CInstance::SetSpriteIndex(int32_t index) {
  sprite_index = index;
  int32_t frames = 0;
  if (Sprite_Exists(index)) {
    frames = Sprite_Get(index)->frameCount;
    // A new sprite gets a fresh skeleton state on its next use.
    DropSkeleton();
  }
  MarkBoxDirty();
  // Keeps the frame when the new sprite has it. With 4 frames, 3.9 stays and 5.5 becomes 0; a
  // missing sprite has 0 frames, so any index from 0 up is reset. Written as a negation so that
  // NaN is reset too.
  if (!(std::floor(image_index) < frames)) image_index = 0;
}

void CInstance::SetMaskIndex(int32_t index) {
  SetBoxField(this, &mask_index, index);
}

void CInstance::SetImageXScale(float v) {
  SetBoxField(this, &image_xscale, v);
}

void CInstance::SetImageYScale(float v) {
  SetBoxField(this, &image_yscale, v);
}

void CInstance::SetImageAngle(float v) {
  SetBoxField(this, &image_angle, v);
}

void CInstance::SetPosition(float nx, float ny) {
  if (x != nx || y != ny) MarkBoxDirty();
  x = nx;
  y = ny;
}

// Derives direction and speed from hspeed and vspeed; UpdateHVSpeed is the reverse. Each pair must
// be refreshed after the other is written, which the setters do.
void CInstance::UpdateDirectionSpeed() {
  double d;
  if (hspeed != 0) {
    d = std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 / kPi;
    // atan2 works with y growing downwards, while direction counts anticlockwise on screen. hspeed
    // 1 and vspeed 1 give 45, turned into 315; vspeed -1 gives -45, turned into 45.
    d = d <= 0 ? -d : 360.0 - d;
  } else if (vspeed > 0) {
    d = 270;
  } else if (vspeed < 0) {
    d = 90;
  } else {
    d = 0;
  }
  d = Snap(d);
  // Snapping can turn 359.99995 into 360, which the remainder brings back to 0, keeping direction
  // below 360.
  direction = static_cast<float>(std::fmod(d, 360.0));
  float s = std::sqrt(hspeed * hspeed + vspeed * vspeed);
  speed = static_cast<float>(Snap(s));
  MarkBoxDirty();
}

// Splits speed along direction, with vspeed negated because y grows downwards: speed 4 at 90
// degrees gives hspeed 0 and vspeed -4. The snap removes the tiny remainder a cosine of 90 degrees
// leaves.
void CInstance::UpdateHVSpeed() {
  double a = direction * kPi / 180.0;
  hspeed = static_cast<float>(Snap(speed * std::cos(a)));
  vspeed = static_cast<float>(Snap(-speed * std::sin(a)));
  MarkBoxDirty();
}

void CInstance::SetDirection(float d) {
  // The same result as adding or subtracting whole turns, without looping on
  // huge values.
  double r = std::fmod(static_cast<double>(d), 360.0);
  // Adding 360 to a tiny negative remainder such as -1e-20 gives exactly 360, so the remainder is
  // taken once more on the next line to make it 0.
  if (r < 0) r += 360.0;
  direction = static_cast<float>(std::fmod(r, 360.0));
  UpdateHVSpeed();
}

void CInstance::SetSpeed(float s) {
  if (speed == s) return;
  speed = s;
  UpdateHVSpeed();
}

void CInstance::SetHSpeed(float h) {
  if (hspeed == h) return;
  hspeed = h;
  UpdateDirectionSpeed();
}

void CInstance::SetVSpeed(float v) {
  if (vspeed == v) return;
  vspeed = v;
  UpdateDirectionSpeed();
}

// Adds a vector to the present motion, then derives speed and direction from the sum. The
// components are not snapped here, only the two derived values.
void CInstance::AddMotion(float dir, float sp) {
  double a = dir * kPi / 180.0;
  hspeed = static_cast<float>(hspeed + std::cos(a) * sp);
  vspeed = static_cast<float>(vspeed - std::sin(a) * sp);
  UpdateDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
  if (friction != 0) {
    float n = speed > 0 ? speed - friction : speed + friction;
    // Friction that would carry the speed past zero stops it instead: speed 0.3 with friction 0.5
    // would give -0.2 and becomes 0.
    if ((speed > 0 && n < 0) || (speed < 0 && n > 0)) {
      speed = 0;
      UpdateHVSpeed();
    } else if (speed != 0 && n != speed) {
      speed = n;
      UpdateHVSpeed();
    }
  }
  // Gravity comes after friction, so this step's pull is not reduced by it, and it can start a
  // resting instance moving.
  if (gravity != 0) AddMotion(gravity_direction, gravity);
}

// An index out of range reads as -1, the value alarms start with, and SetAlarm ignores such an
// index.
int32_t CInstance::GetAlarm(int32_t i) const { return (i >= 0 && i < INSTANCE_ALARM_COUNT) ? alarm[i] : -1; }

void CInstance::SetAlarm(int32_t i, int32_t value) {
  if (i >= 0 && i < INSTANCE_ALARM_COUNT) alarm[i] = value;
}

// Puts the instance on a path and works out the origin that StepPath adds to every path point. A
// negative index just leaves the current path.
void CInstance::StartPath(int32_t path, float sp, float scale, float orientation, bool relative, int32_t endAction) {
  path_index = path;
  if (path < 0) return;
  CPath* p = Path_Get(path);
  // Written as a negation so that a length of 0, below 0 or NaN is refused; StepPath divides by
  // it.
  if (p == nullptr || !(p->GetLength() > 0)) {
    path_index = -1;
    return;
  }
  path_speed = sp;
  // A negative speed runs the path backwards, so it begins at the end, position 1.
  path_position = path_positionprevious = sp < 0 ? 1.0f : 0.0f;
  path_scale = scale;
  if (scale < 0) path_index = -1;
  path_orientation = orientation;
  path_endaction = endAction;
  if (!relative) SetPosition(p->GetX(path_position), p->GetY(path_position));
  // The origin is where the path's start lies: an instance that starts at
  // the end (a negative speed) stands on the path's end, not its start.
  float x0, y0, s0, xp, yp, sp0;
  p->GetPosition(0, &x0, &y0, &s0);
  p->GetPosition(path_position, &xp, &yp, &sp0);
  double o = orientation * kPi / 180.0;
  double so = std::sin(o), co = std::cos(o);
  double rx = static_cast<double>(xp) - x0, ry = static_cast<double>(yp) - y0;
  // This is StepPath's formula solved for the origin, so the current position maps back to where
  // the instance stands. For a straight path from (0,0) to (100,0), unrotated at scale 1, a
  // backward start at x 300 gives rx 100 and an origin of 200; 200 + 100 is 300 again.
  path_xstart = static_cast<float>(x - (co * rx + so * ry) * scale);
  path_ystart = static_cast<float>(y - (co * ry - so * rx) * scale);
}

// Clamped to 0..1; NaN names no point on the path and changes nothing.
void CInstance::SetPathPosition(float pos) {
  if (pos == pos) path_position = pos < 0 ? 0 : (pos > 1 ? 1 : pos);
}

void CInstance::SetPathPositionPrevious(float pos) {
  if (pos == pos) path_positionprevious = pos < 0 ? 0 : (pos > 1 ? 1 : pos);
}

void CInstance::SetPathSpeed(float s) { path_speed = s; }

// Moves the instance one step along its path and answers true when an end was reached in this
// step, whatever the end action then did. Without a usable path nothing changes.
bool CInstance::StepPath() {
  CPath* p = Path_Get(path_index);
  if (p == nullptr || !(p->GetLength() > 0)) return false;
  double len = p->GetLength();
  double o = path_orientation * kPi / 180.0;
  double so = std::sin(o), co = std::cos(o);
  float px, py, f;
  p->GetPosition(path_position, &px, &py, &f);
  // The speed is in pixels per step and the path point's own factor is a percentage. Speed 4 at
  // factor 100 on a path of length 200 advances 0.02; at scale 2 the path covers twice the
  // distance, so the advance is 0.01.
  double pos = path_position + path_speed * (f / (path_scale * 100.0)) / len;
  bool ended = false;
  // A path speed of 0 goes nowhere: no end is reached and no end action
  // turns the position.
  if (path_speed != 0 && (pos >= 1 || pos <= 0)) {
    ended = true;
    // Landing on 0 is reaching the start as surely as passing it.
    bool atStart = pos <= 0;
    switch (path_endaction) {
      // Jumps to the other end and carries the overshoot over: 1.03 becomes 0.03 and -0.02 becomes
      // 0.98. The origin stays, so each lap covers the same ground.
      case 1:
        pos += atStart ? 1 : -1;
        break;
      // Continues from where the lap ended: the origin moves by the rotated and scaled distance
      // from the path's start to its end. With a path 100 pixels long to the right, each forward
      // lap moves the origin 100 to the right, so the position has no jump.
      case 2: {
        float x0, y0, x1, y1, s;
        p->GetPosition(0, &x0, &y0, &s);
        p->GetPosition(1, &x1, &y1, &s);
        double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
        double mx = (so * dy + co * dx) * path_scale;
        double my = (co * dy - so * dx) * path_scale;
        if (atStart) {
          path_xstart = static_cast<float>(path_xstart - mx);
          path_ystart = static_cast<float>(path_ystart - my);
          pos += 1;
        } else {
          path_xstart = static_cast<float>(path_xstart + mx);
          path_ystart = static_cast<float>(path_ystart + my);
          pos -= 1;
        }
        break;
      }
      // Turns round at the end: 1.03 becomes 0.97 with a negative speed, -0.02 becomes 0.02 with a
      // positive one.
      case 3:
        if (atStart) {
          pos = std::fabs(pos);
          path_speed = std::fabs(path_speed);
        } else {
          pos = 2 - pos;
          path_speed = -std::fabs(path_speed);
        }
        break;
      // Stops the path. The position is held at exactly 0 or 1 and the code below still runs, so
      // the instance lands on the end point before the path is gone.
      default:
        pos = atStart ? 0 : 1;
        path_index = -1;
        break;
    }
  }
  path_position = static_cast<float>(pos);
  float tx0, ty0, s0, tx, ty, s1;
  p->GetPosition(0, &tx0, &ty0, &s0);
  p->GetPosition(path_position, &tx, &ty, &s1);
  double rx = static_cast<double>(tx) - tx0, ry = static_cast<double>(ty) - ty0;
  // Turns the offset from the path's start by the orientation, anticlockwise on screen: at 90
  // degrees a step to the right becomes a step up. StartPath must use the same formula or the
  // first step would jump.
  float targetX = static_cast<float>((co * rx + so * ry) * path_scale + path_xstart);
  float targetY = static_cast<float>((co * ry - so * rx) * path_scale + path_ystart);
  // Setting the step as hspeed and vspeed makes direction point along the movement. Speed is then
  // cleared, which zeroes both components but keeps direction, so that they do not move the
  // instance on top of the SetPosition below.
  SetHSpeed(targetX - x);
  SetVSpeed(targetY - y);
  if (speed != 0) {
    speed = 0;
    UpdateHVSpeed();
  }
  SetPosition(targetX, targetY);
  return ended;
}

CSprite* CInstance::GetCollisionSprite() const {
  return CollisionSpriteWith(mask_index >= 0 ? nullptr : Sprite_Get(sprite_index));
}

CSprite* CInstance::CollisionSpriteWith(CSprite* sprite) const {
  // The mask sprite wins over the instance's own, with no fallback: a mask index naming no sprite,
  // or one without frames, gives null, and the tests that ask for a collision sprite then answer
  // no hit.
  CSprite* s = mask_index >= 0 ? Sprite_Get(mask_index) : sprite;
  if (s == nullptr || s->frameCount <= 0) return nullptr;
  return s;
}

// bboxDirty says the box must be computed again, broadQueued that the grid must file it again.
// Computing the box clears only the first, so the two are tracked apart, and the test saves a call
// for an instance already queued.
void CInstance::MarkBoxDirty() {
  bboxDirty = true;
  if (!broadQueued) BroadPhase_Touch(this);
}

void CInstance::Compute_BoundingBox() {
  ProfilerScope scope(PROF_Compute_BoundingBox);
  SCollisionBox was = Box();
  ComputeBox();
  // Callers may compute a box that was not marked stale (its sprite changed).
  if (was.left != bbox_left || was.top != bbox_top || was.right != bbox_right || was.bottom != bbox_bottom)
    BroadPhase_Touch(this);
}

// Computes the box from the collision sprite's own box, origin, scale and angle, and clears
// bboxDirty. Edges are inclusive pixels, so right and bottom are one below the exclusive edges.
void CInstance::ComputeBox() {
  int32_t index = mask_index >= 0 ? mask_index : sprite_index;
  CSprite* s = Sprite_Get(index);
  // Without a sprite the box is the single pixel at the position.
  if (s == nullptr) {
    bbox_left = bbox_right = Trunc(x);
    bbox_top = bbox_bottom = Trunc(y);
    precise = false;
    bboxDirty = false;
    return;
  }
  double sx = image_xscale, sy = image_yscale;
  double bl = s->bboxLeft, bt = s->bboxTop, br = s->bboxRight, bb = s->bboxBottom;
  double ox = s->xOrigin, oy = s->yOrigin;
  if (image_angle == 0) {
    int32_t left = Nearest((bl - ox) * sx + x);
    // The width is added to the rounded left edge, so it does not change with the fraction of x. A
    // box 0..15 with origin 8 at x 100.4 gives left 92 and exclusive right 108, stored as 107.
    int32_t right = Nearest((br - bl + 1) * sx + left);
    // A negative scale puts right before left: the same box at scale -1 and x 100 gives 108 and
    // 92, swapped to 92..107. A scale of 0 makes both equal, so the stored right is one below left
    // and the box holds nothing.
    if (right < left) std::swap(left, right);
    int32_t top = Nearest((bt - oy) * sy + y);
    int32_t bottom = Nearest((bb - bt + 1) * sy + top);
    if (bottom < top) std::swap(top, bottom);
    bbox_left = left;
    bbox_top = top;
    bbox_right = EdgeBelow(right);
    bbox_bottom = EdgeBelow(bottom);
  } else {
    double x0 = (std::min(bl, br) - ox) * sx, x1 = (std::max(bl, br) - ox + 1) * sx;
    double y0 = (std::min(bt, bb) - oy) * sy, y1 = (std::max(bt, bb) - oy + 1) * sy;
    float a = image_angle * kPiSingle / 180.0f;
    double c = std::cos(a), sn = std::sin(a);
    // Each edge is a sum of a term from x and one from y, so taking the smaller or larger of each
    // gives the extreme corner without building all four. At 90 degrees a box 16 wide and 8 high
    // around its origin becomes 8 wide and 16 high.
    bbox_left = Nearest(x + std::min(c * x0, c * x1) + std::min(sn * y0, sn * y1));
    bbox_right = EdgeBelow(Nearest(x + std::max(c * x0, c * x1) + std::max(sn * y0, sn * y1)));
    bbox_top = Nearest(y + std::min(c * y0, c * y1) - std::max(sn * x0, sn * x1));
    bbox_bottom = EdgeBelow(Nearest(y + std::max(c * y0, c * y1) - std::min(sn * x0, sn * x1)));
  }
  // Kept beside the box, so rectangle, ellipse and line tests can tell whether masks matter before
  // they fetch the sprite.
  precise = s->precise;
  bboxDirty = false;
}

int32_t CInstance::GetImageNumber() const {
  CSprite* s = Sprite_Get(sprite_index);
  if (s == nullptr) return 0;
  if (s->kind != SPRITE_KIND_SKELETON) return s->frameCount;
  // The skeleton state is made on first use; it is a cache of the sprite's.
  CSkeletonInstance* k = const_cast<CInstance*>(this)->GetSkeletonInstance();
  return k != nullptr ? Skeleton_FramesPerCycle(k->animation) : 0;
}

void CInstance::DropSkeleton() {
  delete skeleton;
  skeleton = nullptr;
}

CSkeletonInstance* CInstance::GetSkeletonInstance() { return SkeletonFor(Sprite_Get(sprite_index)); }

// Gives the skeleton state that fits the sprite passed in, or null after dropping any old one when
// the sprite has no valid skeleton. The instance owns the result, which lasts only until the next
// DropSkeleton.
CSkeletonInstance* CInstance::SkeletonFor(CSprite* s) {
  if (s == nullptr || s->kind != SPRITE_KIND_SKELETON || s->skeleton == nullptr || !s->skeleton->IsValid()) {
    DropSkeleton();
    return nullptr;
  }
  // Made on first use, and again when the sprite changed.
  if (skeleton != nullptr && skeleton->data != s->skeleton->data) DropSkeleton();
  if (skeleton == nullptr) skeleton = new CSkeletonInstance(s->skeleton);
  return skeleton;
}

// Poses the skeleton for the present frame and transform before each exact test, as either may
// have changed since the last. Null for other sprites, which sends the caller on to the sprite
// masks.
CSkeletonInstance* CInstance::PosedSkeleton() {
  CSkeletonInstance* k = GetSkeletonInstance();
  if (k != nullptr) k->UpdatePose(Frame(), x, y, image_xscale, image_yscale, image_angle, nullptr);
  return k;
}

void CInstance::UpdateBox() { UpdateBoxWith(GetSkeletonInstance()); }

// Takes the skeleton already looked up, or null when the caller knows there is none. A skeleton's
// box is asked for each time without looking at bboxDirty; when it has none, the sprite's box is
// used.
void CInstance::UpdateBoxWith(CSkeletonInstance* k) {
  SSkeletonBox box;
  if (k != nullptr && k->GetBoundingBox(Frame(), x, y, image_xscale, image_yscale, image_angle, &box)) {
    bbox_left = box.left;
    bbox_top = box.top;
    bbox_right = box.right;
    bbox_bottom = box.bottom;
    bboxDirty = false;
    precise = true;
    return;
  }
  // ComputeBox is enough here because MarkBoxDirty queued the instance when it set the flag. Place
  // calls this while filing queued instances, when the extra BroadPhase_Touch of
  // Compute_BoundingBox could queue the instance again.
  if (bboxDirty) ComputeBox();
}

// The pixel-exact mask tests belong to the sprites; a sprite without masks
// collides wherever its box does.

bool CInstance::CollisionPoint(float px, float py, bool wantPrecise) {
  UpdateBox();
  // The last pixel counts to its far side: a box 10..19 holds 19.9 but not 20.
  if (px >= bbox_right + 1.0f || px < bbox_left || py >= bbox_bottom + 1.0f || py < bbox_top || deleted) return false;
  CSprite* s = GetCollisionSprite();
  if (s == nullptr) return false;
  if (!wantPrecise || !s->precise) return true;
  if (CSkeletonInstance* k = PosedSkeleton()) return k->CollisionPoint(px, py);
  return s->CollisionPoint(Frame(), Box(), Nearest(x), Nearest(y), image_xscale, image_yscale, image_angle,
                           Nearest(px), Nearest(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool wantPrecise) {
  UpdateBox();
  float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
  // Touching the near edge counts as a hit: against a box 10..19, a rectangle ending at 10 meets
  // it, while one starting at 20 does not.
  if (bbox_right + 1.0f <= minx || bbox_left > maxx || bbox_bottom + 1.0f <= miny || bbox_top > maxy || deleted)
    return false;
  if (!wantPrecise || !precise) return true;
  CSprite* s = GetCollisionSprite();
  if (s == nullptr) return false;
  if (CSkeletonInstance* k = PosedSkeleton()) return k->CollisionRectangle(x1, y1, x2, y2);
  SCollisionBox r = {Nearest(minx), Nearest(miny), Nearest(maxx), Nearest(maxy)};
  return s->CollisionRectangle(Frame(), Box(), Nearest(x), Nearest(y), image_xscale, image_yscale, image_angle, r);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool wantPrecise) {
  UpdateBox();
  float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
  if (bbox_right + 1.0f <= minx || bbox_left > maxx || bbox_bottom + 1.0f <= miny || bbox_top > maxy || deleted)
    return false;
  int32_t el = Nearest(minx), er = Nearest(maxx), et = Nearest(miny), eb = Nearest(maxy);
  // The sum is taken in 64 bits because two large 32-bit edges could overflow.
  int32_t cx = static_cast<int32_t>((static_cast<int64_t>(el) + er) / 2);
  int32_t cy = static_cast<int32_t>((static_cast<int64_t>(et) + eb) / 2);
  int32_t hw = static_cast<int32_t>((static_cast<int64_t>(er) - el) / 2);
  int32_t hh = static_cast<int32_t>((static_cast<int64_t>(eb) - et) / 2);
  // An ellipse less than two pixels across has no half-width to divide by:
  // it is as thin as its rectangle.
  if (hw == 0 || hh == 0) return CollisionRectangle(x1, y1, x2, y2, wantPrecise);
  // When the centre lies within the box's columns or rows, the rectangle test already proves the
  // hit. Otherwise the closest point of the box is a corner, so only the corners are tested.
  bool overlap = (cx >= bbox_left && cx <= bbox_right) || (cy >= bbox_top && cy <= bbox_bottom);
  if (!overlap) {
    const int32_t cxs[4] = {bbox_left, bbox_left, bbox_right, bbox_right};
    const int32_t cys[4] = {bbox_top, bbox_bottom, bbox_top, bbox_bottom};
    for (int i = 0; i < 4 && !overlap; ++i) {
      double dx = (static_cast<double>(cxs[i]) - cx) / hw;
      double dy = (static_cast<double>(cys[i]) - cy) / hh;
      // Distances are measured in half-widths and half-heights, making the ellipse a unit circle.
      // For the ellipse in (0,0)-(20,10) a box starting at (18,9) gives 0.8 and 0.8, a sum of
      // squares of 1.28, so it misses although the rectangles meet.
      overlap = dx * dx + dy * dy <= 1.0;
    }
  }
  if (!overlap) return false;
  if (!wantPrecise || !precise) return true;
  CSprite* s = GetCollisionSprite();
  if (s == nullptr) return false;
  if (CSkeletonInstance* k = PosedSkeleton())
    return k->CollisionEllipse(SSkeletonBox{el, et, er, eb}, x, y, image_xscale, image_yscale, image_angle);
  SCollisionBox r = {el, et, er, eb};
  return s->CollisionEllipse(Frame(), Box(), Nearest(x), Nearest(y), image_xscale, image_yscale, image_angle, r);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool wantPrecise) {
  UpdateBox();
  float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
  if (bbox_right + 1.0f <= minx || bbox_left > maxx || bbox_bottom + 1.0f <= miny || bbox_top > maxy || deleted)
    return false;
  double ax = x1, ay = y1, bx = x2, by = y2;
  // Orders the ends left to right, so the clipping below handles each side once.
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // The rejection above guarantees bx > ax whenever a clip happens.
  if (bbox_left > ax) {
    // Slides the left end along the line to the box's edge. For a line from (0,0) to (100,50) and
    // a box starting at 20, the end becomes (20,10).
    ay += (bbox_left - ax) * (by - ay) / (bx - ax);
    ax = bbox_left;
  }
  if (bbox_right + 1.0 < bx) {
    by += (bbox_right + 1.0 - bx) * (by - ay) / (bx - ax);
    bx = bbox_right + 1.0;
  }
  // With the line cut to the box's columns, it misses only when both ends lie above the box or
  // both below it.
  if ((ay < bbox_top && by < bbox_top) || (ay >= bbox_bottom + 1.0 && by >= bbox_bottom + 1.0)) return false;
  if (!wantPrecise || !precise) return true;
  CSprite* s = GetCollisionSprite();
  if (s == nullptr) return false;
  if (CSkeletonInstance* k = PosedSkeleton()) return k->CollisionLine(float(ax), float(ay), float(bx), float(by));
  return s->CollisionLine(Frame(), Box(), Nearest(x), Nearest(y), image_xscale, image_yscale, image_angle,
                          Nearest(ax), Nearest(ay), Nearest(bx), Nearest(by));
}

// Tests two instances, with boxes first and masks only if either sprite asks for them. If either
// has a skeleton, the test is handed to CollisionInstance with the skeleton's owner as this, so
// that the order of the pair does not matter there.
bool CInstance::Collision(CInstance* other, bool wantPrecise) {
  ProfilerScope scope(PROF_Collision_Instance);
  if (other == nullptr || other == this || deleted || other->deleted) return false;
  CSprite* own = Sprite_Get(sprite_index);
  CSprite* theirs = Sprite_Get(other->sprite_index);
  if (SkeletonFor(own) != nullptr) return CollisionInstance(other, wantPrecise);
  if (other->SkeletonFor(theirs) != nullptr) return other->CollisionInstance(this, wantPrecise);
  // Both skeletons were ruled out above, so null saves looking them up again.
  UpdateBoxWith(nullptr);
  other->UpdateBoxWith(nullptr);
  if (!(other->bbox_left < bbox_right + 1 && bbox_left < other->bbox_right + 1 &&
        other->bbox_top < bbox_bottom + 1 && bbox_top < other->bbox_bottom + 1))
    return false;
  CSprite* a = CollisionSpriteWith(own);
  CSprite* b = other->CollisionSpriteWith(theirs);
  if (a == nullptr || b == nullptr) return false;
  // One precise sprite is enough to need the mask test; when neither is, meeting boxes are the
  // answer.
  if (!wantPrecise || (!a->precise && !b->precise)) return true;
  return a->CollisionSprite(Frame(), Box(), Nearest(x), Nearest(y), image_xscale, image_yscale, image_angle, b,
                            other->Frame(), other->Box(), Nearest(other->x), Nearest(other->y), other->image_xscale,
                            other->image_yscale, other->image_angle);
}

bool CInstance::CollisionInstance(CInstance* other, bool wantPrecise) {
  UpdateBox();
  other->UpdateBox();
  if (!(other->bbox_left < bbox_right + 1 && bbox_left < other->bbox_right + 1 &&
        other->bbox_top < bbox_bottom + 1 && bbox_top < other->bbox_bottom + 1))
    return false;
  // The skeleton belongs to the instance's own sprite, so that one is checked here rather than a
  // mask, while the other side uses its collision sprite as usual.
  CSprite* a = Sprite_Get(sprite_index);
  CSprite* b = other->GetCollisionSprite();
  if (a == nullptr || a->frameCount <= 0 || b == nullptr) return false;
  if (!wantPrecise || (!a->precise && !b->precise)) return true;
  CSkeletonInstance* k = PosedSkeleton();
  if (k == nullptr) return false;
  if (CSkeletonInstance* o = other->PosedSkeleton()) return k->CollisionSkeleton(o);
  SSkeletonBox box{other->bbox_left, other->bbox_top, other->bbox_right, other->bbox_bottom};
  return k->CollisionSprite(b, box, other->Frame(), other->x, other->y, other->image_xscale, other->image_yscale,
                            other->image_angle);
}

int32_t CInstance::Frame() const {
  const CSprite* s = GetCollisionSprite();
  // Without a usable collision sprite the frame is counted on the instance's own sprite.
  if (s == nullptr) s = Sprite_Get(sprite_index);
  return s != nullptr ? s->FrameNumber(std::trunc(double(image_index))) : 0;
}

SCollisionBox CInstance::Box() const { return SCollisionBox{bbox_left, bbox_top, bbox_right, bbox_bottom}; }

// Takes over the state of src, id included, but leaves the id table alone. List links,
// previousObject and the physics body stay this instance's own.
void CInstance::CopyFrom(const CInstance* src, bool join) {
  if (src == nullptr || src == this) return;
  if (object != nullptr) object->RemoveInstance(this);
  carried = false;
  id = src->id;
  // Stored directly rather than through the setters, since the frame, mask and box that belong
  // with it are copied as well.
  sprite_index = src->sprite_index;
  image_index = src->image_index;
  image_speed = src->image_speed;
  image_xscale = src->image_xscale;
  image_yscale = src->image_yscale;
  image_angle = src->image_angle;
  image_alpha = src->image_alpha;
  image_blend = src->image_blend;
  mask_index = src->mask_index;
  depth = src->depth;
  precise = src->precise;
  x = src->x;
  y = src->y;
  xstart = src->xstart;
  ystart = src->ystart;
  xprevious = src->xprevious;
  yprevious = src->yprevious;
  direction = src->direction;
  speed = src->speed;
  friction = src->friction;
  gravity_direction = src->gravity_direction;
  gravity = src->gravity;
  hspeed = src->hspeed;
  vspeed = src->vspeed;
  bbox_left = src->bbox_left;
  bbox_top = src->bbox_top;
  bbox_right = src->bbox_right;
  bbox_bottom = src->bbox_bottom;
  bboxDirty = src->bboxDirty;
  // The copied box may be up to date, so it is not marked stale, but the grid still holds this
  // instance's old box and must file it again.
  BroadPhase_Touch(this);
  visible = src->visible;
  solid = src->solid;
  persistent = src->persistent;
  objectIndex = src->objectIndex;
  Name(object, src->object);
  if (join && object != nullptr) object->AddInstance(this);
  memcpy(alarm, src->alarm, sizeof alarm);
  // Variables are copied only between instances that store them the same way.
  if (variables != nullptr && src->variables != nullptr) {
    variables->CopyFrom(src->variables);
  } else if (variableSlots != nullptr && src->variableSlots != nullptr) {
    for (int32_t i = 0; i < Instance_VariableSlotCount; ++i) {
      // The old value is freed before it is overwritten, and the copy is deep.
      Value_Free(&variableSlots[i]);
      Value_DeepCopy(&variableSlots[i], &src->variableSlots[i]);
    }
  }
  // A deleted source goes through MarkDeleted, so that the list holding this instance learns that
  // a purge is due.
  if (src->deleted) MarkDeleted(); else deleted = false;
  deactivated = src->deactivated;
  path_index = src->path_index;
  path_position = src->path_position;
  path_positionprevious = src->path_positionprevious;
  path_speed = src->path_speed;
  path_scale = src->path_scale;
  path_orientation = src->path_orientation;
  path_endaction = src->path_endaction;
  path_xstart = src->path_xstart;
  path_ystart = src->path_ystart;
  timeline_index = src->timeline_index;
  timeline_prevposition = src->timeline_prevposition;
  timeline_position = src->timeline_position;
  timeline_speed = src->timeline_speed;
  timeline_running = src->timeline_running;
  timeline_loop = src->timeline_loop;
  creationCode = src->creationCode;
  outsideRoom = src->outsideRoom;
  DropSkeleton();
  if (src->skeleton != nullptr) {
    skeleton = new CSkeletonInstance();
    skeleton->Assign(src->skeleton);
  }
}

// Lets go of everything the instance owns and of each queue and object list that names it.
// Pointers are cleared on the way, so the destructor finds nothing left after an earlier call. It
// does not unlink the instance from a room's list; that is InstanceList_Remove.
void CInstance::Free() {
  BroadPhase_Forget(this);
  DropSkeleton();
  DropPhysicsObject(this);
  if (object != nullptr) object->RemoveInstance(this);
  // An instance with an object change still waiting is in the previous object's list, not the
  // current one's.
  if (previousObject != nullptr) previousObject->RemoveInstance(this);
  Name(object, nullptr);
  Name(previousObject, nullptr);
  // The queues hold plain pointers, so an instance left in one would be visited after its memory
  // is gone.
  Run_ObjectChangeQueue.Remove(this);
  Run_DepthChangeQueue.Remove(this);
  Run_ActivationChangeQueue.Remove(this);
  // Storage in the instance's own block goes with the block.
  void* own = reinterpret_cast<char*>(this) + sizeof(CInstance);
  if (variables == own) {
    variables->~CVariableList();
  } else {
    delete variables;
  }
  variables = nullptr;
  if (variableSlots != nullptr) {
    for (int32_t i = 0; i < Instance_VariableSlotCount; ++i) Value_Free(&variableSlots[i]);
    if (variableSlots != own) MEM_FREE(variableSlots);
    variableSlots = nullptr;
  }
}

// --- Saved form

namespace {
// Values pass to the buffer as a double, which holds each 32-bit integer and float exactly.
inline void PutS(IBuffer* b, int64_t v) {
  double d = static_cast<double>(v);
  b->Write(eBuffer_S32, &d);
}
inline void PutU(IBuffer* b, uint32_t v) {
  double d = v;
  b->Write(eBuffer_U32, &d);
}
inline void PutF(IBuffer* b, float v) {
  double d = v;
  b->Write(eBuffer_F32, &d);
}

}  // namespace

// Writes the fields in a fixed order with no tags, so Deserialise must read exactly the same
// sequence; a field added to one needs the same place in the other. A stale box is computed first
// so that the saved one is current.
bool CInstance::Serialise(IBuffer* b) {
  if (bboxDirty) Compute_BoundingBox();
  PutS(b, id);
  PutS(b, deactivated);
  PutS(b, objectIndex);
  PutS(b, sprite_index);
  PutF(b, image_index);
  PutF(b, image_speed);
  PutF(b, image_xscale);
  PutF(b, image_yscale);
  PutF(b, image_angle);
  PutF(b, image_alpha);
  PutU(b, image_blend);
  PutS(b, mask_index);
  PutF(b, depth);
  PutS(b, precise);
  for (float v : {x, y, xstart, ystart, xprevious, yprevious}) PutF(b, v);
  for (float v : {direction, speed, friction, gravity_direction, gravity, hspeed, vspeed}) PutF(b, v);
  // The order here is left, right, top, bottom, unlike SCollisionBox; the reader uses the same
  // order.
  for (int32_t v : {bbox_left, bbox_right, bbox_top, bbox_bottom}) PutS(b, v);
  PutS(b, visible);
  PutS(b, solid);
  PutS(b, persistent);
  for (int32_t a : alarm) PutS(b, a);
  PutS(b, deleted);
  PutS(b, path_index);
  for (float v : {path_position, path_positionprevious, path_speed, path_scale, path_orientation}) PutF(b, v);
  PutS(b, path_endaction);
  PutF(b, path_xstart);
  PutF(b, path_ystart);
  PutS(b, timeline_index);
  PutF(b, timeline_prevposition);
  PutF(b, timeline_position);
  PutF(b, timeline_speed);
  PutS(b, timeline_running);
  PutS(b, timeline_loop);
  PutS(b, outsideRoom);
  if (variables != nullptr) return variables->Save(b);
  PutS(b, Instance_VariableSlotCount);
  bool ok = true;
  // The call stands before ok, so the remaining slots are written even after one fails.
  for (int32_t i = 0; i < Instance_VariableSlotCount; ++i) ok = Value_Serialise(&variableSlots[i], b) && ok;
  return ok;
}

bool CInstance::Deserialise(IBuffer* b, bool join) {
  CBufferReader r(b);
  return Deserialise(r, join);
}

bool CInstance::Deserialise(CBufferReader& r, bool join) {
  id = r.S();
  deactivated = r.B();
  int32_t obj = r.S();
  // Checked before SetObject, so data that ends early does not change the object.
  if (!r.ok) return false;
  // Must come before the fields below: it copies sprite, mask, depth and flags from the object,
  // and the saved values then replace them. A deactivated instance does not join the object's
  // list.
  SetObject(obj, join && !deactivated);
  sprite_index = r.S();
  image_index = r.F();
  image_speed = r.F();
  image_xscale = r.F();
  image_yscale = r.F();
  image_angle = r.F();
  image_alpha = r.F();
  image_blend = r.U();
  mask_index = r.S();
  depth = r.F();
  precise = r.B();
  for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious}) *v = r.F();
  for (float* v : {&direction, &speed, &friction, &gravity_direction, &gravity, &hspeed, &vspeed}) *v = r.F();
  for (int32_t* v : {&bbox_left, &bbox_right, &bbox_top, &bbox_bottom}) *v = r.S();
  visible = r.B();
  solid = r.B();
  persistent = r.B();
  for (int32_t& a : alarm) a = r.S();
  if (r.B()) MarkDeleted(); else deleted = false;
  path_index = r.S();
  for (float* v : {&path_position, &path_positionprevious, &path_speed, &path_scale, &path_orientation}) *v = r.F();
  path_endaction = r.S();
  path_xstart = r.F();
  path_ystart = r.F();
  timeline_index = r.S();
  timeline_prevposition = r.F();
  timeline_position = r.F();
  timeline_speed = r.F();
  timeline_running = r.B();
  timeline_loop = r.B();
  outsideRoom = r.B();
  // Position and box were stored past the setters, so the grid is told here, ahead of the failure
  // return, so that a partly read instance is filed again too.
  BroadPhase_Touch(this);
  if (!r.ok) return false;
  if (variables != nullptr) return variables->Load(r);
  // Every saved value takes at least its kind word.
  int32_t n = r.Count(4, "instance variable count out of range");
  if (!r.ok) return false;
  // A different count is only warned about. Surplus saved values are read and dropped so that the
  // reader ends up after them; with fewer saved, the remaining slots keep what they hold.
  if (n != Instance_VariableSlotCount) OutputConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
  IBuffer* b = r.buffer;
  for (int32_t i = 0; i < n; ++i) {
    bool ok;
    if (i < Instance_VariableSlotCount) {
      Value_Free(&variableSlots[i]);
      Value_SetUndefined(&variableSlots[i]);
      ok = Value_Deserialise(&variableSlots[i], b);
    } else {
      // The surplus value still has to be parsed, as that is what moves the buffer on to the next
      // one.
      ScriptValue tmp;
      Value_SetUndefined(&tmp);
      ok = Value_Deserialise(&tmp, b);
      Value_Free(&tmp);
    }
    if (!ok) return r.Fail(Value_DeserialiseError());
  }
  return true;
}

// --- The room's depth-ordered list

void CInstance::MarkDeleted() {
  // The flag alone frees nothing; purgeDue tells the list's owner that it holds instances to
  // remove. Setting deleted directly would leave a list without that notice.
  deleted = true;
  if (list != nullptr) list->purgeDue = true;
}

// Puts the instance in front of the first greater depth, so behind its equals: 5 into 0, 5, 5, 10
// lands before the 10. A depth of NaN fails every comparison and walks to the end.
void InstanceList_Insert(SInstanceList* list, CInstance* inst) {
  ++list->count;
  inst->list = list;
  // A marked instance brings its purge along (activation, loading, copies).
  if (inst->deleted) inst->MarkDeleted();
  // The list's depths (those that are numbers) ascend, so an instance no
  // shallower than the last goes at the end, as the walk would put it: a
  // room of thousands at one depth starts without a walk per instance.
  CInstance* at = list->last != nullptr && list->last->listDepth <= inst->depth ? nullptr : list->first;
  // The walk from the front passes every instance up to one no deeper than
  // this (numbers ascend), so it may start past the last one put in.
  CInstance* hint = list->hint;
  if (at != nullptr && hint != nullptr && hint->listDepth <= inst->depth) at = hint->next;
  while (at != nullptr && !(at->listDepth > inst->depth)) at = at->next;
  if (at == nullptr) {
    // One more than the last rank keeps a ranked list ranked without numbering it again.
    inst->listRank = list->last != nullptr ? list->last->listRank + 1 : 0;
    inst->previous = list->last;
    inst->next = nullptr;
    if (list->last != nullptr) list->last->next = inst; else list->first = inst;
    list->last = inst;
  } else {
    // There may be no free number between the neighbours' ranks, so none is given and
    // InstanceList_Rank renumbers when it is next called.
    list->ranked = false;
    inst->next = at;
    inst->previous = at->previous;
    if (at->previous != nullptr) at->previous->next = inst; else list->first = inst;
    at->previous = inst;
  }
  // The list is sorted by this copy, so a later change to depth does not break the order the walk
  // depends on; the instance must be put in again to move.
  inst->listDepth = inst->depth;
  list->hint = inst;
}

// Gives the same order as inserting the items one by one, in a single pass over the list. The
// caller's array may come back sorted by depth.
void InstanceList_InsertMany(SInstanceList* list, CInstance** items, int32_t count) {
  // A depth that is not a number goes to the end when its turn comes, which
  // depends on what was inserted before it: those go one at a time.
  bool numbers = true;
  for (int32_t i = 0; i < count && numbers; ++i) numbers = !std::isnan(items[i]->depth);
  // Items already in order and no shallower than the last of a ranked list
  // each go at the end without a walk, and the ranks still ascend.
  bool atEnd = numbers && count >= 2 &&
               (list->last == nullptr || (list->ranked && list->last->listDepth <= items[0]->depth));
  for (int32_t i = 1; i < count && atEnd; ++i) atEnd = items[i - 1]->depth <= items[i]->depth;
  if (count < 2 || !numbers || atEnd) {
    for (int32_t i = 0; i < count; ++i) InstanceList_Insert(list, items[i]);
    return;
  }
  // Inserted one at a time, each would land after the equal depths already
  // there (those of earlier items included): a stable sort, merged in front
  // of the first instance of a greater depth.
  std::stable_sort(items, items + count, [](const CInstance* a, const CInstance* b) { return a->depth < b->depth; });
  CInstance* rest = list->first;
  CInstance* tail = nullptr;
  int64_t rank = 0;
  list->first = nullptr;
  auto link = [&](CInstance* inst) {
    inst->previous = tail;
    if (tail != nullptr) tail->next = inst; else list->first = inst;
    tail = inst;
    inst->listRank = rank++;
  };
  int32_t k = 0;
  while (rest != nullptr) {
    // Read first, because linking the following instance overwrites this one's next. Merging 5 and
    // 7 into 0, 5, 10 links 0, 5, then the items 5 and 7 in front of 10.
    CInstance* next = rest->next;
    while (k < count && rest->listDepth > items[k]->depth) link(items[k++]);
    link(rest);
    rest = next;
  }
  while (k < count) link(items[k++]);
  tail->next = nullptr;
  list->last = tail;
  // Every instance was numbered while it was linked, so the ranks ascend whatever they were
  // before.
  list->ranked = true;
  list->count += count;
  for (int32_t i = 0; i < count; ++i) {
    CInstance* inst = items[i];
    inst->list = list;
    inst->listDepth = inst->depth;
    if (inst->deleted) inst->MarkDeleted();
  }
}

// Goes to the end without looking at depth and leaves listDepth as it was, so keeping the depth
// order is up to the caller.
void InstanceList_Append(SInstanceList* list, CInstance* inst) {
  inst->list = list;
  if (inst->deleted) inst->MarkDeleted();
  inst->listRank = list->last != nullptr ? list->last->listRank + 1 : 0;
  inst->next = nullptr;
  inst->previous = list->last;
  if (list->last != nullptr) list->last->next = inst; else list->first = inst;
  list->last = inst;
  ++list->count;
}

void InstanceList_Remove(SInstanceList* list, CInstance* inst) {
  // Unlinked from the list that holds it, whichever list the caller guessed.
  if (inst->list != nullptr) list = inst->list;
  // The next insertion starts from the hint and must not follow an instance that has left.
  if (list->hint == inst) list->hint = nullptr;
  // A sole member has no neighbours and shows only as the list's first; an instance with none of
  // the three was never linked, and the count must not drop for it.
  bool linked = inst->previous != nullptr || inst->next != nullptr || list->first == inst;
  inst->list = nullptr;
  if (!linked) return;
  if (inst->previous != nullptr) inst->previous->next = inst->next; else list->first = inst->next;
  if (inst->next != nullptr) inst->next->previous = inst->previous; else list->last = inst->previous;
  inst->next = inst->previous = nullptr;
  // Ranks are not renumbered: a gap still ascends, so a ranked list stays ranked.
  --list->count;
}

// Renumbers only after an insertion in the middle has spoiled the ranks, so many insertions cost
// one walk.
void InstanceList_Rank(SInstanceList* list) {
  if (list->ranked) return;
  int64_t rank = 0;
  for (CInstance* inst = list->first; inst != nullptr; inst = inst->next) inst->listRank = rank++;
  list->ranked = true;
}

// --- The id hash

namespace {
Hash<CInstance>* g_IdHash = nullptr;

Hash<CInstance>* IdHash() {
  // Made on first use. Finding, removing, clearing and counting look at the pointer instead and
  // make no table.
  if (g_IdHash == nullptr) g_IdHash = new (MEM_ALLOC(sizeof(Hash<CInstance>))) Hash<CInstance>(512, HASH_DELETE);
  return g_IdHash;
}
}  // namespace

void CInstance_Hash_Add(int32_t nid, CInstance* inst) { IdHash()->Insert(nid, inst); }

bool CInstance_Hash_Remove(int32_t nid, int mode) { return g_IdHash != nullptr && g_IdHash->Delete(nid, mode); }

void CInstance_Hash_Clear(int mode) {
  if (g_IdHash != nullptr) g_IdHash->Clear(mode);
}

CInstance* CInstance_Hash_Find(int32_t nid) { return g_IdHash != nullptr ? g_IdHash->Find(nid) : nullptr; }

CInstance* CInstance_Hash_First(Hash<CInstance>::Iterator* it) { return IdHash()->First(it); }

CInstance* CInstance_Hash_Next(Hash<CInstance>::Iterator* it) { return IdHash()->Next(it); }

int32_t CInstance_Hash_Count() { return g_IdHash != nullptr ? g_IdHash->Count : 0; }

STARTUP_CODE void CInstance_Hash_Init() { IdHash(); }

STARTUP_CODE void Instance_FreeAll() {
  if (g_IdHash == nullptr) return;
  Hash<CInstance>* h = g_IdHash;
  // Bucket by bucket, each emptied from its head (an instance's destruction
  // may take others out of the table): restarting from bucket 0 for each
  // instance would walk the emptied buckets again, which a table grown to
  // hundreds of thousands of buckets cannot afford.
  for (int32_t b = 0; b <= h->Mask; ++b)
    while (h->Buckets[b].First != nullptr) h->Delete(h->Buckets[b].First->Key, HASH_DELETE);
  // The loop above has emptied the buckets; this leaves the table itself cleared, and it stays
  // allocated for reuse.
  h->Clear(HASH_DELETE);
  // The grid frees itself with its last instance, but instances outside the table may still have
  // records in it, so it is freed here in any case.
  BroadPhase_Free();
}

// Clears every instance field that names obj before the object goes away. The searches run from
// cheap to dear and stop early once the count, which each Name lowers, reaches 0.
void Instance_ForgetObject(const CObject* obj) {
  // The pointer stays valid throughout, because Name with null never grows the table.
  int32_t* naming = NamingOf(obj, false);
  // No instance names it (never counted, or counted back to none): its own
  // list's instances (joinedObject) are the caller's.
  if (g_IdHash == nullptr || naming == nullptr || *naming == 0) return;
  auto forget = [obj](CInstance* inst) {
    if (inst->previousObject == obj) Name(inst->previousObject, nullptr);
    if (inst->object == obj) Name(inst->object, nullptr);
    // joinedObject is not part of the count, so clearing it does not bring the search nearer its
    // end.
    if (inst->joinedObject == obj) inst->joinedObject = nullptr;
  };
  // Those joined to it are in its own list, and those on their way to or
  // from it in the object-change queue: when they are all that name it, no
  // walk of every instance (which made deleting many objects quadratic).
  for (auto* n = obj->instances.First; n != nullptr && *naming > 0; n = n->Next) forget(n->Value);
  for (int32_t i = 0; i < Run_ObjectChangeQueue.count && *naming > 0; ++i) forget(Run_ObjectChangeQueue.items[i]);
  if (*naming == 0) return;
  Hash<CInstance>::Iterator it;
  for (CInstance* inst = IdHash()->First(&it); inst != nullptr; inst = IdHash()->Next(&it)) forget(inst);
  // A left persistent room's instances are out of the id hash, and would
  // join the record again when the room is entered.
  for (int32_t r = 0; r < RoomArray_Length(); ++r) {
    CRoom* room = RoomArray_At(r);
    // The current room is skipped because the walk of the id hash above covers its instances.
    if (room == nullptr || room == Run_CurrentRoom) continue;
    for (SInstanceList* list : {&room->active, &room->deactivated})
      for (CInstance* inst = list->first; inst != nullptr; inst = inst->next) forget(inst);
  }
  // Its index may be handed out again: the next object starts unnamed.
  if (naming != nullptr) *naming = 0;
}
