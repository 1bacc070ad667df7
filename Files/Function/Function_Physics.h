// The physics area's built-ins: world, fixtures, bodies, joints and
// particles, registered in their fixed order (the order is their ids).
#pragma once

void InitPhysicsFunctions();
