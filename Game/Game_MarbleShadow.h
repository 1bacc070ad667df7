// Object marbleShadow (3): the darkened copy of a player's or marble's sprite.
#pragma once

class CInstance;

void lcl_Object_marbleShadow_Draw_0(CInstance* self, CInstance* other);
