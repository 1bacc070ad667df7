/*
 * Writes the debugger's game structure for small made-up games and reads the bytes back with
 * DebugReader. Reads must follow the writer's order exactly, because a field's position depends on
 * the lengths of the names and code before it. One test walks the stream from its header to the
 * end, and the other finds the room section by its tag and continues from there. Both finish by
 * checking that no bytes remain.
 */
#include "Files/Debug/Debug_GameStructure.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "support/WorldTest.h"

using namespace AssetWriter;

namespace {

class GameStructureTest : public WorldTest {
 protected:
  void TearDown() override {
    delete buffer_;
    WorldTest::TearDown();
  }
  // The reader points into `buffer_`, which lives until TearDown. Call this once per test, since a
  // second call would overwrite the pointer to the first buffer.
  DebugReader Write() {
    buffer_ = new Buffer_Standard(1024, eBuffer_Grow, 1);
    length_ = Debug_WriteGameStructure(buffer_);
    return DebugReader(buffer_->data, uint32_t(length_));
  }
  // String() hands over a managed block, so it is copied and then freed here; a null result reads
  // as empty.
  static std::string Text(DebugReader& r) {
    char* t = r.String();
    std::string s = t ? t : "";
    MEM_FREE(t);
    return s;
  }
  IBuffer* buffer_ = nullptr;
  int32_t length_ = 0;
};

TEST_F(GameStructureTest, SectionsInOrderWithObjectsAndHandlers) {
  ASSERT_TRUE(Load(MakeFile([&](CWriter& w) {
    std::vector<SObjectEntry> o(2);
    o[0].name = "parent";
    // Alarm 3 is listed before alarm 1 on purpose, so the rising-subtype check below fails unless
    // the handlers are put in order.
    o[0].events = {Ev(EV_STEP, 0, 1), Ev(EV_ALARM, 3, 2), Ev(EV_ALARM, 1, 3)};
    o[1].name = "child";
    o[1].parent = 0;
    o[1].events = {Ev(EV_CREATE, 0, 4)};
    WriteOBJT(w, o, 14);
  })));
  DebugReader r = Write();
  EXPECT_EQ(r.U32(), 0xBE11C0DEu);
  EXPECT_EQ(r.U32(), uint32_t(length_));
  EXPECT_EQ(r.U32(), 2u);
  // A little-endian word stores its low byte first, so the tag's letters appear in reverse.
  const uint8_t ver[4] = {0x5F, 0x52, 0x45, 0x56};
  EXPECT_EQ(std::memcmp(buffer_->data + 12, ver, 4), 0) << "'VER_' on the wire";
  r.U32();
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), uint32_t(Platform_GetOSType()));
  ASSERT_EQ(r.U32(), DEBUG_TAG_CODE);
  uint32_t codes = r.U32();
  for (uint32_t k = 0; k < codes; ++k) {
    r.U32();
    Text(r);
    uint32_t n = r.U32();
    // Code bytes are padded to a multiple of 4: a length of 5 takes 8 bytes, and a length of 8
    // stays 8.
    r.Bytes((n + 3) & ~3u);
  }
  ASSERT_EQ(r.U32(), DEBUG_TAG_OBJECTS);
  ASSERT_EQ(r.U32(), 2u);
  struct Expect {
    const char* name;
    uint32_t parent;
    // Indexed by event type. The parent counts two alarms at 2 and one step at 3. The child's row
    // has just its own create handler, so inherited events are not counted.
    uint32_t handlers[11];
  } expect[] = {{"parent", 0xFFFFFFFFu, {0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0}},
                {"child", 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.U32(), i);
    r.U32();  // flags
    r.U32();  // sprite
    r.U32();  // mask
    r.U32();  // depth
    EXPECT_EQ(r.U32(), expect[i].parent);
    EXPECT_EQ(Text(r), expect[i].name);
    for (uint32_t type = 0; type < 11; ++type) {
      uint32_t h = r.U32();
      EXPECT_EQ(h, expect[i].handlers[type]) << expect[i].name << " type " << type;
      uint32_t last = 0;
      for (uint32_t k = 0; k < h; ++k) {
        uint32_t sub = r.U32();
        // The first subtype has no predecessor and may be 0, which would fail a comparison with
        // the initial `last`.
        if (k) {
          EXPECT_GT(sub, last) << "subtype order";
        }
        last = sub;
        r.U32();
        r.U64();
        Text(r);
      }
    }
  }
  ASSERT_EQ(r.U32(), DEBUG_TAG_SCRIPTS);
  EXPECT_EQ(r.U32(), 0u);
  ASSERT_EQ(r.U32(), DEBUG_TAG_NAMES);
  uint32_t functions = r.U32();
  for (uint32_t k = 0; k < functions; ++k) Text(r);
  uint32_t variables = r.U32();
  for (uint32_t k = 0; k < variables; ++k) Text(r);
  uint32_t users = r.U32();
  for (uint32_t k = 0; k < users; ++k) {
    // User function ids start at 100000 and rise by one, without gaps.
    EXPECT_EQ(r.U32(), 100000u + k);
    Text(r);
  }
  r.U64();
  uint32_t strings = r.U32();
  for (uint32_t k = 0; k < strings; ++k) Text(r);
  ASSERT_EQ(r.U32(), DEBUG_TAG_ROOM_CODE);
  EXPECT_EQ(r.U32(), uint32_t(Room_Count()));
  ASSERT_EQ(Room_Count(), 0);
  ASSERT_EQ(r.U32(), DEBUG_TAG_TIMELINES);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.Remaining(), 0u) << "every byte accounted for";
}

