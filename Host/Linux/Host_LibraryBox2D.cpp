// Opens our Box2D module (Files/Physics/Physics_Box2D.h): libtolvabox2d.so,
// built beside the executables and found in the running executable's folder.
#include "Files/Physics/Physics_Box2D.h"
#include "Host/Linux/Host_Library.h"

const SPhysicsBox2D* Box2D = nullptr;

namespace {
#define PHYSICS_MODULE_FUNCTIONS(X) X(PhysicsBox2D_Table)
struct SPhysicsModule {
  PHYSICS_MODULE_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
SPhysicsModule Module;
#define MODULE_ENTRY(name) HOST_LIBRARY_ENTRY(Module, name)
const SHostLibraryFunction kModuleFunctions[] = {PHYSICS_MODULE_FUNCTIONS(MODULE_ENTRY)};
CHostLibrary g_ModuleLibrary(HOST_MODULE_BOX2D, "physics (Box2D)", kModuleFunctions,
                             sizeof kModuleFunctions / sizeof kModuleFunctions[0], EHostLibraryPlace::BesideExecutable);
}  // namespace

bool Physics_OpenBox2D() {
  if (!g_ModuleLibrary.Open()) return false;
  // Filled once, by whichever thread gets here first.
  static const bool filled = (Box2D = Module.PhysicsBox2D_Table()) != nullptr;
  return filled;
}
