// Moving an instance by searching for free places: contact, moving out,
// bouncing, and the linear and potential-field planners as single steps and
// as whole paths. Target -3 means any instance (checkall: all of them, else
// solid ones only); any other target names the instances to avoid.
#pragma once
#include <cstdint>

class CInstance;
class CPath;

bool Command_PlaceTest(CInstance* inst, float x, float y, int32_t target, bool checkall);
float Command_PointDirection(float x1, float y1, float x2, float y2);

void Command_MoveContact(CInstance* inst, float dir, float maxdist, bool all);
bool Command_MoveOutside(CInstance* inst, float dir, float maxdist, bool all);
void Command_MoveBounce(CInstance* inst, bool advanced, bool all);
// Destroy (each with its Destroy event) or change every instance of the room
// covering the point, tested precisely.
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t obj, bool perform);

bool Command_MpLinearStep(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkall);
// A walk whose points a path cannot hold (PATH_MAX_POINTS) answers false
// with the start point alone. The path planners, move_contact and
// move_outside give up (false) when the game closes during their search.
bool Command_MpLinearPath(CInstance* inst, CPath* path, float xg, float yg, float step, int32_t target,
                          bool checkall);
void Command_MpPotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);
void Command_MpPotentialGetSettings(float* maxrot, float* rotstep, float* ahead, bool* onspot);
bool Command_MpPotentialTryDirection(float dir, CInstance* inst, float step, int32_t target, bool checkall);
bool Command_MpPotentialStep(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkall);
bool Command_MpPotentialPath(CInstance* inst, CPath* path, float xg, float yg, float step, float factor,
                             int32_t target, bool checkall);
