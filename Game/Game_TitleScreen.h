// Object titleScreen (9): the title picture, opening the game's web page when clicked.
#pragma once

class CInstance;

// The web page the title picture opens.
extern const char* const kTolvaWebAddress;

void lcl_Object_titleScreen_Create_0(CInstance* self, CInstance* other);
void lcl_Object_titleScreen_Mouse_0(CInstance* self, CInstance* other);
