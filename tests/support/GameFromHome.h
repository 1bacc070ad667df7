// Games run from a user's home folder: a scratch home is the working folder
// of every run and the parent of the save area (~/.local/share/<game name>),
// as when the game is started from a terminal at ~.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

class GameFromHome : public ::testing::Test {
 protected:
  GameFromHome(const char* gameName, const char* objectName, int32_t maxFrames)
      : gameName_(gameName), objectName_(objectName), maxFrames_(maxFrames) {}

  std::string Data() const { return home_.Path() + "/.local/share"; }
  std::string Save(const std::string& name = "") const {
    return Data() + "/" + gameName_ + (name.empty() ? "" : "/" + name);
  }

  EndToEnd::SRunOptions Options() const {
    EndToEnd::SRunOptions o;
    o.pixels = false;
    o.maxFrames = maxFrames_;
    o.workingFolder = home_.Path();
    o.dataFolder = Data();
    o.environment = {{"HOME", home_.Path()}};
    return o;
  }

  // A game whose one object runs the code at its creation, each step, and at
  // the save/load event of the asynchronous buffer files.
  EndToEnd::SGame Game(const std::string& create, const std::string& step = "", const std::string& async = "") const {
    EndToEnd::SGame g;
    g.header.gameName = gameName_;
    std::vector<AssetWriter::SObjectEvent> events = {EndToEnd::Event(EndToEnd::kCreate, 0, create)};
    if (!step.empty()) events.push_back(EndToEnd::Event(EndToEnd::kStep, 0, step));
    if (!async.empty()) events.push_back(EndToEnd::Event(EndToEnd::kOther, 72, async));
    g.Place(g.AddObject(objectName_, events), 0, 0);
    return g;
  }

  TempFolder home_;
  const char* const gameName_;

 private:
  const char* const objectName_;
  const int32_t maxFrames_;
};
