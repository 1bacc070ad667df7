// Object startButton: a pulsing button pressed by the mouse, space or Enter.
#pragma once

class CInstance;

void lcl_Object_startButton_Create_0(CInstance* self, CInstance* other);
void lcl_Object_startButton_Step_0(CInstance* self, CInstance* other);
void lcl_Object_startButton_Mouse_0(CInstance* self, CInstance* other);
void lcl_Object_startButton_Draw_0(CInstance* self, CInstance* other);
void lcl_Object_startButton_KeyPress_32(CInstance* self, CInstance* other);
void lcl_Object_startButton_KeyPress_13(CInstance* self, CInstance* other);
