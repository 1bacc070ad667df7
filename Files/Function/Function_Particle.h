// The particle and effect built-ins, registered in their fixed order (the
// order is their ids). Thin wrappers: arguments are read as numbers, ids and
// counts rounded, flags true from 0.5; a bad id is ignored by the back end.
#pragma once

void InitParticleFunctions();
