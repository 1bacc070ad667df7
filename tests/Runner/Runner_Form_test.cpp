/*
 * Builds small game files in memory with the asset writer, loads them as images and checks what
 * the form loader makes of them. The path through most tests is the same: write chunks, copy the
 * bytes into an image, run the pre-scan, then dispatch the chunks to their loaders. The pre-scan
 * has to come first, since it validates the file, reads the header and patches variable operands,
 * while function operands and texture pages wait for the dispatch. Fake services and loaders
 * record their calls in globals, which the fixture clears before each test. Return values of the
 * fakes are derived from name lengths or call counts, so the expected ids can be worked out by
 * hand.
 */
#include "Runner/Runner_Form.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/LeakCheck.h"

using namespace AssetWriter;

namespace {

// Collects console output across calls; tests search it for messages and clear it when they need
// to see only the next step.
std::string g_log;
void Capture(const char* text) { g_log += text; }

int g_lclCalls = 0;
std::vector<std::string> g_lookups;
// The id depends only on the name's length, so "score" gives 100005 and "hp" gives 100002. Two
// names of equal length share an id, which is why g_lookups also records the names in call order.
// Only "missing" yields -1, the failure value.
int32_t FakeVariableLookup(const char* name) {
  g_lookups.push_back(name);
  if (std::strcmp(name, "missing") == 0) return -1;
  return 100000 + int32_t(std::strlen(name));
}
// Reports failure both ways, by returning false and by storing -1. Any other name gets 7 plus its
// length, so "show" becomes 11.
bool FakeFunctionFind(const char* name, int32_t* id) {
  if (std::strcmp(name, "nosuch") == 0) {
    *id = -1;
    return false;
  }
  *id = 7 + int32_t(std::strlen(name));
  return true;
}
// Arguments of one texture creation. The image pointer is kept as passed and not copied, so it may
// only be read while the loaded image is alive.
struct SMade {
  const uint8_t* image;
  uint32_t length;
  bool flag;
};
std::vector<SMade> g_pages;
int32_t FakeTexture(const uint8_t* image, uint32_t length, int32_t, bool flag) {
  g_pages.push_back({image, length, flag});
  // The record is pushed first, so the count starts at 1: the first page returns 0x12340005 and
  // the second 0x12340006. The high half is there to show that only the low 16 bits end up in the
  // page entries.
  return 0x12340000 + int32_t(g_pages.size()) + 4;  // the low 16 bits are the id
}

std::vector<std::string> g_loaded;
bool LoadSPRT(const uint8_t*, uint32_t, uint8_t*) { return g_loaded.push_back("SPRT"), true; }
bool LoadROOM(const uint8_t*, uint32_t n, uint8_t*) { return g_loaded.push_back("ROOM:" + std::to_string(n)), true; }
bool LoadAudio(const uint8_t*, uint32_t, uint8_t*) { return g_loaded.push_back("audio"), true; }
bool LoadLegacy(const uint8_t*, uint32_t, uint8_t*) { return g_loaded.push_back("legacy"), true; }
bool LoadGroup(const uint8_t*, uint32_t, uint8_t*) { return g_loaded.push_back("group"), true; }
void ResetSprites() { g_loaded.push_back("reset:sprite"); }
void ResetSound() { g_loaded.push_back("reset:sound"); }

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  // Little-endian read: the bytes 04 03 02 01 give 0x01020304. Each byte is widened before the
  // shift, because a byte of 0x80 or more shifted by 24 as a signed int would run into the sign
  // bit. The caller must make sure that four bytes exist at the offset.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Overwrites four bytes in place, low byte first, and never grows the vector, so at + 4 must not
  // exceed its size.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Offset of a chunk's tag, or 0.
size_t FindChunk(const std::vector<uint8_t>& b, const char* tag) {
  // Starts at 8, behind the FORM tag and the container length, and steps over each chunk's 8-byte
  // header plus its payload. A chunk of 36 bytes at offset 8 therefore leads to the next at 52. No
  // chunk can start at 0, which leaves that value free to mean "not found".
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + U32At(b, at + 4))
    if (std::memcmp(&b[at], tag, 4) == 0) return at;
  return 0;
}

