// Empty particle tables and a fixed random seed around every test.
#pragma once
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Particle/Particle_Effect.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Step.h"

inline void ParticleTables_Reset() {
  Particle_Free();
  Effect_Reset();
  Random_SetSeed(20240601);
}

// One particle of a fresh type in a fresh system: (system, type).
inline std::pair<int32_t, int32_t> OneParticle(float x, float y) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleSystem_ParticlesCreate(s, x, y, t, 1);
  return {s, t};
}

inline SParticle* ParticleAt(int32_t system, int32_t i) {
  SParticleSystem* s = ParticleSystem_Get(system);
  return s && i >= 0 && i < s->count ? s->particles[i] : nullptr;
}
