// What the start, retry and next-level buttons share: the pulsing scale.
#pragma once

class CInstance;

void Game_ButtonCreate(CInstance* self);
void Game_ButtonStep(CInstance* self);
void Game_ButtonDraw(CInstance* self);
