// One step of the particle systems (age, emit, move, deflect, change,
// destroy, appearance, streams) and their drawing, on their own or merged
// with instances and tiles by depth.
#pragma once
#include <cstdint>

void ParticleSystem_UpdateAll();
void ParticleSystem_Update(int32_t system);
void ParticleSystem_Draw(int32_t system);
// Depths of the automatically drawn systems, -1e9 when there is none.
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepth(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// How a particle of a sprite type is drawn: frame, position, scales, angle in
// degrees, colour 0x00BBGGRR and alpha. The sprite drawing installs it; until
// then sprite particles are skipped (shape particles still draw).
typedef void (*ParticleSpriteDrawFn)(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale,
                                     float angle, uint32_t colour, float alpha);
void ParticleSystem_SetSpriteDrawer(ParticleSpriteDrawFn draw);
