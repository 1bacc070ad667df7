// The with loop of compiled code: the targets are collected when the loop
// starts, so instances made or destroyed by the body do not change the walk.
#pragma once
#include <cstdint>

class CInstance;
struct SWithTargets;

struct SWithIterator {
  CInstance** targets;  // tracked block, null when none
  int32_t count;
  int32_t next;         // index of the next target to visit (walking down); -1 when none is left
  CInstance* savedSelf;
  CInstance* savedOther;
};

// The world's part of every with statement (the virtual machine, the tree
// interpreter and compiled code): the instances of all (-3), of an object
// index and its descendants, then the object's instances waiting in the
// object-change and activation queues (each once), or of an instance id;
// only instances neither destroyed nor deactivated, appended in the order
// found. Nothing for any other target.
void Instance_WithTargets(int32_t target, SWithTargets* out);
// A target found when the with began is visited while the dispatch rule
// still holds for it: one the body destroyed or deactivated is passed by.
bool Instance_WithVisits(const CInstance* inst);

// Targets: -1 or -6 self; -2 other (self and other swap), destroyed or
// deactivated alike (a null one is none); -3 every active
// instance; 0..99,999 every active instance of the object (its descendants and
// the pending changes included); 100,000 and above that instance when
// active. Visits them as the virtual machine does, the last found first: makes
// self that one and other the former self; answers the count (-1 for noone,
// global and local, 0 when nothing is found).
int32_t WithIterator_Begin(SWithIterator* it, CInstance** self, CInstance** other, int32_t target);
// Moves self to the next target; false when none is left.
bool WithIterator_Next(SWithIterator* it, CInstance** self, CInstance** other);
// Frees the targets and restores self and other.
void WithIterator_End(SWithIterator* it, CInstance** self, CInstance** other);
