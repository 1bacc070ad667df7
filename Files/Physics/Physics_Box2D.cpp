/*
 * Opens the physics module on demand and publishes its function table through Box2D, which stays
 * null until the first successful Physics_OpenBox2D.
 */
#include "Files/Physics/Physics_Box2D.h"

#include "Host/Linux/Host_Library.h"

// The built module, embedded at build time (CMakeLists.txt).
extern "C" const unsigned char physics_box2d_module_begin[];
extern "C" const unsigned char physics_box2d_module_end[];

const SPhysicsBox2D* Box2D = nullptr;

namespace {
#define PHYSICS_MODULE_FUNCTIONS(X) X(PhysicsBox2D_Table)
struct SPhysicsModule {
  PHYSICS_MODULE_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
SPhysicsModule Module;
#define MODULE_ENTRY(name) HOST_LIBRARY_ENTRY(Module, name)
const SHostLibraryFunction kModuleFunctions[] = {PHYSICS_MODULE_FUNCTIONS(MODULE_ENTRY)};
CHostLibrary g_ModuleLibrary("libtolvabox2d.so", "physics (Box2D)", kModuleFunctions,
                             sizeof kModuleFunctions / sizeof kModuleFunctions[0], physics_box2d_module_begin,
                             physics_box2d_module_end);
}  // namespace

bool Physics_OpenBox2D() {
  // Module's function pointer is usable only after Open succeeds, so this test comes before the
  // static below; a failed open leaves that static uninitialised and a later call can still fill
  // it.
  if (!g_ModuleLibrary.Open()) return false;
  // Filled once, by whichever thread gets here first.
  static const bool filled = (Box2D = Module.PhysicsBox2D_Table()) != nullptr;
  return filled;
}
