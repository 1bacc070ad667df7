// Object marbleShadow (3): the darkened copy of a player's or marble's sprite.
#pragma once

class CInstance;

void lcl_Object_marbleShadow_Draw_0(CInstance* self, CInstance* other);

// The owner's shadow (the instance in its shad slot) moves to the owner's
// position; and is destroyed with its owner.
void MarbleShadow_FollowOwner(CInstance* self, CInstance* other);
void MarbleShadow_DestroyWithOwner(CInstance* self, CInstance* other);
