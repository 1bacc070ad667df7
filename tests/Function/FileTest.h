// Fixture for the file-area built-ins: the game and save folders of
// GameFoldersTest, the area registered into a fresh function table, and the
// error report kept to the console.
#pragma once
#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Runner/Runner_Parameters.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"

class FileAreaTest : public GameFoldersTest {
 protected:
  void SetUp() override {
    GameFoldersTest::SetUp();
    Error_ResetState();
    Error_SetDisplay(false);
    InitFileFunctions();
  }
  void TearDown() override {
    File_CloseAll();
    IniFunctions_Free();
    Parameters_Clear();
    Function_FreeTable();
    Error_ResetState();
    GameFoldersTest::TearDown();
  }

  Val Call(const char* name, std::initializer_list<Val> args) { return CallNamed(name, args); }

  // Whether the log holds the text; the log is cleared either way.
  bool Logged(const std::string& text) {
    bool found = Log().find(text) != std::string::npos;
    Log().clear();
    return found;
  }

  std::string Save(const std::string& name) const { return save_ + "/" + name; }
  std::string Game(const std::string& name) const { return game_ + "/" + name; }
  void PutSave(const std::string& name, const std::string& bytes) {
    std::string dir = save_;
    mkdir((root_.Path() + "/data").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    TempFolder::WriteFile(Save(name), bytes);
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};
