// The game's embedded asset file: its chunks, sounds, sprites and background
// as the engine's loaders read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Game/Game_Content.h"

namespace {

// Assembles the value byte by byte, lowest first, so it works at any alignment and on any host
// byte order. The other readers rely on this, since offsets in the image need not be aligned.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
// Copies the bits through memcpy because reading an integer through a float pointer would break
// the aliasing rules.
float F32(const uint8_t* p) {
  uint32_t b = U32(p);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// A view into the image that owns nothing but its tag. The length leaves out the 8 bytes of tag
// and length that precede the payload.
struct SChunk {
  std::string tag;
  const uint8_t* payload;
  uint32_t length;
};

// Rebuilds the chunk list before each test. A failed ASSERT in SetUp keeps the test body from
// running, so tests may take the outer header as checked.
class GameContent : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = Game_ContentImage();
    size_ = Game_ContentSize();
    ASSERT_GE(size_, 8u);
    ASSERT_EQ(std::memcmp(base_, "FORM", 4), 0);
    // The stored length does not count the 8-byte outer header, hence the added 8.
    ASSERT_EQ(U32(base_ + 4) + 8, size_);
    // Each step skips a header and its payload: the first chunk sits at 8 with length 136, so the
    // next starts at 8 + 8 + 136 = 152. An empty chunk still advances by 8, so the walk moves on.
    for (uint32_t at = 8; at + 8 <= size_;) {
      SChunk c{std::string(reinterpret_cast<const char*>(base_ + at), 4), base_ + at + 8, U32(base_ + at + 4)};
      chunks_.push_back(c);
      at += 8 + c.length;
    }
  }
  // Returns the first chunk with this tag. A missing tag records a non-fatal failure and yields an
  // empty chunk with a null payload, static so that the reference stays valid.
  const SChunk& Chunk(const char* tag) {
    for (const SChunk& c : chunks_)
      if (c.tag == tag) return c;
    static SChunk none{"", nullptr, 0};
    ADD_FAILURE() << "no chunk " << tag;
    return none;
  }
  // Offsets count from the start of the image, not from a chunk.
  const char* Text(uint32_t offset) { return reinterpret_cast<const char*>(base_ + offset); }
  // A list payload is a 4-byte count followed by 4-byte image offsets, so entry 23 is found
  // through the word at payload + 96. The index is not checked here; tests assert the count first.
  const uint8_t* Entry(const char* tag, uint32_t i) { return base_ + U32(Chunk(tag).payload + 4 + 4 * i); }

  const uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  std::vector<SChunk> chunks_;
};

TEST_F(GameContent, ChunksComeInOrderWithTheirSizes) {
  struct {
    const char* tag;
    uint32_t length;  // 0xFFFFFFFF: the picture data decides
  } expected[] = {{"GEN8", 136}, {"OPTN", 64},   {"EXTN", 4},    {"SOND", 204},   {"AGRP", 4},
                  {"SPRT", 46528}, {"BGND", 28}, {"PATH", 4},    {"SCPT", 76},    {"SHDR", 4},
                  {"FONT", 516},  {"TMLN", 4},   {"OBJT", 0xFFFFFFFF}, {"ROOM", 0xFFFFFFFF}, {"DAFL", 0},
                  {"TPAG", 680},  {"CODE", 0},   {"VARI", 0},    {"FUNC", 0},     {"STRG", 0xFFFFFFFF},
                  {"TXTR", 0xFFFFFFFF}, {"AUDO", 591494}};
  // Must be fatal, as the loop indexes both arrays up to 22.
  ASSERT_EQ(chunks_.size(), 22u);
  for (size_t i = 0; i < 22; ++i) {
    EXPECT_EQ(chunks_[i].tag, expected[i].tag);
    // For the marked chunks only the tag and its position are checked.
    if (expected[i].length != 0xFFFFFFFF) {
      EXPECT_EQ(chunks_[i].length, expected[i].length) << expected[i].tag;
    }
  }
  // A zero count does not mean a minimal payload: FONT still has 516 bytes.
  for (const char* tag : {"EXTN", "AGRP", "PATH", "SHDR", "TMLN", "FONT"}) EXPECT_EQ(U32(Chunk(tag).payload), 0u);
  const uint8_t* h = Chunk("GEN8").payload;
  EXPECT_EQ(h[1], 14);
  EXPECT_STREQ(Text(U32(h + 4)), "Tolva");
  EXPECT_STREQ(Text(U32(h + 40)), "Tolva");
  EXPECT_STREQ(Text(U32(h + 100)), "TOLVA");
  EXPECT_EQ(U32(h + 60), 1024u);
  EXPECT_EQ(U32(h + 64), 768u);
  EXPECT_EQ(U32(h + 128), 1u);  // room order: one room
  EXPECT_EQ(U32(h + 132), 0u);
  const uint8_t* o = Chunk("OPTN").payload;
  EXPECT_LT(I32(o), 0);
  EXPECT_EQ(U32(o + 8) & 0x4, 0x4u);
}