// An instruction: opcode word and operand word.
void Instruction(std::vector<uint8_t>& code, uint32_t op, uint32_t operand) {
  // Each call appends exactly eight bytes, so instruction i starts at 8 * i and its operand lies
  // at 8 * i + 4. The offsets expected in the fix-up tests rest on this.
  for (uint32_t w : {op, operand})
    for (int i = 0; i < 4; ++i) code.push_back(uint8_t(w >> (8 * i)));
}

// Gives each test empty loader tables, fake services and one owned image. The form state is global
// to the process, so it is reset both before and after a test.
class RunnerFormTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    Form_Free();
    Chunk_ClearLoaders();
    // Zero-initialised, so services that are not assigned below stay empty.
    SFormServices s = {};
    s.InitLCLFunctions = [] { ++g_lclCalls; };
    s.VariableLookup = FakeVariableLookup;
    s.FunctionFind = FakeFunctionFind;
    s.TextureCreateFromPage = FakeTexture;
    Form_SetServices(s);
    g_log.clear();
    g_lclCalls = 0;
    g_lookups.clear();
    g_pages.clear();
    g_loaded.clear();
    Console_SetCapture(Capture);
  }
  void TearDown() override {
    // The form state is freed before the image because it holds pointers into it, such as the room
    // order and the page table. The base class comes last, once everything the test held has been
    // given back.
    Console_SetCapture(nullptr);
    Form_Free();
    Form_FreeImage(image_);
    Form_SetServices(SFormServices{});
    Chunk_ClearLoaders();
    LeakCheckedTest::TearDown();
  }
  // Loads bytes into an image; the test owns it until TearDown.
  uint8_t* Load(const std::vector<uint8_t>& bytes) {
    // A test may load several files in turn; the previous image is released here, so pointers
    // taken from it are no longer valid afterwards.
    Form_FreeImage(image_);
    image_ = Form_ImageFromMemory(bytes.data(), bytes.size(), &length_);
    return image_;
  }
  bool PreScan() { return Chunk_PreScan(image_, length_); }
  bool Dispatch() { return Chunk_Dispatch(image_, length_); }
  // Takes a file offset, which works because the image has the same layout as the file.
  uint32_t ImageU32(uint32_t at) const { return Form_ReadU32(image_ + at); }

  uint8_t* image_ = nullptr;
  uint32_t length_ = 0;
};

// Finish also writes the string pool that the header's names refer to, so the result is a complete
// file that passes the pre-scan.
std::vector<uint8_t> HeaderOnly(const SGen8& h) {
  CWriter w;
  WriteGEN8(w, h);
  return w.Finish();
}

TEST_F(RunnerFormTest, HeaderValuesRoundTrip) {
  SGen8 h;
  h.flags = 0;  // a debug build
  h.configName = "Release";
  h.gameName = "Tolva";
  h.displayName = "Tolva Deluxe";
  h.gameId = 4242;
  h.lastInstanceId = 100123;
  h.lastTileId = 10000007;
  h.kept[0] = 1, h.kept[3] = 9;
  // The 0x1000 bit is what the steamEnabled check below depends on.
  h.windowWidth = 800, h.windowHeight = 600, h.windowFlags = 0x1000 | 0x20;
  h.features = 0x4;
  h.steamAppId = 480;
  h.roomOrder = {3, 1, 2};
  Load(HeaderOnly(h));
  ASSERT_TRUE(PreScan());
  const SFormState& s = Form_State();
  EXPECT_EQ(s.version, 14u);
  EXPECT_EQ(s.headerFlags & 1, 0);
  EXPECT_STREQ(s.configName, "Release");
  EXPECT_STREQ(s.gameName, "Tolva");
  EXPECT_STREQ(s.displayName, "Tolva Deluxe");
  // The test sets no file name, so "game" is the default that goes with the header.
  EXPECT_STREQ(s.fileName, "game");
  EXPECT_EQ(s.gameId, 4242u);
  EXPECT_EQ(s.windowWidth, 800u);
  EXPECT_EQ(s.windowHeight, 600u);
  EXPECT_TRUE(s.steamEnabled);
  EXPECT_EQ(s.features, 0x4u);
  EXPECT_EQ(s.steamAppId, 480);
  EXPECT_EQ(s.generation, 800);
  EXPECT_EQ(g_lclCalls, 1);
  EXPECT_NE(g_log.find("Get Header Information\nInitLCLFunctions\n"), std::string::npos);

  ASSERT_TRUE(LoadGameData());
  // The last ids, the kept words and the room order are checked only after the full load, not
  // after the pre-scan like the fields above.
  EXPECT_EQ(s.lastInstanceId, 100123u);
  EXPECT_EQ(s.lastTileId, 10000007u);
  EXPECT_EQ(s.kept[0], 1u);
  EXPECT_EQ(s.kept[3], 9u);
  ASSERT_EQ(s.roomOrderCount, 3u);
  // The room order is read as raw 32-bit words inside the image, so entry i is at byte 4 * i:
  // offset 8 holds the third room, 2.
  EXPECT_EQ(Form_ReadU32(s.roomOrder), 3u);
  EXPECT_EQ(Form_ReadU32(s.roomOrder + 8), 2u);
  EXPECT_NE(g_log.find("LoadGameData()\ninitialise everything!\nProcess Chunk: GEN8"), std::string::npos);
}

