// libFuzzer target: archives through zip_unzip, as a script unpacks a
// download into the save folder. Nothing may be written outside the
// destination folder, and every input leaves the save folder as it found it.
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Files/Function/Function_File.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string g_root, g_save;
bool g_stray;

int Remove(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Anything in the temporary tree but the archive and what went under out/.
int Stray(const char* path, const struct stat*, int type, struct FTW*) {
  std::string p = path;
  if (type == FTW_D || type == FTW_DP) return 0;
  if (p == g_save + "/in.zip" || p.rfind(g_save + "/out/", 0) == 0) return 0;
  std::fprintf(stderr, "fuzz: zip_unzip wrote %s outside its folder\n", path);
  g_stray = true;
  return 0;
}

void Setup() {
  fuzz::Quiet();
  char folder[] = "/tmp/tolva-zip-fuzz-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  g_root = folder;
  std::string game = g_root + "/game";
  mkdir(game.c_str(), 0755);
  setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  if (chdir(game.c_str()) != 0) std::abort();
  Platform_SetGameFilePath("game.dat");
  Platform_SetGameName("Tolva");
  WorkingDirectory_Init(Platform_GetGameFilePath());
  g_save = g_root + "/data/Tolva";
  InitFileFunctions();
  std::atexit([] { nftw(g_root.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS); });
}

void Input(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return;
  if (!LoadSave_WriteSaveFile("in.zip", data, int32_t(size))) std::abort();
  fuzz::Run("zip_unzip", {"in.zip", "out"});
  g_stray = false;
  nftw(g_root.c_str(), Stray, 16, FTW_PHYS);
  if (g_stray) std::abort();
  nftw((g_save + "/out").c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
