// Fixture for the game world: a compiled-game descriptor whose code entries
// are native event routines that record each call, asset files made with
// the asset writer and loaded through the chunk dispatch, and teardown of
// every table the world keeps.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Base/Console.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/LeakCheck.h"

namespace world_test {

// One call of a native routine.
struct SCall {
  int routine;
  int32_t self;   // instance id, -1 for none
  int32_t other;
  int32_t eventObject, eventType, eventNumber;
};

constexpr int kRoutines = 24;
inline std::vector<SCall>& Calls() {
  static std::vector<SCall> calls;
  return calls;
}
inline std::function<void(CInstance*, CInstance*)>* Hooks() {
  static std::function<void(CInstance*, CInstance*)> hooks[kRoutines];
  return hooks;
}

template <int N>
void Routine(CInstance* self, CInstance* other) {
  Calls().push_back(SCall{N, self ? self->id : -1, other ? other->id : -1, Run_EventObject, Run_EventType,
                          Run_EventNumber});
  if (Hooks()[N]) Hooks()[N](self, other);
}

template <int... N>
const SCompiledFunction* MakeTable(std::integer_sequence<int, N...>) {
  static const SCompiledFunction table[] = {{"routine", nullptr, &Routine<N>}...};
  return table;
}

inline std::string& ConsoleLog() {
  static std::string log;
  return log;
}
inline void CaptureConsole(const char* text) { ConsoleLog() += text; }

// The asset-file reader's side, kept in WorldTest.cpp: the reader's header
// declares its own descriptor type, which cannot meet the code's in one file.
void ResetForm();
bool LoadImage(const std::vector<uint8_t>& bytes, uint8_t** image);
void FreeForm(uint8_t* image);
// Every table the world keeps, then the asset image and the descriptor.
void FreeWorld(uint8_t* image);

}  // namespace world_test

// The id hash lives for the process; it is made before the leak check starts.
struct IdHashFirst {
  IdHashFirst() { CInstance_Hash_Init(); }
};

class WorldTest : private IdHashFirst, public LeakCheckedTest {
 protected:
  void SetUp() override {
    world_test::Calls().clear();
    for (int i = 0; i < world_test::kRoutines; ++i) world_test::Hooks()[i] = nullptr;
    world_test::ConsoleLog().clear();
    Console_SetCapture(world_test::CaptureConsole);
    descriptor_ = GameDescriptor{};
    descriptor_.compiledFunctionCount = world_test::kRoutines;
    descriptor_.compiledFunctions = world_test::MakeTable(std::make_integer_sequence<int, world_test::kRoutines>());
    Code_SetGameDescriptor(&descriptor_);
    Error_ResetState();
    Error_SetDisplay(false);
    world_test::ResetForm();
    Run_PendingRoomCode = -1;
    Run_CurrentRoom = nullptr;
    Event_Depth = 0;
  }

  void TearDown() override {
    FreeWorld();
    Console_SetCapture(nullptr);
    LeakCheckedTest::TearDown();
  }

  void FreeWorld() {
    if (Run_CurrentRoom != nullptr) {
      delete Run_CurrentRoom;
      Run_CurrentRoom = nullptr;
    }
    world_test::FreeWorld(image_);
    image_ = nullptr;
    Error_ResetState();
  }

  // Loads a finished asset file through the pre-scan and the chunk dispatch.
  bool Load(const std::vector<uint8_t>& bytes) {
    return world_test::LoadImage(bytes, &image_);
  }

  // A file with a header (format version and room order), then what the
  // callback writes.
  static std::vector<uint8_t> MakeFile(const std::function<void(AssetWriter::CWriter&)>& body, uint8_t version = 14,
                                       std::vector<uint32_t> order = {0}) {
    AssetWriter::CWriter w;
    AssetWriter::SGen8 h;
    h.version = version;
    h.roomOrder = order;
    AssetWriter::WriteGEN8(w, h);
    body(w);
    return w.Finish();
  }

  static AssetWriter::SObjectEvent Ev(uint32_t type, uint32_t subtype, int32_t routine) {
    AssetWriter::SObjectEvent e;
    e.type = type;
    e.subtype = subtype;
    AssetWriter::SAction a;
    a.codeIndex = routine;
    e.actions.push_back(a);
    return e;
  }

  std::vector<world_test::SCall>& Calls() { return world_test::Calls(); }
  std::function<void(CInstance*, CInstance*)>& Hook(int n) { return world_test::Hooks()[n]; }
  std::string& Log() { return world_test::ConsoleLog(); }

  GameDescriptor descriptor_{};
  uint8_t* image_ = nullptr;
};
