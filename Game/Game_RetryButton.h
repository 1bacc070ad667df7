// Object retryButton: a pulsing button pressed by the mouse, space or Enter.
#pragma once

class CInstance;

void lcl_Object_retryButton_Create_0(CInstance* self, CInstance* other);
void lcl_Object_retryButton_Step_0(CInstance* self, CInstance* other);
void lcl_Object_retryButton_Mouse_0(CInstance* self, CInstance* other);
void lcl_Object_retryButton_Draw_0(CInstance* self, CInstance* other);
void lcl_Object_retryButton_KeyPress_32(CInstance* self, CInstance* other);
void lcl_Object_retryButton_KeyPress_13(CInstance* self, CInstance* other);
