// The motion, collision, motion-planning, motion-grid and geometry built-ins;
// the game area's table (Function_Instance) names them directly.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Builtin.h"

namespace MotionBuiltin {

// Each line declares one function with the shared built-in signature: result, self, other,
// argument count and argument array. The same macro heads the definitions, so a declaration and
// its body cannot drift apart in their parameters. The functions sit in a named namespace, not an
// unnamed one, because a table in another source file has to take their addresses. A name that the
// table uses but nobody defines is found only at link time.
BUILTIN(F_MoveRandom);
BUILTIN(F_PlaceFree);
BUILTIN(F_PlaceEmpty);
BUILTIN(F_PlaceMeeting);
BUILTIN(F_PlaceSnapped);
BUILTIN(F_MoveSnap);
BUILTIN(F_MoveTowardsPoint);
BUILTIN(F_MoveContact);
BUILTIN(F_MoveContactSolid);
BUILTIN(F_MoveContactAll);
BUILTIN(F_MoveOutsideSolid);
BUILTIN(F_MoveOutsideAll);
BUILTIN(F_MoveBounceSolid);
BUILTIN(F_MoveBounceAll);
BUILTIN(F_MoveWrap);
BUILTIN(F_MotionSet);
BUILTIN(F_MotionAdd);
BUILTIN(F_DistanceToPoint);
BUILTIN(F_DistanceToObject);
BUILTIN(F_PathStart);
BUILTIN(F_PathEnd);
BUILTIN(F_MpLinearStep);
BUILTIN(F_MpLinearPath);
BUILTIN(F_MpLinearStepObject);
BUILTIN(F_MpLinearPathObject);
BUILTIN(F_MpPotentialSettings);
BUILTIN(F_MpPotentialStep);
BUILTIN(F_MpPotentialPath);
BUILTIN(F_MpPotentialStepObject);
BUILTIN(F_MpPotentialPathObject);
BUILTIN(F_MpGridCreate);
BUILTIN(F_MpGridDestroy);
BUILTIN(F_MpGridClearAll);
BUILTIN(F_MpGridClearCell);
BUILTIN(F_MpGridClearRectangle);
BUILTIN(F_MpGridAddCell);
BUILTIN(F_MpGridGetCell);
BUILTIN(F_MpGridAddRectangle);
BUILTIN(F_MpGridAddInstances);
BUILTIN(F_MpGridPath);
BUILTIN(F_MpGridDraw);
BUILTIN(F_MpGridToDsGrid);
BUILTIN(F_CollisionPoint);
BUILTIN(F_CollisionRectangle);
BUILTIN(F_CollisionCircle);
BUILTIN(F_CollisionEllipse);
BUILTIN(F_CollisionLine);
BUILTIN(F_PositionEmpty);
BUILTIN(F_PositionMeeting);
BUILTIN(F_PointInRectangle);
BUILTIN(F_PointInTriangle);
BUILTIN(F_PointInCircle);
BUILTIN(F_RectangleInRectangle);
BUILTIN(F_RectangleInTriangle);
BUILTIN(F_RectangleInCircle);

}  // namespace MotionBuiltin
