/*
 * Checks the object table: loading a chunk, finding objects by index and name, adding and deleting
 * at run time, and linking parents. Each test appends text and entries to a small byte image,
 * where every Put function returns the offset it wrote at. A chunk payload is then a count
 * followed by such offsets. The table is initialised before the first load or add and freed after
 * each test.
 */
#include "Files/Object/Object_Main.h"

#include <cstring>
#include <vector>

#include "Files/Object/Object_Class.h"
#include "support/LeakCheck.h"

namespace {

class ObjectTableTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Object_FreeAll();
    LeakCheckedTest::TearDown();
  }
  // A tiny asset image: 16 zero bytes, then what the test appends.
  std::vector<uint8_t> image = std::vector<uint8_t>(16, 0);
  uint32_t Put(uint32_t w) {
    uint32_t at = static_cast<uint32_t>(image.size());
    // Low byte first, so the image is little-endian whatever the host.
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return at;
  }
  uint32_t PutText(const char* s) {
    uint32_t at = static_cast<uint32_t>(image.size());
    image.insert(image.end(), s, s + strlen(s) + 1);
    return at;
  }
  // Without the event table the entry stops after the mask, and the caller can append other data
  // in its place.
  uint32_t PutEntry(uint32_t name, int32_t sprite, int32_t parent, bool eventTable = true) {
    uint32_t at = Put(name);
    Put(static_cast<uint32_t>(sprite));
    Put(1);  // visible
    Put(0);  // solid
    Put(7);  // depth
    Put(0);  // persistent
    Put(static_cast<uint32_t>(parent));
    Put(0xFFFFFFFFu);  // mask
    if (eventTable) Put(0);  // no event types
    return at;
  }
};

TEST_F(ObjectTableTest, ChunkWithEmptySlotAndRunTimeAdd) {
  uint32_t n0 = PutText("obj_player"), n2 = PutText("obj_enemy");
  uint32_t e0 = PutEntry(n0, 3, -1), e2 = PutEntry(n2, -1, 0);
  // Offset 0 marks an empty slot: index 1 stays unused and the enemy keeps index 2. The image's 16
  // leading zero bytes make sure no real entry sits at offset 0.
  std::vector<uint32_t> words = {3, e0, 0, e2};
  std::vector<uint8_t> payload(words.size() * 4);
  memcpy(payload.data(), words.data(), payload.size());
  Object_InitTable();
  ASSERT_TRUE(Object_LoadChunk(payload.data(), payload.size(), image.data(), image.size(), 5));
  EXPECT_TRUE(Object_Exists(0));
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_TRUE(Object_Exists(2));
  EXPECT_STREQ(Object_GetName(2), "obj_enemy");
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_EQ(Object_Get(0)->spriteIndex, 3);
  EXPECT_EQ(Object_Get(2)->spriteIndex, -1);
  EXPECT_EQ(Object_Get(0)->depth, 7);
  EXPECT_EQ(Object_Get(0)->parent, nullptr);
  EXPECT_EQ(Object_Get(2)->parent, Object_Get(0));
  EXPECT_TRUE(Object_Get(2)->HasAncestor(0));
  EXPECT_EQ(Object_FindByName("obj_enemy"), 2);
  EXPECT_EQ(Object_FindByName("OBJ_ENEMY"), -1);
  EXPECT_EQ(Object_Add(), 3);
  EXPECT_STREQ(Object_GetName(3), "__newobject3");
  EXPECT_TRUE(Object_Prepare());
  EXPECT_TRUE(Object_Delete(0));
  // Deleting a parent must also clear the pointer its children hold, or object 2 would point at
  // freed memory.
  EXPECT_EQ(Object_Get(2)->parent, nullptr);
}

TEST_F(ObjectTableTest, ParentOutsideRangeAndTruncatedChunks) {
  Object_InitTable();
  int32_t a = Object_Add(), b = Object_Add();
  // An index past the table must link to null, just like -1, and not be looked up.
  Object_Get(b)->parentIndex = 100000;
  Object_Get(a)->parentIndex = -1;
  Object_LinkParents();
  EXPECT_EQ(Object_Get(a)->parent, nullptr);
  EXPECT_EQ(Object_Get(b)->parent, nullptr);

  // A count larger than the offsets present, and an entry running off the image.
  uint32_t big[2] = {1000, 20};
  EXPECT_FALSE(Object_LoadChunk(reinterpret_cast<uint8_t*>(big), sizeof big, image.data(), image.size(), 5));
  // The image is 16 bytes long at this point, so an entry at offset 8 has room for two of its
  // eight fixed words.
  uint32_t cut[2] = {1, 8};
  EXPECT_FALSE(Object_LoadChunk(reinterpret_cast<uint8_t*>(cut), sizeof cut, image.data(), image.size(), 5));
  // Physics points beyond the image.
  uint32_t e = PutEntry(0, -1, -1, false);
  for (int i = 0; i < 8; ++i) Put(0);
  Put(1000);  // point count
  uint32_t ph[2] = {1, e};
  EXPECT_FALSE(Object_LoadChunk(reinterpret_cast<uint8_t*>(ph), sizeof ph, image.data(), image.size(), 6));
}

}  // namespace
