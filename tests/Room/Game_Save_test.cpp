/*
 * Checks saving a running game into a byte buffer and loading it back. The fixture builds a small
 * world of rooms, instances, variables, globals and one virtual button, and World() prints it as
 * text so that two states can be compared as strings. Typically a test takes the saved bytes,
 * changes the live game with Disturb(), then queues the bytes and applies them with
 * Game_LoadQueued(). Good bytes must bring the printed world back; refused bytes must leave it
 * untouched, room addresses included. The state is global, so SetUp and TearDown build and release
 * it around each test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_Instance.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Object/Object_Class.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "support/SaveWorldRooms.h"
#include "support/TempFolder.h"
#include "support/WorldTest.h"

using namespace AssetWriter;

namespace {

// Recurses into arrays and ends every element with a comma, the last one too: a row of 0, 0 and 7
// prints as [0,0,7,]. Strings are quoted, so the text 7 and the number 7 differ, and a string
// without text prints as a bare null.
void Describe(std::string& out, const ScriptValue* v) {
  char text[64];
  switch (v->Kind()) {
    case VALUE_REAL:
      snprintf(text, sizeof text, "%g", v->real);
      out += text;
      break;
    case VALUE_STRING:
      out += v->str ? "\"" + std::string(v->str) + "\"" : "null";
      break;
    case VALUE_ARRAY:
      out += "[";
      for (int32_t r = 0; v->arr != nullptr && r < v->arr->rowCount; ++r) {
        out += "[";
        for (int32_t c = 0; c < v->arr->rows[r].length; ++c) {
          Describe(out, &v->arr->rows[r].elements[c]);
          out += ",";
        }
        out += "]";
      }
      out += "]";
      break;
    // Other kinds print their number, so a value that changes type over a load still shows as a
    // difference.
    default:
      snprintf(text, sizeof text, "kind%u", v->kind);
      out += text;
  }
}

void Describe(std::string& out, const CVariableList* list) {
  if (list == nullptr) return;
  list->ForEach([&out](const SVariableNode* n) {
    out += std::string(" ") + Variable_GetName(n->id) + "=";
    Describe(out, &n->value);
  });
}

class GameSaveTest : public WorldTest {
 protected:
  // Teardown empties the buffer table: start from an empty one, whatever earlier suites left.
  static void SetUpTestSuite() {
    WorldTest::SetUpTestSuite();
    Buffer_FreeAll();
  }
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(Load(MakeFile(
        [&](CWriter& w) {
          save_world::WriteObjectsAndRooms(w);
        },
        14, {0, 1})));
    // The next instance created gets id 100011, which is how the round trip recognises the
    // deactivated one made below.
    Room_SetLastInstanceId(100010);
    Run_Global_Init();
    Variable_InitGlobals();
    IO_Init();
    hp_ = Code_Variable_FindOrAdd("hp");
    name_ = Code_Variable_FindOrAdd("name");
    grid_ = Code_Variable_FindOrAdd("grid");
    best_ = Code_Variable_FindOrAdd("best");

    CRoom* room = save_world::OpenRooms();

    CInstance* a = CInstance_Hash_Find(100001);
    CInstance* b = CInstance_Hash_Find(100002);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SetReal(a->variables, hp_, ARRAY_NO_INDEX, 42.5);
    SetText(a->variables, name_, "ann");
    // Array indices are row * 32000 + column, so 32002 is row 1, column 2, and columns 0 and 1 of
    // that row read as zero. The text at index 0 goes to row 0, which gives rows of different
    // lengths and types.
    SetReal(a->variables, grid_, 1 * 32000 + 2, 7);
    SetText(a->variables, grid_, "cell", 0);
    SetText(b->variables, name_, nullptr);
    // A deactivated instance in the room.
    CInstance* c = room->CreateInstance(30, 40, 0);
    c->deactivated = true;
    room->UpdateActivation();
    // best gets a value and is declared a global, while hp below gets only a value. The expected
    // text "defined best 1 hp 0" rests on this difference: the flags are restored apart from the
    // values.
    SetReal(Variable_Globals(), best_, ARRAY_NO_INDEX, 99);
    Variable_DefineGlobal(best_);
    Variable_SetGlobal(hp_, 3, Text("g"));
    Run_Score = 1234;
    Run_Lives = 3;
    Run_Health = 55.25;
    Run_SetText(&Run_CaptionScore, "Score: ");
    SVirtualButton* vb = IO_AllocVirtualButton();
    vb->x = 11;
    vb->right = 21;
    vb->key = 37;
  }

  void TearDown() override {
    // Users go before what they use: the current room is cleared before the room array is emptied,
    // and the variable list pool is freed after the rooms and the globals whose lists SetUp
    // filled.
    Value_Free(&scratch_);
    Game_ClearQueue();
    Run_SetCurrentRoom(nullptr);
    RoomArray_SetLength(0);
    Buffer_FreeAll();
    IO_End();
    Variable_Free();
    Code_Variable_FreeAll();
    VariableList_FreePool();
    Run_Global_Free();
    Function_FreeTable();
    WorldTest::TearDown();
  }

  // The returned pointer holds only until the next call, because one scratch value is freed and
  // filled again each time. TearDown frees the last one.
  const ScriptValue* Text(const char* text) {
    Value_Free(&scratch_);
    Value_SetString(&scratch_, text);
    return &scratch_;
  }
  void SetReal(CVariableList* list, int32_t id, int32_t index, double d) {
    ScriptValue v;
    Value_SetReal(&v, d);
    list->Set(id, index, &v);
  }
  void SetText(CVariableList* list, int32_t id, const char* text, int32_t index = ARRAY_NO_INDEX) {
    ScriptValue v = {};
    Value_SetString(&v, text);
    list->Set(id, index, &v);
    Value_Free(&v);
  }

  // Everything a saved game restores, with the addresses of the live rooms,
  // so that "unchanged" also means "the same objects".
  std::string World() {
    // A field printed here is one that a refused load must not touch and a good load must restore,
    // so new saved state is covered by adding it to this text.
    std::string s;
    char line[256];
    snprintf(line, sizeof line, "score %d lives %d health %g room %d pending %d ids %d/%d caption %s|%s|%s\n",
             Run_Score, Run_Lives, Run_Health, Run_CurrentRoomIndex, Run_PendingRoomCode, Room_LastInstanceId,
             Room_LastTileId, Run_CaptionScore ? Run_CaptionScore : "-", Run_CaptionLives ? Run_CaptionLives : "-",
             Run_CaptionHealth ? Run_CaptionHealth : "-");
    s += line;
    for (int32_t i = 0; i < RoomArray_Length(); ++i) {
      CRoom* room = RoomArray_At(i);
      snprintf(line, sizeof line, "slot %d %p%s\n", i, static_cast<void*>(room), room == Run_CurrentRoom ? " current" : "");
      s += line;
      if (room == nullptr) continue;
      snprintf(line, sizeof line, " caption %s size %dx%d persistent %d\n", room->caption ? room->caption : "-",
               room->width, room->height, room->persistent);
      s += line;
      for (int32_t t = 0; t < room->TileCount(); ++t) {
        snprintf(line, sizeof line, " tile %d depth %g\n", room->Tiles()[t].id, room->Tiles()[t].depth);
        s += line;
      }
      for (SInstanceList* list : {&room->active, &room->deactivated}) {
        for (CInstance* inst = list->first; inst != nullptr; inst = inst->next) {
          // "hashed" is 1 when looking up the id finds this very instance. An instance can be
          // listed in a room and still print 0, as the round trip expects of 100005.
          snprintf(line, sizeof line, " %s %d obj %d at %g,%g depth %g hashed %d:",
                   list == &room->active ? "inst" : "off", inst->id, inst->objectIndex, inst->x, inst->y, inst->depth,
                   CInstance_Hash_Find(inst->id) == inst);
          s += line;
          Describe(s, inst->variables);
          s += "\n";
        }
      }
    }
    s += "globals";
    Describe(s, Variable_Globals());
    snprintf(line, sizeof line, " defined best %d hp %d\n", Variable_GlobalDefined(best_), Variable_GlobalDefined(hp_));
    s += line;
    // The counts show instances that a load left registered with an object, or failed to register,
    // even when the room lists look right.
    for (int32_t o = 0; o < 2; ++o) {
      snprintf(line, sizeof line, "object %d: %d own, %d family\n", o, Object_Get(o)->instances.Count,
               Object_Get(o)->familyInstances.Count);
      s += line;
    }
    const SVirtualButton* vb = IO_GetVirtualButton(0);
    snprintf(line, sizeof line, "button %d %d %d %d\n", vb->flags, vb->x, vb->right, vb->key);
    s += line;
    return s;
  }

  std::vector<uint8_t> SaveBytes() {
    // The buffer starts at 16 bytes and grows. Writing starts at 0, so the final position is the
    // length of the save, and the bytes are copied out before the buffer goes. A function that
    // returns a value cannot use ASSERT, hence EXPECT here and in LoadBytes.
    int32_t slot = Buffer_Create(16, eBuffer_Grow, 1);
    EXPECT_TRUE(Game_SaveBuffer(slot));
    IBuffer* b = Buffer_Get(slot);
    std::vector<uint8_t> bytes(b->data, b->data + b->position);
    Buffer_Delete(slot);
    return bytes;
  }

  // Queues the bytes in a buffer of their own and applies them.
  bool LoadBytes(const std::vector<uint8_t>& bytes) {
    int32_t slot = Buffer_Create(int32_t(bytes.size()), eBuffer_Grow, 1);
    if (!bytes.empty()) memcpy(Buffer_Get(slot)->data, bytes.data(), bytes.size());
    // Queueing succeeds even for damaged or empty bytes; only Game_LoadQueued reads them and
    // reports the refusal. The buffer has to live until then, since a load whose buffer was
    // deleted is refused for that reason instead.
    EXPECT_TRUE(Game_LoadBuffer(slot));
    bool ok = Game_LoadQueued();
    Buffer_Delete(slot);
    return ok;
  }

  // Changes every part of the world a saved game restores.
  void Disturb() {
    Run_Score = 1;
    Run_CurrentRoomIndex = 1;
    // The new caption has seven characters, like "Score: ", so the globals block keeps its length.
    // The truncation test calls Positions() after Disturb(), and with a caption of another length
    // the offsets computed there would no longer fit the saved bytes.
    Run_SetText(&Run_CaptionScore, "changed");
    Run_CurrentRoom->CreateInstance(1, 2, 1);
    // Looks the instance up without checking the result, so Disturb() needs a world in which
    // 100001 exists, as SetUp or a good load leaves it.
    Run_CurrentRoom->RemoveInstance(CInstance_Hash_Find(100001));
    Run_CurrentRoom->SetCaption("Other");
    SetReal(Variable_Globals(), best_, ARRAY_NO_INDEX, -5);
    IO_GetVirtualButton(0)->key = 0;
    Room_LastInstanceId = 200000;
  }

  // Byte positions worth cutting or altering: every byte, except inside the
  // long runs of like fields (the 10,000 global flags and the input records
  // after the first), where a few at each end stand for the rest.
  std::vector<size_t> Positions(size_t size) {
    // Writing the first two blocks again gives the offset of the rooms block. The flags end the
    // globals block at four bytes each, and the input records end the save, so both runs are found
    // by counting back from a known end.
    int32_t slot = Buffer_Create(16, eBuffer_Grow, 1);
    IBuffer* b = Buffer_Get(slot);
    Game_SaveRunGlobals(b);
    Variable_SaveGlobals(b);
    size_t rooms = size_t(b->position);
    Buffer_Delete(slot);
    size_t flags = rooms - 4 * size_t(Variable_GlobalDefinedLength());
    size_t records = size - 128 * 44;
    std::vector<size_t> at;
    for (size_t i = 0; i < size; ++i) {
      // Keeps three flags at each end: of 10,000 flags in 40,000 bytes, 24 bytes are tried. The
      // next line keeps the whole first input record and the last 8 bytes.
      if (i >= flags + 12 && i < rooms - 12) continue;
      if (i >= records + 44 && i < size - 8) continue;
      at.push_back(i);
    }
    return at;
  }

  // Relies on World() printing "slot", the index, then the address: "slot 0 0x55 current" becomes
  // "slot 0  current". The mark of the current room stays and is still compared.
  static std::string WithoutAddresses(std::string s) {
    for (size_t at = s.find("slot "); at != std::string::npos; at = s.find("slot ", at + 1)) {
      size_t p = s.find(' ', at + 5) + 1;
      size_t e = s.find_first_of(" \n", p);
      s.erase(p, e - p);
    }
    return s;
  }

  // Copies through memcpy because the offsets follow texts of any length and need not be aligned.
  // The caller keeps at + 4 within the vector.
  static void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { memcpy(&bytes[at], &v, 4); }
  static int32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v;
    memcpy(&v, &bytes[at], 4);
    return v;
  }

  int32_t hp_ = 0, name_ = 0, grid_ = 0, best_ = 0;
  ScriptValue scratch_ = {};
};

TEST_F(GameSaveTest, RoundTripRestoresRoomsInstancesVariablesAndGlobals) {
  std::string before = World();
  std::vector<uint8_t> bytes = SaveBytes();
  Disturb();
  std::string disturbed = World();
  // If Disturb() changed nothing that World() prints, the comparisons below would pass without a
  // load.
  ASSERT_NE(disturbed, before);

  // Does the steps of LoadBytes by hand, to look at the world between queueing and applying.
  int32_t slot = Buffer_Create(int32_t(bytes.size()), eBuffer_Grow, 1);
  memcpy(Buffer_Get(slot)->data, bytes.data(), bytes.size());
  ASSERT_TRUE(Game_LoadBuffer(slot));
  EXPECT_EQ(World(), disturbed) << "a load waits for the next step";
  ASSERT_TRUE(Game_LoadQueued());

  std::string after = World();
  // The rooms are new objects; everything else reads as at the save.
  EXPECT_EQ(WithoutAddresses(after), WithoutAddresses(before));
  EXPECT_NE(after.find("inst 100001 obj 0 at 10,0 depth 5 hashed 1: hp=42.5 name=\"ann\" grid=[[\"cell\",][0,0,7,]]"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("off 100011 obj 0 at 30,40 depth 5 hashed 1"), std::string::npos) << after;
  EXPECT_NE(after.find("inst 100005 obj 0 at 7,8 depth 5 hashed 0"), std::string::npos) << after;
  EXPECT_NE(after.find("globals hp=[[0,0,0,\"g\",]] best=99 defined best 1 hp 0"), std::string::npos) << after;
  EXPECT_NE(after.find("object 0: 1 own, 2 family"), std::string::npos) << after;
  // Disturb() changed only the index of the current room; the load has to point the room itself at
  // the new object as well.
  EXPECT_EQ(Run_CurrentRoom, RoomArray_At(0));
  // The loaded game saves to the same bytes.
  EXPECT_EQ(SaveBytes(), bytes);
}

TEST_F(GameSaveTest, LayoutStartsWithTheRunGlobalsBlock) {
  Run_GameId = 77;
  Run_PendingRoomCode = -1;
  std::vector<uint8_t> bytes = SaveBytes();
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_EQ(Get32(bytes, 0), 851);
  EXPECT_EQ(Get32(bytes, 4), 77);
  EXPECT_EQ(Get32(bytes, 8), 0);     // current room
  EXPECT_EQ(Get32(bytes, 12), -1);   // pending room code
  EXPECT_EQ(Get32(bytes, 20), 1234);  // score
  // Eight bytes compare the seven characters and the terminating zero.
  EXPECT_EQ(memcmp(&bytes[32], "Score: ", 8), 0);
  // The input block closes the file: tag, 128 records of 44 bytes.
  size_t input = bytes.size() - 8 - 128 * 44;
  EXPECT_EQ(Get32(bytes, input), 851);
  EXPECT_EQ(Get32(bytes, input + 4), 128);
}

TEST_F(GameSaveTest, EveryTruncationIsRefusedAndChangesNothing) {
  std::vector<uint8_t> bytes = SaveBytes();
  Disturb();
  // Taken after Disturb(), so the live world differs from the saved one and a load that stopped
  // halfway would show.
  std::string world = World();
  for (size_t cut : Positions(bytes.size())) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    Log().clear();
    ASSERT_FALSE(LoadBytes(part)) << "cut at " << cut;
    ASSERT_EQ(World(), world) << "cut at " << cut;
    ASSERT_NE(Log().find("ERROR: Load game failed, the saved game is damaged"), std::string::npos) << cut;
  }
}

// Every byte set to 0xFF in turn: the load either succeeds or is refused
// with the game unchanged; nothing crashes or leaks.
TEST_F(GameSaveTest, EveryAlteredByteLoadsOrIsRefusedWhole) {
  std::vector<uint8_t> bytes = SaveBytes();
  ASSERT_TRUE(LoadBytes(bytes));
  std::string world = World();
  for (size_t at : Positions(bytes.size())) {
    std::vector<uint8_t> altered = bytes;
    altered[at] = 0xFF;
    if (!LoadBytes(altered)) {
      ASSERT_EQ(World(), world) << "byte " << at;
    } else {
      // A successful load replaces the rooms, and the altered byte may have changed the game.
      // Loading the good bytes and printing again gives the next turn a reference with the current
      // addresses.
      ASSERT_TRUE(LoadBytes(bytes));
      world = World();
    }
  }
}

TEST_F(GameSaveTest, DamagedFieldsAreRefusedWithTheirReason) {
  std::vector<uint8_t> bytes = SaveBytes();
  // Block boundaries, from the block writers.
  int32_t slot = Buffer_Create(16, eBuffer_Grow, 1);
  // Measured before Disturb(), so the block lengths are those of the saved bytes.
  IBuffer* b = Buffer_Get(slot);
  Game_SaveRunGlobals(b);
  size_t globals = size_t(b->position);
  Variable_SaveGlobals(b);
  size_t rooms = size_t(b->position);
  Game_SaveRooms(b);
  size_t input = size_t(b->position);
  Buffer_Delete(slot);
  int32_t flagCount = Variable_GlobalDefinedLength();
  // The first room's record: caption "Level", 5 numbers, creation code "",
  // 8 backgrounds of 52 bytes, views flag, 8 views of 64 bytes.
  size_t room0 = rooms + 16;
  // The record up to the tile count takes 6 + 20 + 4 + 1 + 416 + 4 + 512 = 963 bytes.
  size_t tiles = room0 + 6 + 20 + 4 + 1 + 8 * 52 + 4 + 8 * 64;
  // Both known counts, one tile and two active instances, are checked first. If the layout
  // changes, the test stops here instead of altering some other field.
  ASSERT_EQ(Get32(bytes, tiles), 1);
  size_t active = tiles + 4 + 56;
  ASSERT_EQ(Get32(bytes, active), 2);

  // Each case overwrites one 32-bit field and expects its reason in the log. The bad counts are
  // negative or far more than the remaining bytes can hold. The flag count sits just before the
  // flags, hence flagCount + 1 steps back from the rooms block, and an instance's variable count
  // is the last four bytes of its smallest record.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    const char* reason;
  } cases[] = {
      {"tag", 0, 852, "wrong tag"},
      {"current room", 8, 5, "no current room"},
      {"current room absent", 8, -1, "no current room"},
      {"pending room", 12, 9, "pending room code"},
      {"variable count", globals, 1 << 30, "variable count"},
      {"global flag count", rooms - 4 * size_t(flagCount + 1), -1, "global flag count"},
      {"live room count", rooms, 1 << 30, "live room count"},
      {"tile count", tiles, -1, "tile count"},
      {"instance count", active, 1 << 20, "instance count"},
      {"instance variables", active + 4 + INSTANCE_SAVED_MIN_BYTES - 4, 1 << 28, "variable count"},
      {"input tag", input, 0, "wrong tag"},
      {"button count", input + 4, 1000, "virtual button count"},
  };
  Disturb();
  std::string world = World();
  for (const Case& c : cases) {
    std::vector<uint8_t> altered = bytes;
    Put32(altered, c.at, c.value);
    Log().clear();
    EXPECT_FALSE(LoadBytes(altered)) << c.what;
    EXPECT_EQ(World(), world) << c.what;
    EXPECT_NE(Log().find(c.reason), std::string::npos) << c.what << ": " << Log();
  }
}

TEST_F(GameSaveTest, QueueRules) {
  std::vector<uint8_t> bytes = SaveBytes();
  // A queued buffer deleted before the step is not read.
  int32_t slot = Buffer_Create(int32_t(bytes.size()), eBuffer_Grow, 1);
  memcpy(Buffer_Get(slot)->data, bytes.data(), bytes.size());
  ASSERT_TRUE(Game_LoadBuffer(slot));
  Buffer_Delete(slot);
  // A new buffer under the same number must not pass for the queued one, so checking that the slot
  // is in use would not be enough.
  Buffer_Create(4, eBuffer_Grow, 1);  // takes the same slot
  EXPECT_FALSE(Game_LoadQueued());
  EXPECT_NE(Log().find("its buffer was deleted"), std::string::npos);

  Log().clear();
  EXPECT_FALSE(Game_LoadBuffer(57));
  EXPECT_NE(Log().find("WARNING: No buffer available for 57\n"), std::string::npos);
  // Nothing queued: the step goes on.
  EXPECT_TRUE(Game_LoadQueued());
}

TEST_F(GameSaveTest, BuiltinsSaveAndLoadThroughTheSaveFolder) {
  TempFolder root;
  const char* old = getenv("XDG_DATA_HOME");
  // Copied, because the pointer from getenv may not survive the setenv below.
  std::string oldXdg = old ? old : "";
  setenv("XDG_DATA_HOME", root.Path().c_str(), 1);
  Platform_SetGameName("Tolva");
  InitGameFunctions();
  // Calls a builtin by name with one argument, which it takes over and frees. The result starts at
  // 0, so -1 comes from the routine. The load builtins return -1 even when they do nothing, so the
  // log and the queue tell what happened.
  auto call = [](const char* name, ScriptValue arg) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    ScriptValue result = {};
    Function_GetRoutine(id)(&result, nullptr, nullptr, 1, &arg);
    Value_Free(&arg);
    return result.real;
  };
  auto text = [](const char* t) {
    ScriptValue v = {};
    Value_SetString(&v, t);
    return v;
  };
  auto real = [](double d) {
    ScriptValue v = {};
    Value_SetReal(&v, d);
    return v;
  };
  std::string before = World();
  EXPECT_EQ(call("game_save", text("slot1.sav")), -1);
  Disturb();
  EXPECT_EQ(call("game_load", real(3)), -1);  // a real name does nothing
  EXPECT_TRUE(Game_LoadQueued());
  EXPECT_EQ(call("game_load", text("slot1.sav")), -1);
  EXPECT_EQ(call("game_load", text("slot1.sav")), -1);
  EXPECT_NE(Log().find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
  ASSERT_TRUE(Game_LoadQueued());
  EXPECT_EQ(WithoutAddresses(World()), WithoutAddresses(before));
  EXPECT_EQ(Buffer_Get(0), nullptr) << "the temporary buffer goes with the load";

  Log().clear();
  EXPECT_EQ(call("game_load", text("missing.sav")), -1);
  // Checked in two parts because the path between them depends on the temporary folder.
  EXPECT_NE(Log().find("WARNING: Game load failed, "), std::string::npos);
  EXPECT_NE(Log().find("missing.sav not found\n"), std::string::npos);

  int32_t slot = Buffer_Create(8, eBuffer_Grow, 1);
  EXPECT_EQ(call("game_save_buffer", real(slot)), -1);
  EXPECT_GT(Buffer_Get(slot)->position, 1000);
  // Saving left the position at the end of the data.
  Buffer_Get(slot)->Seek(0, 0);
  EXPECT_EQ(call("game_load_buffer", real(slot)), -1);
  EXPECT_TRUE(Game_LoadQueued());
  Platform_FreeFolders();
  if (old) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST_F(GameSaveTest, InputBlockDropsRecordsBeyondTheTable) {
  Buffer_Standard b(16, eBuffer_Grow, 1);
  IO_SaveState(&b);
  int32_t size = b.position;
  double v = 129;
  // Raises the record count after the tag from 128 to 129, and one more record is appended to
  // match. The load must read past the extra record, so it ends at size + 44, while the table
  // keeps its 128 entries.
  b.Poke(4, eBuffer_S32, &v);
  uint8_t extra[44] = {1, 0};
  b.WriteBlock(extra, 1, 44);
  IO_GetVirtualButton(0)->key = 0;
  b.Seek(0, 0);
  ASSERT_TRUE(IO_LoadState(&b));
  EXPECT_EQ(IO_GetVirtualButton(0)->key, 37);
  EXPECT_EQ(b.position, size + 44);
  // A wrong tag reads nothing more and changes nothing.
  v = 850;
  b.Poke(0, eBuffer_S32, &v);
  IO_GetVirtualButton(0)->key = 5;
  b.Seek(0, 0);
  EXPECT_FALSE(IO_LoadState(&b));
  EXPECT_EQ(IO_GetVirtualButton(0)->key, 5);
}

}  // namespace
