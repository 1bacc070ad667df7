// Object nextLevelButton: a pulsing button pressed by the mouse, space or Enter.
#pragma once

class CInstance;

void lcl_Object_nextLevelButton_Create_0(CInstance* self, CInstance* other);
void lcl_Object_nextLevelButton_Step_0(CInstance* self, CInstance* other);
void lcl_Object_nextLevelButton_Mouse_0(CInstance* self, CInstance* other);
void lcl_Object_nextLevelButton_Draw_0(CInstance* self, CInstance* other);
void lcl_Object_nextLevelButton_KeyPress_32(CInstance* self, CInstance* other);
void lcl_Object_nextLevelButton_KeyPress_13(CInstance* self, CInstance* other);
