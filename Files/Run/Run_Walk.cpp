/*
 * Runs one listed event on an instance, using the shared handler while it still applies.
 */
#include "Files/Run/Run_Walk.h"

void SWalkListed::Perform(CInstance* inst, int64_t stamp) const {
  if (!Walk_Eligible(inst, stamp)) return;
  if (inst->objectIndex == object && generation == Object_EventsGeneration)
    pass->Perform(inst, inst);
  else
    PerformEvent_Instance(inst, inst, type, subtype);
}