// The room order's count word moves with the format version; older headers
// lack the later fields, which then take their defaults.
TEST_F(RunnerFormTest, RoomOrderWordFollowsVersion) {
  struct Case {
    uint8_t version;
    uint32_t word;
  } cases[] = {{7, 9}, {8, 25}, {9, 25}, {10, 26}, {11, 28}, {12, 30}, {13, 31}, {14, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    SGen8 h;
    h.version = c.version;
    h.features = 0x4;
    h.windowWidth = 320;
    h.roomOrder = {5, 4};
    std::vector<uint8_t> bytes = HeaderOnly(h);
    // Skips the chunk's tag and length. For version 14 the count is word 32, that is byte 128 of
    // the payload, and the two rooms follow it.
    size_t payload = FindChunk(bytes, "GEN8") + 8;
    EXPECT_EQ(U32At(bytes, payload + 4 * c.word), 2u);
    Load(bytes);
    ASSERT_TRUE(PreScan());
    ASSERT_TRUE(Dispatch());
    const SFormState& s = Form_State();
    ASSERT_EQ(s.roomOrderCount, 2u);
    EXPECT_EQ(Form_ReadU32(s.roomOrder), 5u);
    EXPECT_EQ(Form_ReadU32(s.roomOrder + 4), 4u);
    // Fields appear step by step: the game name and window size from version 8, the display name
    // from 10 and the features from 12. Missing features read as all bits set, whereas a missing
    // name is null and a missing width is 0.
    EXPECT_EQ(s.features, c.version > 11 ? 0x4u : ~uint64_t(0));
    EXPECT_EQ(s.displayName != nullptr, c.version > 9);
    EXPECT_EQ(s.windowWidth, c.version > 7 ? 320u : 0u);
    EXPECT_EQ(s.gameName != nullptr, c.version > 7);
  }
}

TEST_F(RunnerFormTest, StringsAndCodeTables) {
  CWriter w;
  WriteGEN8(w, SGen8());
  std::vector<uint8_t> a, b;
  Instruction(a, 0x11, 0x22);
  WriteCODE(w, {{"lcl_Script_a", a}, {"lcl_Script_empty", {}}});
  // Strings added straight to the pool, one empty and one with a multi-byte character, to show
  // that zero length and non-ASCII bytes both pass validation.
  w.String("");
  w.String("héllo");
  Load(w.Finish());
  ASSERT_TRUE(PreScan());
  const SFormState& s = Form_State();
  EXPECT_TRUE(s.hasBytecode);
  ASSERT_EQ(s.codeCount, 2u);
  const char* name;
  const uint8_t* code;
  uint32_t n;
  ASSERT_TRUE(Form_CodeEntry(0, &name, &code, &n));
  EXPECT_STREQ(name, "lcl_Script_a");
  // One instruction is an opcode word and an operand word, hence 8 bytes. The entry without code
  // is still listed, with length 0; only an index at or beyond the count is refused.
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(Form_ReadU32(code + 4), 0x22u);
  ASSERT_TRUE(Form_CodeEntry(1, &name, &code, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(Form_CodeEntry(2, &name, &code, &n));
  // The header's strings come first in the pool; find the two added ones.
  bool empty = false, accented = false;
  for (uint32_t i = 0; i < s.stringCount; ++i) {
    const char* t = Form_StringByIndex(i);
    ASSERT_NE(t, nullptr);
    empty |= std::strcmp(t, "") == 0;
    accented |= std::strcmp(t, "héllo") == 0;
  }
  EXPECT_TRUE(empty && accented);
  EXPECT_EQ(Form_StringByIndex(s.stringCount), nullptr);
}

// Code entry 0 holds five instructions, entry 1 two; the chains cross entries
// and run backwards.
struct SChainFile {
  std::vector<uint8_t> bytes;
  uint32_t code0, code1;  // file offsets of the two bytecode blocks
};
SChainFile ChainFile() {
  CWriter w;
  WriteGEN8(w, SGen8());
  std::vector<uint8_t> c0, c1;
  Instruction(c0, 1, 0xA0000000u);  // top bits that must survive the fix-up
  Instruction(c0, 2, 0x40000000u);
  Instruction(c0, 3, 0);            // a FUNC occurrence
  Instruction(c0, 4, 0xE0000000u);
  Instruction(c0, 5, 0);
  Instruction(c1, 6, 0);            // a FUNC occurrence
  Instruction(c1, 7, 0x20000000u);
  std::vector<Label> starts = WriteCODE(w, {{"a", c0}, {"b", c1}});
  // Each occurrence is a block and the byte offset of an instruction in it, not of the operand.
  // The third use of "score", at 24, is the fourth instruction of the first block, so its operand
  // sits at 28.
  WriteVARI(w, {{"score", {{starts[0], 0}, {starts[1], 8}, {starts[0], 24}}},
                {"lives", {{starts[0], 8}}},
                {"unused", {}}});
  WriteFUNC(w, {{"show", {{starts[1], 0}, {starts[0], 16}}}});
  SChainFile f;
  f.bytes = w.Finish();
  // A label has a file offset only after Finish has laid the file out, so these two lines must
  // follow it.
  f.code0 = w.OffsetOf(starts[0]);
  f.code1 = w.OffsetOf(starts[1]);
  return f;
}

TEST_F(RunnerFormTest, FixupChainsPatchEveryOccurrence) {
  SChainFile f = ChainFile();
  Load(f.bytes);
  ASSERT_TRUE(PreScan());
  // "score" and "lives" both have five letters and so get the same fake id; the preserved top bits
  // and the lookup list tell them apart.
  const uint32_t score = 100005, lives = 100005, show = 11;
  // VARI: low 29 bits take the id, the top three stay.
  EXPECT_EQ(ImageU32(f.code0 + 4), 0xA0000000u | score);
  EXPECT_EQ(ImageU32(f.code1 + 12), 0x20000000u | score);
  EXPECT_EQ(ImageU32(f.code0 + 28), 0xE0000000u | score);
  EXPECT_EQ(ImageU32(f.code0 + 12), 0x40000000u | lives);
  EXPECT_EQ(ImageU32(f.code0 + 36), 0u);  // not an occurrence
  // One lookup per name and not per occurrence: "score" has three uses but appears once. "unused"
  // has none and is not looked up at all.
  EXPECT_EQ(g_lookups, (std::vector<std::string>{"score", "lives"}));
  // FUNC waits for the dispatch, then takes the whole word.
  EXPECT_NE(ImageU32(f.code1 + 4), show);
  ASSERT_TRUE(LoadGameData());
  EXPECT_EQ(ImageU32(f.code1 + 4), show);
  EXPECT_EQ(ImageU32(f.code0 + 20), show);
  // A second dispatch of the same image leaves the patched operands alone.
  ASSERT_TRUE(LoadGameData());
  EXPECT_EQ(ImageU32(f.code1 + 4), show);
  EXPECT_EQ(ImageU32(f.code0 + 20), show);
  // Three records of three words each: name, occurrence count and first occurrence.
  EXPECT_EQ(Form_State().variWords, 9u);
}

TEST_F(RunnerFormTest, UnknownFixupNameEndsTheProcess) {
  CWriter w;
  WriteGEN8(w, SGen8());
  std::vector<uint8_t> c;
  Instruction(c, 1, 0);
  std::vector<Label> starts = WriteCODE(w, {{"a", c}});
  WriteVARI(w, {{"missing", {{starts[0], 0}}}});
  Load(w.Finish());
  // The exit happens in a child process, so the test itself carries on. Variables are resolved in
  // the pre-scan and functions in the dispatch, which is why the second file must pass its
  // pre-scan first.
  EXPECT_EXIT(PreScan(), ::testing::ExitedWithCode(1), "");

  CWriter v;
  WriteGEN8(v, SGen8());
  starts = WriteCODE(v, {{"a", c}});
  WriteFUNC(v, {{"nosuch", {{starts[0], 0}}}});
  Load(v.Finish());
  ASSERT_TRUE(PreScan());
  EXPECT_EXIT(Dispatch(), ::testing::ExitedWithCode(1), "");
}

TEST_F(RunnerFormTest, ZeroLengthChunksAreSkipped) {
  CWriter w;
  WriteGEN8(w, SGen8());
  // Empty chunks are still logged by the dispatch with length 0, but neither the pre-scan's code
  // and variable loading nor an installed loader runs for them.
  for (const char* tag : {"CODE", "VARI", "FUNC", "DAFL", "SPRT"}) w.EmptyChunk(tag);
  Chunk_SetLoader("SPRT", LoadSPRT);
  Load(w.Finish());
  ASSERT_TRUE(PreScan());
  EXPECT_FALSE(Form_State().hasBytecode);
  EXPECT_EQ(g_log.find("Code_Load()"), std::string::npos);
  EXPECT_EQ(g_log.find("VARI_Load()"), std::string::npos);
  ASSERT_TRUE(Dispatch());
  EXPECT_NE(g_log.find("Process Chunk: CODE   0\n"), std::string::npos);
  EXPECT_NE(g_log.find("Process Chunk: SPRT   0\n"), std::string::npos);
  EXPECT_TRUE(g_loaded.empty());
}

TEST_F(RunnerFormTest, UnknownTagFailsTheLoadButEveryKnownChunkLoads) {
  CWriter w;
  WriteGEN8(w, SGen8());
  w.BeginChunk("SPRT");
  w.EntryTable(0);
  w.EndChunk();
  w.BeginChunk("ZZYX");
  w.U32(1);
  w.EndChunk();
  w.BeginChunk("BGND");  // known, but its loader is not installed
  w.EntryTable(0);
  w.EndChunk();
  w.BeginChunk("ROOM");
  w.EntryTable(0);
  w.EndChunk();
  Chunk_SetLoader("SPRT", LoadSPRT);
  Chunk_SetLoader("ROOM", LoadROOM);
  Chunk_SetReset(eReset_Sprite, ResetSprites);
  Chunk_SetReset(eReset_Sound, ResetSound);
  Load(w.Finish());
  ASSERT_TRUE(PreScan());
  EXPECT_FALSE(LoadGameData());
  // All resets run before the first loader, and sound comes before sprite although it was
  // installed second. An empty entry table is just its count word, hence "ROOM:4".
  EXPECT_EQ(g_loaded, (std::vector<std::string>{"reset:sound", "reset:sprite", "SPRT", "ROOM:4"}));
  EXPECT_NE(g_log.find("unknown Chunk ZZYX:" + std::to_string(int32_t(Form_Tag("ZZYX"))) + "\n"), std::string::npos);
  EXPECT_NE(g_log.find("BGND: no loader yet, chunk skipped\n"), std::string::npos);
  // A loader can be installed neither for an unknown tag nor for CODE, whose table the pre-scan
  // reads itself.
  EXPECT_FALSE(Chunk_SetLoader("ZZYX", LoadSPRT));
  EXPECT_FALSE(Chunk_SetLoader("CODE", LoadSPRT));
}

TEST_F(RunnerFormTest, OlderHeaderChunkSetsGeneration700) {
  std::vector<uint8_t> bytes = HeaderOnly(SGen8());
  // Only the tag changes; the payload stays the same. The pre-scan still reports 800, and the
  // dispatch then lowers it to 700.
  std::memcpy(&bytes[FindChunk(bytes, "GEN8")], "GEN7", 4);
  Load(bytes);
  ASSERT_TRUE(PreScan());
  EXPECT_EQ(Form_State().generation, 800);
  ASSERT_TRUE(Dispatch());
  EXPECT_EQ(Form_State().generation, 700);
}

TEST_F(RunnerFormTest, AudioChunksFollowTheAudioEngineSwitch) {
  CWriter w;
  WriteGEN8(w, SGen8());
  for (const char* tag : {"SOND", "AGRP", "AUDO"}) {
    w.BeginChunk(tag);
    w.EntryTable(0);
    w.EndChunk();
  }
  // The third argument is the loader used while the audio engine is off. AGRP gets none, so it is
  // passed over in the first dispatch and appears only after the switch, between SOND and AUDO as
  // in the file.
  Chunk_SetLoader("SOND", LoadAudio, LoadLegacy);
  Chunk_SetLoader("AUDO", LoadAudio, LoadLegacy);
  Chunk_SetLoader("AGRP", LoadGroup);
  Load(w.Finish());
  ASSERT_TRUE(PreScan());
  ASSERT_TRUE(Dispatch());
  EXPECT_EQ(g_loaded, (std::vector<std::string>{"legacy", "legacy"}));
  g_loaded.clear();
  Form_SetAudioEngine(true);
  ASSERT_TRUE(Dispatch());
  EXPECT_EQ(g_loaded, (std::vector<std::string>{"audio", "group", "audio"}));
}

TEST_F(RunnerFormTest, TexturePagesBecomeTextureIds) {
  CWriter w;
  WriteGEN8(w, SGen8());
  STPageEntry e0, e1, e2;
  // The pages are crossed on purpose: entry 0 uses page 1 and entry 1 uses page 0, so a mix-up of
  // entry and page index would show.
  e0.page = 1, e1.page = 0, e2.page = 5;
  e0.cropWidth = 17;
  WriteTPAG(w, {e0, e1, e2});
  STexturePage p0, p1;
  p0.flags = 1;
  p0.image = {0x89, 'P', 'N', 'G'};
  WriteTXTR(w, {p0, p1});
  std::vector<uint8_t> bytes = w.Finish();
  Load(bytes);
  ASSERT_TRUE(PreScan());
  ASSERT_TRUE(Dispatch());
  ASSERT_EQ(g_pages.size(), 2u);
  ASSERT_NE(g_pages[0].image, nullptr);
  EXPECT_EQ(std::memcmp(g_pages[0].image, "\x89PNG", 4), 0);
  EXPECT_TRUE(g_pages[0].flag);
  EXPECT_EQ(g_pages[1].image, nullptr);
  EXPECT_FALSE(g_pages[1].flag);
  // The length passed with a page is that of the whole TXTR chunk, not of the single image.
  EXPECT_EQ(g_pages[0].length, U32At(bytes, FindChunk(bytes, "TXTR") + 4));
  // Ids 5 and 6 by page; entry 2 names a page that does not exist.
  const uint8_t* tpag = Form_State().tpag;
  // Follows the table: skip the count word, take entry i's file offset, then read the 16-bit page
  // field at byte 20. Entry 2 keeps its page number 5, which only happens to equal the first
  // texture id.
  auto page = [&](int i) { return Form_ReadI16(image_ + Form_ReadU32(tpag + 4 + 4 * i) + 20); };
  EXPECT_EQ(page(0), 6);
  EXPECT_EQ(page(1), 5);
  EXPECT_EQ(page(2), 5);
  EXPECT_EQ(Form_ReadI16(image_ + Form_ReadU32(tpag + 4) + 12), 17);
  EXPECT_NE(g_log.find("what!!!!\n"), std::string::npos);
}

TEST_F(RunnerFormTest, DescriptorGlobalsAndReferences) {
  // A null name ends each list. The resolved ids are written back into these arrays.
  SRefEntry vars[] = {{"score", 0}, {"hp", 0}, {nullptr, 0}};
  SRefEntry funcs[] = {{"show", 0}, {"nosuch", 0}, {nullptr, 0}};
  GameDescriptor d = {};
  d.globalCount = 3;
  d.variableRefs = vars;
  d.functionRefs = funcs;
  Form_Services().descriptor = &d;
  Load(HeaderOnly(SGen8()));
  ASSERT_TRUE(PreScan());
  ASSERT_TRUE(Dispatch());
  ASSERT_NE(Form_State().globals, nullptr);
  EXPECT_EQ(Form_State().globalCount, 3);
  EXPECT_EQ(Form_State().globals[2].kind, 0u);
  EXPECT_EQ(vars[0].id, 100005);
  EXPECT_EQ(vars[1].id, 100002);
  EXPECT_EQ(funcs[0].id, 11);
  // An unresolved name in a descriptor is simply stored as -1, unlike one in a FUNC chunk, which
  // ends the process.
  EXPECT_EQ(funcs[1].id, -1);
}

// Every malformed file is refused before anything in it is read or patched.
TEST_F(RunnerFormTest, DamagedFilesAreRefused) {
  SChainFile good = ChainFile();
  // Offsets are those of the chunk tags, taken once from the undamaged file. Payloads start 8
  // bytes later, so in VARI the first record's name, count and first occurrence are at +8, +12 and
  // +16, and the second record begins at +20.
  size_t code = FindChunk(good.bytes, "CODE"), vari = FindChunk(good.bytes, "VARI"),
         gen = FindChunk(good.bytes, "GEN8"), strg = FindChunk(good.bytes, "STRG");
  struct Case {
    const char* name;
    // Changes one thing and leaves the earlier checks satisfied, so that the intended check is
    // reached. The cut-off header case, for example, also corrects the container length, which
    // excludes the 8-byte FORM header. Sharing an operand points the first occurrence of "lives",
    // at VARI + 28, to the first instruction of "score". Cutting 4 bytes from VARI turns 36 into
    // 32, no multiple of 12.
    std::function<void(std::vector<uint8_t>&)> damage;
    // Part of the expected error text; it proves that the file was refused for this reason and not
    // for another.
    const char* reason;
  } cases[] = {
      {"container longer than the file", [](std::vector<uint8_t>& b) { PutU32(b, 4, U32At(b, 4) + 4); }, "container declares"},
      {"container shorter than the file", [](std::vector<uint8_t>& b) { b.push_back(0); }, "container declares"},
      {"not a FORM", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "FORM"},
      {"too short", [](std::vector<uint8_t>& b) { b.resize(6); }, "FORM"},
      {"chunk past the end", [&](std::vector<uint8_t>& b) { PutU32(b, code + 4, 0x7FFFFFF0u); }, "past the end"},
      {"cut-off chunk header", [](std::vector<uint8_t>& b) { b.insert(b.end(), {'A', 'B', 'C', 'D'}); PutU32(b, 4, uint32_t(b.size() - 8)); }, "cut off"},
      {"count too large", [&](std::vector<uint8_t>& b) { PutU32(b, code + 8, 1000); }, "lists 1000 entries"},
      {"entry outside", [&](std::vector<uint8_t>& b) { PutU32(b, code + 12, uint32_t(b.size())); }, "outside the file"},
      {"bytecode past the end", [&](std::vector<uint8_t>& b) { PutU32(b, U32At(b, code + 12) + 4, 0xFFFFFFF0u); }, "bytecode"},
      {"header version too new", [&](std::vector<uint8_t>& b) { b[gen + 9] = 15; }, "version 15"},
      {"header room order too long", [&](std::vector<uint8_t>& b) { PutU32(b, gen + 8 + 4 * 32, 99); }, "room order"},
      {"string without its NUL", [&](std::vector<uint8_t>& b) { uint32_t s = U32At(b, strg + 12); PutU32(b, s, 2); }, "valid string"},
      {"config name off the end", [&](std::vector<uint8_t>& b) { PutU32(b, gen + 16, uint32_t(b.size() - 2)); }, "configuration name"},
      {"VARI not whole records", [&](std::vector<uint8_t>& b) { PutU32(b, vari + 4, U32At(b, vari + 4) - 4); PutU32(b, vari + 8 + U32At(b, vari + 4), 0x49524156); }, "12-byte"},
      {"chain leaves the bytecode", [&](std::vector<uint8_t>& b) { PutU32(b, vari + 16, 8); }, "not inside any bytecode"},
      {"chain runs past its last link", [&](std::vector<uint8_t>& b) { PutU32(b, vari + 12, 4); }, "occurrence 3"},
      {"chain loops", [&](std::vector<uint8_t>& b) { PutU32(b, vari + 12 + 12, 2); }, "reached twice"},
      {"chains share an operand", [&](std::vector<uint8_t>& b) { PutU32(b, vari + 8 + 12 + 8, good.code0); }, "reached twice"},
      {"occurrence without a name", [&](std::vector<uint8_t>& b) { PutU32(b, vari + 8, 0); }, "no name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case damages a fresh copy, so the changes do not add up.
    std::vector<uint8_t> bytes = good.bytes;
    c.damage(bytes);
    Load(bytes);
    g_log.clear();
    g_lookups.clear();
    EXPECT_FALSE(PreScan());
    EXPECT_NE(std::string(Form_LastError()).find("The game file is damaged"), std::string::npos);
    EXPECT_NE(std::string(Form_LastError()).find(c.reason), std::string::npos) << Form_LastError();
    // No lookup and an unchanged image together show that all chains are checked before the first
    // name is resolved or operand written.
    EXPECT_TRUE(g_lookups.empty());
    EXPECT_EQ(std::memcmp(image_, bytes.data(), bytes.size()), 0) << "patched a refused file";
    // The dispatch refuses it too, rather than reporting an empty game as loaded.
    EXPECT_FALSE(Dispatch());
    EXPECT_FALSE(LoadGameData());
  }
}

TEST_F(RunnerFormTest, ImagesAreWritableRegisteredCopies) {
  std::vector<uint8_t> bytes = HeaderOnly(SGen8());
  uint8_t* image = Load(bytes);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(length_, bytes.size());
  EXPECT_EQ(std::memcmp(image, bytes.data(), bytes.size()), 0);
  // Sixteen zero bytes lie in front of the image, so its start is not the start of the allocation.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(image[-i], 0);
  // A pointer into the image is not the allocator's to free.
  MEM_FREE(image + 8);

  // The process id keeps test processes that run at the same time from using the same file.
  std::string path = ::testing::TempDir() + "form_test_" + std::to_string(getpid()) + ".dat";
  ASSERT_TRUE(SaveFile(path, bytes));
  uint32_t n = 0;
  uint8_t* fromFile = Form_ImageFromFile(path.c_str(), &n);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(n, bytes.size());
  EXPECT_TRUE(Chunk_PreScan(fromFile, n));
  // The pre-scan left the form state pointing into this image, so the state has to go first.
  Form_Free();
  Form_FreeImage(fromFile);
  std::remove(path.c_str());
  EXPECT_EQ(Form_ImageFromFile(path.c_str(), &n), nullptr);
  EXPECT_NE(std::string(Form_LastError()).find("Cannot open the game file"), std::string::npos);
}

TEST_F(RunnerFormTest, DebugInformationChunks) {
  CWriter w;
  w.BeginChunk("DBGI");
  w.U32(0);
  w.U32(0xABCD);
  w.EndChunk();
  w.BeginChunk("INST");
  w.U32(2);
  w.U32(11);
  w.U32(12);
  w.EndChunk();
  w.EmptyChunk("SCPT");
  std::vector<uint8_t> bytes = w.Finish();
  ASSERT_TRUE(DebugInfo_Load(bytes.data(), uint32_t(bytes.size())));
  const SFormState& s = Form_State();
  ASSERT_NE(s.debugLines, nullptr);
  // The first word of DBGI is skipped: the pointer leads to the second one.
  EXPECT_EQ(Form_ReadU32(s.debugLines), 0xABCDu);
  EXPECT_EQ(s.debugInstanceCount, 2u);
  // The instance pointer starts behind the count word, so byte 4 is the second id, 12. The empty
  // SCPT chunk leaves its pointer null.
  EXPECT_EQ(Form_ReadU32(s.debugInstances + 4), 12u);
  EXPECT_EQ(s.debugScripts, nullptr);
  // A damaged debug file is ignored; the game still loads.
  bytes[4] ^= 1;
  EXPECT_TRUE(DebugInfo_Load(bytes.data(), uint32_t(bytes.size())));
  EXPECT_EQ(Form_State().debugLines, nullptr);
}

}  // namespace
