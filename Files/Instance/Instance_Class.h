// One live copy of an object in a room: what events fire on, what moves,
// collides and draws. Also the room's depth-ordered list and the id hash.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

class CObject;
class CRoom;
class CVariableList;
class CPhysicsObject;
class CPhysicsWorld;
class CSkeletonInstance;
class CCode;
class CSprite;
struct SCollisionBox;
class IBuffer;
class CBufferReader;
struct SInstanceList;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;
// The fixed fields of an instance's saved form and its variable count: the
// least any saved instance takes (alignment 1).
constexpr int32_t INSTANCE_SAVED_MIN_BYTES = 256;

// Per-instance variable slots declared by the compiled game; 0 means the
// instances keep their variables in a variable list instead.
extern int32_t Instance_VariableSlotCount;

class CInstance {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool join);
  ~CInstance();

  // An instance made with new carries its own variable storage (the slot
  // array, or its variable list) in the same block, behind the record.
  static void* operator new(size_t n);
  static void operator delete(void* p) { MEM_FREE(p); }

  void SetObject(int32_t objectIndex, bool join);
  void ChangeObject(int32_t objectIndex);
  void ApplyObjectChange();
  // A body in `world` (a physics room's; null: none) from the object's own
  // physics settings.
  void CreatePhysicsFixture(CPhysicsWorld* world);
  // Replaces any body by one from the object's settings (physics room start).
  void CreatePhysicsBody(CPhysicsWorld* world);

  void SetSpriteIndex(int32_t index);
  void SetMaskIndex(int32_t index);
  void SetImageXScale(float v);
  void SetImageYScale(float v);
  void SetImageAngle(float v);
  void SetPosition(float nx, float ny);

  void SetDirection(float d);
  void SetSpeed(float s);
  void SetHSpeed(float h);
  void SetVSpeed(float v);
  void AddMotion(float dir, float sp);
  void UpdateDirectionSpeed();
  void UpdateHVSpeed();
  void ApplyFrictionGravity();

  int32_t GetAlarm(int32_t i) const;
  void SetAlarm(int32_t i, int32_t value);

  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  bool StepPath();
  void SetPathPosition(float pos);
  void SetPathPositionPrevious(float pos);
  void SetPathSpeed(float s);

  void Compute_BoundingBox();
  // The box must be computed again: the one way to mark it, so that the
  // collision queries' broad phase learns of every change.
  void MarkBoxDirty();
  int32_t GetImageNumber() const;
  CSkeletonInstance* GetSkeletonInstance();
  // Frees the skeleton state; the next use makes a new one.
  void DropSkeleton();
  // The sprite used for collisions (mask, else sprite), null when missing or frameless.
  CSprite* GetCollisionSprite() const;
  // The frame the precise tests use, and the box as the sprites take it.
  int32_t Frame() const;
  SCollisionBox Box() const;

  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool Collision(CInstance* other, bool precise);
  // Brings the box up to date: the posed skeleton's box for a skeleton state
  // that has one, else the sprite's when dirty.
  void UpdateBox();
  // A pair where this instance has a skeleton state.
  bool CollisionInstance(CInstance* other, bool precise);
  // The skeleton state posed for the instance's frame and placement; null without one.
  CSkeletonInstance* PosedSkeleton();

  // Sets `deleted`: the one way to mark an instance, so that the list holding
  // it (or the next to take it) learns a purge is due.
  void MarkDeleted();

  void CopyFrom(const CInstance* source, bool join);
  void Free();
  // False when a variable could not be written whole (Value_SerialiseError
  // says why): the bytes written are then not to be kept.
  bool Serialise(IBuffer* buffer);
  // False when the saved form is cut short or its counts do not fit the bytes left.
  bool Deserialise(IBuffer* buffer, bool join);
  bool Deserialise(CBufferReader& reader, bool join);

  // What a collision query reads of each candidate, first and together: the
  // box, its place in the lists and the flags that rule it out. The order
  // keys: the room list holding the instance with its place there (valid
  // while that list is ranked), and the object whose lists it joined, in
  // join order (0: none).
  int32_t bbox_left, bbox_top, bbox_right, bbox_bottom;
  SInstanceList* list;
  int64_t listRank;
  CObject* joinedObject;
  int64_t joinStamp;
  bool deleted;
  bool deactivated;

  // What the step's walks over all instances read comes next, from the flags
  // on, packed so that each walk reads as few lines of an instance as it can
  // (the blocks are 16-byte aligned, not line aligned): the drawing walk's
  // flag and link share 16 bytes; the others start at the flags.
  bool visible;
  bool bboxDirty;
  // Whether the broad phase's record waits there to be filed again.
  bool broadQueued;
  bool persistent;
  bool timeline_running;
  bool precise;
  CInstance* previous;
  CInstance* next;
  float x, y;
  int64_t creationStamp;
  CVariableList* variables;
  int32_t objectIndex;
  int32_t path_index;
  float hspeed, vspeed;
  float friction, gravity;
  int32_t sprite_index;
  float image_index;
  float image_speed;
  float xprevious, yprevious;
  float path_position, path_positionprevious;
  // The broad phase's record of this instance (-1 none).
  int32_t broadSlot;
  ScriptValue* variableSlots;
  bool solid;
  bool destroying;
  bool carried;
  uint8_t queuedIn;  // the change queues (Run_Queue.h) that hold the instance, one bit each
  bool created;
  bool timeline_loop;
  bool outsideRoom;
  int32_t mask_index;
  int32_t id;
  CObject* object;
  float depth;
  float listDepth;

  CPhysicsObject* physicsObject;
  CSkeletonInstance* skeleton;
  float image_xscale, image_yscale;
  float image_angle;
  float image_alpha;
  uint32_t image_blend;
  float xstart, ystart;
  float direction, speed;
  float gravity_direction;
  int32_t alarm[INSTANCE_ALARM_COUNT];
  float path_speed;
  float path_scale;
  float path_orientation;
  int32_t path_endaction;
  float path_xstart, path_ystart;
  int32_t timeline_index;
  float timeline_prevposition;
  float timeline_position;
  float timeline_speed;
  CCode* creationCode;
  CObject* previousObject;

 private:
  // Where the variable storage of `bytes` goes in this instance's own block; null
  // when the instance was not made with new (or with a different slot count).
  void* OwnStorage(size_t bytes);
  // The same answers as GetSkeletonInstance, UpdateBox and GetCollisionSprite
  // for a sprite already looked up: a pair test looks each sprite up once.
  CSkeletonInstance* SkeletonFor(CSprite* sprite);
  void UpdateBoxWith(CSkeletonInstance* k);
  // The sprite's box at the instance's placement, into the bbox fields.
  void ComputeBox();
  CSprite* CollisionSpriteWith(CSprite* sprite) const;
};

