// The machine identifier is the first line of /etc/machine-id, the value the
// system keeps for exactly this purpose.
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Machine.h"

namespace {
const char* const kDefaultPath = "/etc/machine-id";
char g_path[1024] = "/etc/machine-id";
}  // namespace

void Platform_SetMachineIdPath(const char* path) {
  std::snprintf(g_path, sizeof g_path, "%s", path ? path : kDefaultPath);
}

char* Platform_GetMachineGuid() {
  char line[256] = {0};
  FILE* f = std::fopen(g_path, "rb");
  bool ok = f && std::fgets(line, sizeof line, f) != nullptr;
  if (f) std::fclose(f);
  line[std::strcspn(line, "\r\n")] = '\0';
  if (!ok || !line[0]) return String_Dup("NOT SUPPORTED");
  return String_Dup(line);
}