TEST_F(GameContent, SoundsAreMonoSixteenBitWavesOfTheirLengths) {
  struct {
    const char* name;
    float volume;
    double seconds;
  } sounds[5] = {{"largeexplosion_sound", 1.0f, 1.766},
                 {"enemyHumm", 1.0f, 2.259},
                 {"blip", 1.0f, 0.142},
                 {"bounce", 0.39f, 0.115},
                 {"tolvaplode", 1.0f, 2.421}};
  ASSERT_EQ(U32(Chunk("SOND").payload), 5u);
  ASSERT_EQ(U32(Chunk("AUDO").payload), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    const uint8_t* e = Entry("SOND", i);
    EXPECT_STREQ(Text(U32(e)), sounds[i].name);
    EXPECT_EQ(I32(e + 4), 101);
    EXPECT_STREQ(Text(U32(e + 8)), ".wav");
    EXPECT_EQ(std::string(Text(U32(e + 12))), std::string(sounds[i].name) + ".wav");
    EXPECT_FLOAT_EQ(F32(e + 20), sounds[i].volume);
    EXPECT_EQ(I32(e + 28), 0);
    EXPECT_EQ(I32(e + 32), int32_t(i));
    // Four bytes stand before the RIFF header in each AUDO entry.
    const uint8_t* wav = Entry("AUDO", i) + 4;
    ASSERT_EQ(std::memcmp(wav, "RIFF", 4), 0);
    EXPECT_EQ(I16(wav + 20), 1);  // PCM
    EXPECT_EQ(I16(wav + 22), 1);  // mono
    EXPECT_EQ(U32(wav + 24), 44100u);
    EXPECT_EQ(I16(wav + 34), 16);
    // Two bytes per mono sample: 12524 data bytes are 6262 samples, or 0.142 s. The tolerance
    // covers the table's rounding to milliseconds.
    double seconds = double(U32(wav + 40)) / 2 / 44100;
    EXPECT_NEAR(seconds, sounds[i].seconds, 0.0005) << sounds[i].name;
  }
}

