// Fixture for the external-function and extension suites: the test library
// (built beside the tests) lies in the game folder, so it is found by its
// bare file name as a game's own library would be.
#pragma once
#include <string>

#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_DLL.h"
#include "support/DsTest.h"

#ifndef TESTEXT_PATH
#error "the test build names the test library's path"
#endif

class ExtTest : public DsTest {
 protected:
  static std::string LibraryPath() { return TESTEXT_PATH; }
  static std::string LibraryName() {
    std::string p = LibraryPath();
    return p.substr(p.rfind('/') + 1);
  }
  static std::string LibraryFolder() {
    std::string p = LibraryPath();
    return p.substr(0, p.rfind('/') + 1);
  }
  void SetUp() override {
    DsTest::SetUp();
    Platform_SetGameFilePath((LibraryFolder() + "game.dat").c_str());
  }
  void TearDown() override {
    DLL_FreeAll();
    DLL_SetCallsDisabled(false);
    Platform_SetGameFilePath(nullptr);
    Platform_FreeFolders();
    DsTest::TearDown();
  }
};