// The room's depth-ordered list.
void InstanceList_Insert(SInstanceList* list, CInstance* inst);
// The same order as inserting items[0 .. count) one after another, in one
// walk of the list (items is reordered; none may be in the list).
void InstanceList_InsertMany(SInstanceList* list, CInstance** items, int32_t count);
// At the end, whatever the depth (the deactivated list).
void InstanceList_Append(SInstanceList* list, CInstance* inst);
void InstanceList_Remove(SInstanceList* list, CInstance* inst);
// Numbers the list's instances in order unless they already are.
void InstanceList_Rank(SInstanceList* list);

// The id hash of live instances. Modes: 0 drop the node, 1 free and delete
// the instance, 2 free the value with the tracked allocator.
void CInstance_Hash_Add(int32_t id, CInstance* inst);
bool CInstance_Hash_Remove(int32_t id, int mode);
void CInstance_Hash_Clear(int mode);
CInstance* CInstance_Hash_Find(int32_t id);
CInstance* CInstance_Hash_First(Hash<CInstance>::Iterator* it);
CInstance* CInstance_Hash_Next(Hash<CInstance>::Iterator* it);
int32_t CInstance_Hash_Count();
// Makes the hash's bucket array (it lives until the process ends).
void CInstance_Hash_Init();
void Instance_FreeAll();
// An object record is going away: nothing may keep remembering it.
void Instance_ForgetObject(const CObject* obj);
// The object table is going: the counts of instances naming each object go too.
void Instance_ForgetObjectNames();
