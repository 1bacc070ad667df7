// The broad phase of the collision queries: a uniform grid over the current
// room holding each instance's box, so that a query asks only the instances
// near it. The instances own their boxes; the grid keeps the copy it filed,
// read in a row by the queries. A changed box is queued (BroadPhase_Touch)
// and filed again, copy and all, before the next query looks. Cells
// clamp to the grid's edges, so a box anywhere is found whatever the room's
// size; the size only decides how well the grid sorts.
#pragma once
#include <cstdint>

class CInstance;

// A candidate of a query, with the order key its caller sorts by.
struct SBroadCandidate {
  int64_t key;
  CInstance* inst;
};

// The instance's box, or what it is computed from, changed.
void BroadPhase_Touch(CInstance* inst);
// The instance goes away.
void BroadPhase_Forget(CInstance* inst);
// Every instance whose box meets the rectangle (inclusive pixels), each once
// and in no order, with every instance whose box the grid does not follow
// (skeleton sprites, boxes over many cells). False when the rectangle covers
// so much of the grid that walking the list is the cheaper way. The array
// stays valid until the next call. The held instance (may be null), away from
// its place only for the query, is neither filed again nor given.
bool BroadPhase_Candidates(int64_t left, int64_t top, int64_t right, int64_t bottom, const CInstance* held,
                           SBroadCandidate** out, int32_t* count);
// The first instance found, in no order, among those Candidates would give
// for which test answers true (null: none), for the queries whose answer does
// not depend on which one is found: they stop at the first hit. False as
// Candidates.
bool BroadPhase_Any(int64_t left, int64_t top, int64_t right, int64_t bottom, const CInstance* held,
                    bool (*test)(CInstance*, void*), void* context, CInstance** hit);
// Frees the grid (end of the run).
void BroadPhase_Free();