// CCOD: a room with creation code gives a code reference, one without it
// the bare 0xFFFFFFFF; each is followed by its placed instances that have code.
TEST_F(GameStructureTest, RoomCodesWithAndWithoutCreationCode) {
  ASSERT_TRUE(Load(MakeFile(
      [&](CWriter& w) {
        std::vector<SObjectEntry> o(1);
        o[0].name = "thing";
        WriteOBJT(w, o, 14);
        std::vector<AssetWriter::SRoomEntry> r(2);
        r[0].name = "coded";
        r[0].creationCode = 2;
        AssetWriter::SRoomInstanceRecord withCode, without;
        withCode.code = 3;
        withCode.id = 100001;
        without.id = 100002;
        r[0].instances = {withCode, without};
        r[1].name = "plain";
        // The first room already holds its own copy of this record, so reusing it here does not
        // change that room.
        withCode.code = 4;
        withCode.id = 100003;
        r[1].instances = {withCode};
        WriteROOM(w, r);
      },
      14, {0, 1})));
  DebugReader r = Write();
  const uint8_t tag[4] = {0x44, 0x4F, 0x43, 0x43};  // 'CCOD' as written
  const uint8_t* at = std::search(buffer_->data, buffer_->data + length_, tag, tag + 4);
  ASSERT_NE(at, buffer_->data + length_);
  // Reading resumes just past the 4-byte tag, at the room count.
  r.pos = uint32_t(at - buffer_->data) + 4;
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(Text(r), "coded");
  EXPECT_EQ(r.U32(), 2u) << "the creation code's index";
  r.U64();
  ASSERT_EQ(r.U32(), 1u) << "the instance without code is left out";
  EXPECT_NE(r.U32(), 0xFFFFFFFFu);
  r.U64();
  EXPECT_EQ(Text(r), "<null>") << "no debug-information file";
  EXPECT_EQ(r.U32(), 0u) << "object index";
  EXPECT_EQ(Text(r), "plain");
  // Unlike a real code reference, this word has no 64-bit field after it. Reading one here would
  // swallow the instance count and shift the rest.
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "no creation code: the bare word";
  ASSERT_EQ(r.U32(), 1u) << "its placed instances follow at once";
  r.U32();
  r.U64();
  EXPECT_EQ(Text(r), "<null>");
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), DEBUG_TAG_TIMELINES);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.Remaining(), 0u);
}

}  // namespace