TEST_F(GameContent, SpritesAndBackgroundMatchTheGamesTable) {
  // The numbered sprites are sorted as text, so index 9 is sprite17 and not sprite9.
  const char* names[25] = {"sprite0",  "sprite1",  "sprite10", "sprite11", "sprite12", "sprite13", "sprite14",
                           "sprite15", "sprite16", "sprite17", "sprite18", "sprite19", "sprite2",  "sprite20",
                           "sprite3",  "sprite4",  "sprite5",  "sprite6",  "sprite7",  "sprite8",  "sprite9",
                           "retry",    "next",     "title",    "start"};
  ASSERT_EQ(U32(Chunk("SPRT").payload), 25u);
  for (uint32_t i = 0; i < 25; ++i) {
    const uint8_t* e = Entry("SPRT", i);
    EXPECT_STREQ(Text(U32(e)), names[i]);
    EXPECT_EQ(I32(e + 56), 1);                         // one frame
    EXPECT_EQ(I32(e + 64), 1);                         // one mask
    EXPECT_EQ(U32(e + 28) | U32(e + 32) | U32(e + 36), 0u);  // not transparent, smoothed or preloaded
    // The last four sprites have their own sizes; title and retry are checked below.
    if (i < 21) {
      EXPECT_EQ(I32(e + 4), 64);
      EXPECT_EQ(I32(e + 8), 64);
      EXPECT_EQ(I32(e + 48), 32);
      EXPECT_EQ(I32(e + 52), 32);
      EXPECT_EQ(I32(e + 16), 63);
      EXPECT_EQ(I32(e + 40), i == 9 ? 1 : 0);  // sprite17 uses mode 1
    }
  }
  const uint8_t* title = Entry("SPRT", 23);
  EXPECT_EQ(I32(title + 4), 450);
  EXPECT_EQ(I32(title + 8), 500);
  EXPECT_EQ(I32(title + 12), 15);
  EXPECT_EQ(I32(title + 16), 431);
  EXPECT_EQ(I32(title + 20), 475);
  EXPECT_EQ(I32(title + 24), 4);
  // The page rectangle must agree with the inclusive bounds above: 431 - 15 + 1 = 417 wide and 475
  // - 4 + 1 = 472 high.
  const uint8_t* page = base_ + U32(title + 60);
  EXPECT_EQ(I16(page + 8), 15);
  EXPECT_EQ(I16(page + 10), 4);
  EXPECT_EQ(I16(page + 12), 417);
  EXPECT_EQ(I16(page + 14), 472);
  const uint8_t* retry = Entry("SPRT", 21);
  EXPECT_EQ(I32(retry + 4), 186);
  EXPECT_EQ(I32(retry + 48), 93);
  EXPECT_EQ(I32(retry + 52), 38);

  ASSERT_EQ(U32(Chunk("BGND").payload), 1u);
  const uint8_t* bg = Entry("BGND", 0);
  EXPECT_STREQ(Text(U32(bg)), "background0");
  const uint8_t* bgPage = base_ + U32(bg + 16);
  EXPECT_EQ(I16(bgPage + 16), 1024);
  EXPECT_EQ(I16(bgPage + 18), 768);
  // One page item for each of the 25 single-frame sprites, plus one for the background.
  EXPECT_EQ(U32(Chunk("TPAG").payload), 26u);
  const uint8_t* txtr = Chunk("TXTR").payload;
  ASSERT_EQ(U32(txtr), 1u);
  // Two hops: the list gives the texture entry's offset, and that entry's second word gives the
  // offset of the PNG data.
  const uint8_t* png = base_ + U32(base_ + U32(txtr + 4) + 4);
  EXPECT_EQ(std::memcmp(png + 1, "PNG", 3), 0);
  // U32 reads little-endian, so the PNG bytes 00 00 04 00 come out as 0x00040000 rather than
  // 0x400.
  EXPECT_EQ(U32(png + 16), 0x00040000u);  // width 1024, big-endian
  EXPECT_EQ(U32(png + 20), 0x00080000u);  // height 2048
}

TEST_F(GameContent, ScriptsNameTheirCodeIndices) {
  const char* names[6] = {"PlayerInput", "bounceAtWalls", "releaseAllMarbles", "spawnrandom", "scrollBackground",
                          "bounceOff"};
  // Guards the Entry calls below, which would otherwise read past a shorter offset list.
  ASSERT_EQ(U32(Chunk("SCPT").payload), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(Text(U32(Entry("SCPT", i))), names[i]);
    EXPECT_EQ(I32(Entry("SCPT", i) + 4), int32_t(i));
  }
}

}  // namespace
