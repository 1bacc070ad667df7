/*
 * Drives the buffer built-ins through their routines and checks what they return, the text they
 * report, the files they leave and the async events they raise. Most tests make a buffer, call
 * routines through Call and compare the raw bytes with All. The async tests queue requests, pump
 * Run_HandleAsync and only then look at files and PerformedEvents. Console, error and async state
 * is global, so the fixture sets it up and clears it around each test. The registration test at
 * the end needs no buffers: it compares the function table with a fixed list.
 */
#include "Files/Function/Function_Buffer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "support/AsyncTest.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"
#include "support/FatalCapture.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Works on a copy and puts an event's pairs in key order, so a comparison does not depend on the
// order the map listed them in. For the buffer events that order is error, id, status, which is
// why index 2 means status further down.
Entries Sorted(Entries e) {
  std::sort(e.begin(), e.end());
  return e;
}

// Captures the console and resets the error and async globals around each test. The base SetUp
// runs first and the base TearDown last, so the folders exist for as long as the test's own state
// does.
class BufferBuiltinTest : public AsyncFixture<GameFoldersTest> {
 protected:
  void SetUp() override {
    AsyncFixture<GameFoldersTest>::SetUp();
    // The old pointer must be kept before it is replaced. console_ is a member, so an
    // OutputConsole still pointing at it after the test would dangle.
    saved_ = OutputConsole;
    OutputConsole = &console_;
    Error_ResetState();
    Error_SetDisplay(false);
  }
  void TearDown() override {
    OutputConsole = saved_;
    // These flags are process-wide; clearing them keeps an error captured in one test from showing
    // up in the next.
    g_ErrorCapture = false;
    g_ErrorPending = false;
    Error_ResetState();
    // Needed because a test may stop with work outstanding: GroupErrorsAreFatal ends without ever
    // running the requests it started.
    BufferAsync_Reset();
    AsyncFixture<GameFoldersTest>::TearDown();
  }

  // Calls the routine itself instead of looking it up by name, so a test can pass the wrong number
  // or type of arguments. The list is taken by value and moved on, which leaves a caller's table
  // row intact.
  static Val Invoke(BuiltinRoutine fn, std::vector<Val> owned) { return CallRoutine(fn, std::move(owned)); }
  Val Call(BuiltinRoutine fn, std::initializer_list<Val> args) { return Invoke(fn, std::vector<Val>(args)); }
  // The console text since the last call.
  std::string Reports() {
    // Reading also clears, so a closing check for an empty string covers the whole stretch since
    // the previous read.
    std::string s = console_.text;
    console_.text.clear();
    return s;
  }
  // A fatal error is captured instead of ending the process; true when one came.
  template <typename Fn>
  bool Fatal(Fn fn) {
    // Group errors would normally end the process, so a test wraps the one call it expects to fail
    // and goes on afterwards.
    return FatalCaptured(fn);
  }
  // The name is relative to the save folder; files of an async save need their group folder in
  // front, as in "default/snap.bin".
  std::string Saved(const std::string& name) { return TempFolder::ReadFile(save_ + "/" + name); }
  // Makes a buffer exactly as long as the bytes, with alignment 1, and returns its slot. It
  // bypasses F_BufferCreate, so nothing here depends on the built-in under test.
  int32_t NewBuffer(const std::vector<uint8_t>& bytes, int32_t kind = eBuffer_Fixed) {
    int32_t slot = Buffer_Create(int32_t(bytes.size()), kind, 1);
    // The bytes go straight into the storage, so the buffer's read and write position is not
    // moved. An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(Buffer_Get(slot)->data, bytes.data(), bytes.size());
    return slot;
  }
  // Returns the full allocated size, not just the part written so far. A missing slot gives an
  // empty vector, the same as a buffer of size 0, so check Buffer_Get where the difference
  // matters.
  static std::vector<uint8_t> All(int32_t slot) {
    IBuffer* b = Buffer_Get(slot);
    return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
  }

  CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

// Slots are handed out lowest first here: 0 is given again after its deletion. The later part
// checks out-of-range deletes, the two kinds' reads past the end and the refusal to delete a
// buffer in use.
TEST_F(BufferBuiltinTest, SlotsAreReusedAndTheTableDoubles) {
  EXPECT_EQ(Call(F_BufferCreate, {8, eBuffer_Grow, 1}).Real(), 0);
  Call(F_BufferDelete, {0});
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Call(F_BufferCreate, {8, eBuffer_Grow, 1}).Real(), 0);
  EXPECT_EQ(Buffer_SlotCapacity(), 32);
  // Slot 0 is already taken, so 31 more buffers fill the 32 slots exactly. The table must not grow
  // yet; the next create gets slot 32 and doubles it to 64.
  for (int i = 1; i < 32; ++i) Buffer_Create(1, eBuffer_Fixed, 1);
  EXPECT_EQ(Buffer_SlotCapacity(), 32);
  EXPECT_EQ(Call(F_BufferCreate, {1, eBuffer_Fixed, 1}).Real(), 32);
  EXPECT_EQ(Buffer_SlotCapacity(), 64);
  // An index past the table is ignored without a report.
  Call(F_BufferDelete, {1000});
  Call(F_BufferDelete, {-1});
  EXPECT_EQ(Reports(), "");
  // Kinds pick the class; alignment 1024 is accepted and stored as 1.
  int32_t fast = int32_t(Call(F_BufferCreate, {4, eBuffer_Fast, 1024}).Real());
  EXPECT_EQ(Buffer_Get(fast)->alignment, 1);
  Call(F_BufferSeek, {fast, 0, 10});
  EXPECT_EQ(Call(F_BufferRead, {fast, eBuffer_U8}).Real(), 0);  // a fast buffer's end gives 0
  int32_t standard = int32_t(Call(F_BufferCreate, {4, eBuffer_Fixed, 1}).Real());
  // Position 10 lies past the 4 bytes. The fixed kind answers the read with -3, where the fast
  // kind above gave 0.
  Call(F_BufferSeek, {standard, 0, 10});
  EXPECT_EQ(Call(F_BufferRead, {standard, eBuffer_U8}).Real(), -3);
  // A buffer in use stays.
  Buffer_Get(standard)->useCount = 1;
  // A nonzero useCount makes the delete report and leave the slot alone; the test sets the count
  // by hand to get there.
  Call(F_BufferDelete, {standard});
  EXPECT_NE(Reports().find("Cannot delete buffer, it's in use"), std::string::npos);
  EXPECT_NE(Buffer_Get(standard), nullptr);
  // Left at 1, the count would go on blocking deletion after the test.
  Buffer_Get(standard)->useCount = 0;
}

// Each row makes one bad call and gives the value returned and a piece of the text reported. The
// failure value is not uniform: the read, save and copy rows give 0, the others -1.
TEST_F(BufferBuiltinTest, ArgumentChecks) {
  int32_t b = NewBuffer({1, 2, 3, 4});
  struct Case {
    const char* name;
    BuiltinRoutine fn;
    std::vector<Val> args;
    double result;
    // Matched as a substring, so a row may leave out the routine's name.
    const char* report;
  } cases[] = {
      {"create count", F_BufferCreate, {1, 1}, -1, "buffer_create: Illegal argument count"},
      {"create type", F_BufferCreate, {"1", 1, 1}, -1, "buffer_create: Illegal argument type"},
      {"create size", F_BufferCreate, {0, 1, 1}, -1, "buffer_create: Illegal size"},
      {"create alignment low", F_BufferCreate, {4, 1, 0}, -1, "buffer_create: Illegal alignment size"},
      {"create alignment high", F_BufferCreate, {4, 1, 1025}, -1, "buffer_create: Illegal alignment size"},
      {"write string as u8", F_BufferWrite, {b, eBuffer_U8, "x"}, -1, "Wrong lcl type for buffer type"},
      {"write real as string", F_BufferWrite, {b, eBuffer_String, 1}, -1, "Wrong lcl type for buffer type"},
      {"write count", F_BufferWrite, {b, eBuffer_U8}, -1, "Illegal argument count"},
      {"read missing buffer", F_BufferRead, {99, eBuffer_U8}, 0, "Illegal Buffer Index"},
      {"seek type", F_BufferSeek, {b, "0", 0}, -1, "Illegal argument type"},
      {"get size missing", F_BufferGetSize, {-1}, -1, "Illegal Buffer Index"},
      {"tell missing", F_BufferTell, {5.9}, -1, "Illegal Buffer Index"},
      {"save name not text", F_BufferSave, {b, 3}, 0, "Illegal argument type"},
      {"load missing file", F_BufferLoad, {"missing.bin"}, -1, "Cannot load buffer file"},
      {"base64 encode missing", F_BufferBase64Encode, {7, 0, -1}, -1, "Illegal Buffer Index"},
      {"sizeof count", F_BufferSizeof, {}, -1, "Illegal argument count"},
      {"copy missing", F_BufferCopy, {b, 0, -1, 50, 0}, 0, "Illegal Source Buffer Index"},
      {"copy same", F_BufferCopy, {b, 0, -1, b, 0}, 0, "Source and Destination buffers can't be the same"},
      {"address count", F_BufferGetAddress, {}, -1, "buffer_get_address: Illegal argument count"},
      {"address type", F_BufferGetAddress, {"b"}, -1, "buffer_get_address: Illegal argument type"},
      {"address index", F_BufferGetAddress, {40}, -1, "buffer_get_address: Illegal Buffer Index"},
      {"save async too few", F_BufferSaveAsync, {b, "x"}, -1, "Illegal argument count"},
      {"save async missing buffer", F_BufferSaveAsync, {60, "x", 0, 4}, -1, "Illegal Buffer Index"},
      {"load async missing buffer", F_BufferLoadAsync, {60, "x", 0, 4}, -1, "Illegal Buffer Index"},
  };
  for (const Case& c : cases) {
    // The row is const and Invoke receives a copy of its arguments. Reports is emptied on each
    // pass, so no row can succeed on the text of the one before.
    EXPECT_EQ(Invoke(c.fn, c.args).Real(), c.result) << c.name;
    EXPECT_NE(Reports().find(c.report), std::string::npos) << c.name;
  }
  // Two of the rows are writes of the wrong type to this buffer, and neither may have changed a
  // byte.
  EXPECT_EQ(All(b), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(g_pHttpHead, nullptr);  // the refused async calls queued nothing
}

TEST_F(BufferBuiltinTest, TypedAccessAndQueries) {
  int32_t b = int32_t(Call(F_BufferCreate, {4, eBuffer_Grow, 1}).Real());
  // Takes 2 bytes, and "hey" with its closing zero takes 4, so the position ends at 6. The 4-byte
  // buffer has grown to 8 by then: the size is the allocation, not the amount written.
  EXPECT_EQ(Call(F_BufferWrite, {b, eBuffer_U16, 0x1234}).Real(), 0);
  EXPECT_EQ(Call(F_BufferWrite, {b, eBuffer_String, "hey"}).Real(), 0);
  EXPECT_EQ(Call(F_BufferTell, {b}).Real(), 6);
  EXPECT_EQ(Call(F_BufferGetSize, {b}).Real(), 8);
  EXPECT_EQ(Call(F_BufferSeek, {b, 0, 2}).Real(), 2);
  EXPECT_EQ(Call(F_BufferRead, {b, eBuffer_String}).Str(), "hey");
  EXPECT_EQ(Call(F_BufferPeek, {b, 0, eBuffer_U16}).Real(), 0x1234);
  // 0x1234 is stored low byte first as 34 12. Replacing the byte at offset 1 gives 34 AB, which
  // reads back as 0xAB34.
  Call(F_BufferPoke, {b, 1, eBuffer_U8, 0xAB});
  Call(F_BufferPoke, {b, 0, eBuffer_String, 65});  // a number is no text: nothing written
  EXPECT_EQ(Call(F_BufferPeek, {b, 0, eBuffer_U16}).Real(), 0xAB34);
  Call(F_BufferResize, {b, 3});
  EXPECT_EQ(Call(F_BufferGetSize, {b}).Real(), 3);
  EXPECT_EQ(Call(F_BufferSizeof, {eBuffer_F64}).Real(), 8);
  // Text has no fixed width, so its size is given as 0.
  EXPECT_EQ(Call(F_BufferSizeof, {eBuffer_String}).Real(), 0);
  Val address = Call(F_BufferGetAddress, {b});
  EXPECT_EQ(address.Kind(), uint32_t(VALUE_PTR));
  // The pointer leads to the buffer's own storage and not to a copy.
  EXPECT_EQ(address.get()->ptr, Buffer_Get(b)->data);

  int32_t f = NewBuffer({9, 9, 9, 9, 9, 9}, eBuffer_Fixed);
  // Fills 4 bytes from offset 1 with the two-byte value 0x0102, stored as 2, 1. That makes two
  // repeats, and the 9 at either end stays.
  Call(F_BufferFill, {f, 1, eBuffer_U16, 0x0102, 4});
  EXPECT_EQ(All(f), (std::vector<uint8_t>{9, 2, 1, 2, 1, 9}));
  // A fill of the string kind writes nothing and reports nothing, even over the whole range that
  // -1 asks for.
  Call(F_BufferFill, {f, 0, eBuffer_String, 65, -1});
  EXPECT_EQ(All(f), (std::vector<uint8_t>{9, 2, 1, 2, 1, 9}));

  int32_t dest = int32_t(Call(F_BufferCreate, {2, eBuffer_Grow, 1}).Real());
  // Copies 4 bytes to offset 1 of a 2-byte buffer. It grows to exactly 1 + 4 = 5 bytes, unlike the
  // write above that went from 4 to 8, and the skipped first byte is 0.
  Call(F_BufferCopy, {f, 1, 4, dest, 1});
  EXPECT_EQ(All(dest), (std::vector<uint8_t>{0, 2, 1, 2, 1}));
  EXPECT_EQ(Reports(), "");
}

TEST_F(BufferBuiltinTest, EncodingsAndDigests) {
  int32_t b = NewBuffer({'a', 'b', 'c'});
  // A length of -1 runs to the end of the buffer, so it covers the same 3 bytes that the SHA1 call
  // names outright.
  EXPECT_EQ(Call(F_BufferMD5, {b, 0, -1}).Str(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call(F_BufferSHA1, {b, 0, 3}).Str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Call(F_BufferBase64Encode, {b, 0, -1}).Str(), "YWJj");
  // On failure the result is still a string value, but its text pointer is null. Code that reads
  // it must allow for that.
  Val failed = Call(F_BufferMD5, {77, 0, -1});
  EXPECT_EQ(failed.Kind(), uint32_t(VALUE_STRING));
  EXPECT_EQ(failed.get()->str, nullptr);
  Reports();
  // Creation refuses size 0, so an empty buffer is made by shrinking one of size 1.
  int32_t empty = int32_t(Call(F_BufferCreate, {1, eBuffer_Grow, 1}).Real());
  Call(F_BufferResize, {empty, 0});
  Val md5 = Call(F_BufferMD5, {empty, 0, -1});
  EXPECT_EQ(md5.Kind(), uint32_t(VALUE_STRING));  // still the preset: no text
  EXPECT_EQ(md5.get()->str, nullptr);

  int32_t d = int32_t(Call(F_BufferBase64Decode, {"YWJj"}).Real());
  ASSERT_GE(d, 0);
  // The new buffer is longer than the decoded text: 3 bytes of "abc", then 4 zeros.
  EXPECT_EQ(All(d), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0}));
  // "eHk=" decodes to "xy", which lands at offset 1 and just fits the 3-byte buffer.
  Call(F_BufferBase64DecodeExt, {b, "eHk=", 1});
  EXPECT_EQ(All(b), (std::vector<uint8_t>{'a', 'x', 'y'}));
}

TEST_F(BufferBuiltinTest, SynchronousFiles) {
  int32_t b = NewBuffer({1, 2, 3, 4, 5});
  Call(F_BufferSave, {b, "all.bin"});
  // Asks for 10 bytes from offset 3 of a 5-byte buffer. The range is cut to the last 2 bytes,
  // without a report.
  Call(F_BufferSaveExt, {b, "part.bin", 3, 10});
  EXPECT_EQ(Saved("all.bin"), std::string("\1\2\3\4\5"));
  EXPECT_EQ(Saved("part.bin"), std::string("\4\5"));
  int32_t loaded = int32_t(Call(F_BufferLoad, {"all.bin"}).Real());
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(All(loaded), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // A loaded file always comes back as a growing buffer here, although the one it was saved from
  // was fixed.
  EXPECT_EQ(Buffer_Get(loaded)->kind, eBuffer_Grow);
  // Writes the file's 4, 5 at offset 2 and leaves the rest, turning 1 2 3 4 5 into 1 2 4 5 5.
  Call(F_BufferLoadExt, {b, "part.bin", 2});
  EXPECT_EQ(All(b), (std::vector<uint8_t>{1, 2, 4, 5, 5}));
  // The numbers are the file offset, the count and the buffer offset: bytes 2, 3 from file offset
  // 1 go to buffer offset 0.
  Call(F_BufferLoadPartial, {b, "all.bin", 1, 2, 0});
  EXPECT_EQ(All(b), (std::vector<uint8_t>{2, 3, 4, 5, 5}));
  Call(F_BufferLoadPartial, {b, "all.bin", 0, -1, 9});  // nothing fits past the end
  EXPECT_EQ(All(b), (std::vector<uint8_t>{2, 3, 4, 5, 5}));
  EXPECT_EQ(Reports(), "");
  EXPECT_EQ(Call(F_BufferLoad, {"https://example.org/a.bin"}).Real(), -1);
  EXPECT_NE(Reports().find("Cannot load buffer file"), std::string::npos);
}

TEST_F(BufferBuiltinTest, AsyncSaveTakesItsSnapshotAtOnce) {
  int32_t b = NewBuffer({'d', 'a', 't', 'a'});
  // Read before the calls, because each request outside a group takes the next id.
  int32_t expected = g_HttpNextId;
  EXPECT_EQ(Call(F_BufferSaveAsync, {b, "snap.bin", 0, 4}).Real(), expected);
  // The buffer is gone before the save runs. Finding "data" in the file shows the bytes were
  // copied when the call was made.
  Call(F_BufferDelete, {b});
  // A range past the end is cut to the buffer.
  int32_t c = NewBuffer({'x', 'y'});
  EXPECT_EQ(Call(F_BufferSaveAsync, {c, "cut.bin", 1, 100}).Real(), expected + 1);
  int32_t maps = LiveMaps();
  Run_HandleAsync();
  // Saves made outside a group go to the folder "default" under the save folder.
  EXPECT_EQ(Saved("default/snap.bin"), "data");
  EXPECT_EQ(Saved("default/cut.bin"), "y");
  ASSERT_EQ(PerformedEvents().size(), 2u);
  for (const PerformedEvent& e : PerformedEvents()) {
    EXPECT_EQ(e.code, 72);
    EXPECT_TRUE(e.mapExists);
  }
  // Results fire in the order the requests were made.
  EXPECT_EQ(Sorted(PerformedEvents()[0].entries),
            (Entries{{"error", "0"}, {"id", std::to_string(expected)}, {"status", "1"}}));
  EXPECT_EQ(Sorted(PerformedEvents()[1].entries),
            (Entries{{"error", "0"}, {"id", std::to_string(expected + 1)}, {"status", "1"}}));
  EXPECT_EQ(g_pHttpHead, nullptr);
  // Each event had its map while it was performed, yet the number of live maps is back where it
  // was, so the maps were freed afterwards.
  EXPECT_EQ(LiveMaps(), maps);
}

TEST_F(BufferBuiltinTest, AsyncGroupsLoadNewestFirst) {
  // mkdir makes one level at a time, so the parents come first. one.bin lies in the save folder
  // and two.bin in the game folder: a load has to find files in both.
  mkdir((root_ / "data").c_str(), 0755);
  mkdir(save_.c_str(), 0755);
  mkdir((save_ + "/grp").c_str(), 0755);
  mkdir((game_ + "/grp").c_str(), 0755);
  mkdir((game_ + "/default").c_str(), 0755);
  TempFolder::WriteFile(game_ + "/default/two.bin", "BB");
  TempFolder::WriteFile(save_ + "/grp/one.bin", "AAAA");
  TempFolder::WriteFile(game_ + "/grp/two.bin", "BB");
  int32_t b = NewBuffer({0, 0, 0, 0}, eBuffer_Fixed);
  Call(F_BufferAsyncGroupBegin, {"grp"});
  EXPECT_EQ(Call(F_BufferLoadAsync, {b, "one.bin", 0, -1}).Real(), -1);  // queued in the group
  EXPECT_EQ(Call(F_BufferLoadAsync, {b, "two.bin", 1, -1}).Real(), -1);
  EXPECT_EQ(Call(F_BufferLoadAsync, {b, "three.bin", 0, -1}).Real(), -1);  // missing: status 0
  // Loads in an open group only collect; nothing is started until the group ends, which then gives
  // one id for all of them.
  EXPECT_EQ(g_pHttpHead, nullptr);
  int32_t id = int32_t(Call(F_BufferAsyncGroupEnd, {}).Real());
  EXPECT_EQ(id, g_HttpNextId - 1);
  // Newest first, two.bin puts BB at offset 1 and then one.bin covers all four bytes with A. In
  // call order the result would have been A B B A.
  Run_HandleAsync();
  // The later call's file went first, the earlier call's file last.
  EXPECT_EQ(All(b), (std::vector<uint8_t>{'A', 'A', 'A', 'A'}));
  ASSERT_EQ(PerformedEvents().size(), 1u);
  // The whole group raises one event. A single missing file is enough for status 0, though the
  // other two loads did their work.
  EXPECT_EQ(Sorted(PerformedEvents()[0].entries), (Entries{{"error", "0"}, {"id", std::to_string(id)}, {"status", "0"}}));

  // A load grows its buffer to fit.
  int32_t small = NewBuffer({7}, eBuffer_Fixed);
  // Two bytes at offset 2 need a size of 4, so even this fixed buffer of 1 byte grows. The gap at
  // offset 1 is 0.
  Call(F_BufferLoadAsync, {small, "two.bin", 2, -1});
  Run_HandleAsync();
  EXPECT_EQ(All(small), (std::vector<uint8_t>{7, 0, 'B', 'B'}));
  // A buffer deleted before the group runs is not written, even when its slot is taken again.
  Call(F_BufferLoadAsync, {small, "two.bin", 0, -1});
  Call(F_BufferDelete, {small});
  int32_t reused = NewBuffer({5}, eBuffer_Fixed);
  EXPECT_EQ(reused, small);
  // Drops the events of the two earlier runs, so the count below covers this load alone.
  PerformedEvents().clear();
  Run_HandleAsync();
  EXPECT_EQ(All(reused), (std::vector<uint8_t>{5}));
  ASSERT_EQ(PerformedEvents().size(), 1u);
  EXPECT_EQ(Sorted(PerformedEvents()[0].entries)[2], (std::pair<std::string, std::string>{"status", "0"}));
}

// Walks through the calls that are not allowed: ending without a group, beginning a second one,
// ending an empty one, and mixing saves with loads in either order.
TEST_F(BufferBuiltinTest, GroupErrorsAreFatal) {
  int32_t b = NewBuffer({1});
  EXPECT_TRUE(Fatal([&] { Call(F_BufferAsyncGroupEnd, {}); }));
  Call(F_BufferAsyncGroupBegin, {"g"});
  EXPECT_TRUE(Fatal([&] { Call(F_BufferAsyncGroupBegin, {"h"}); }));
  EXPECT_TRUE(Fatal([&] { Call(F_BufferAsyncGroupEnd, {}); }));
  Call(F_BufferSaveAsync, {b, "s.bin", 0, 1});
  EXPECT_TRUE(Fatal([&] { Call(F_BufferLoadAsync, {b, "l.bin", 0, 1}); }));
  // Succeeds because the refused calls left group "g" open with its one save still in it.
  EXPECT_NE(Call(F_BufferAsyncGroupEnd, {}).Real(), -1);
  Call(F_BufferLoadAsync, {b, "l.bin", 0, 1});  // no group: started at once
  Call(F_BufferAsyncGroupBegin, {"g2"});
  Call(F_BufferLoadAsync, {b, "l.bin", 0, 1});
  EXPECT_TRUE(Fatal([&] { Call(F_BufferSaveAsync, {b, "s.bin", 0, 1}); }));
  EXPECT_FALSE(Fatal([&] { Call(F_BufferAsyncGroupEnd, {}); }));
}

// Option names are case sensitive, and 0 marks an option that was not taken. No group is open
// here, and "slottitle" accepts a number as well as text.
TEST_F(BufferBuiltinTest, GroupOptions) {
  struct Case {
    const char* option;
    Val value;
    double result;
  } cases[] = {{"subtitle", "Saving", 1}, {"slottitle", 5, 1},  {"showdialog", 1, 1},  {"savepadindex", 2, 0},
               {"saveslotsize", 9, 0},    {"temprloc", "/", 0}, {"ShowDialog", 1, 0}, {"nonsense", 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Call(F_BufferAsyncGroupOption, {c.option, c.value}).Real(), c.result) << c.option;
  std::string text = Reports();
  EXPECT_NE(text.find("unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
  EXPECT_NE(text.find("unknown option ShowDialog passed"), std::string::npos);
  // temprloc opened nothing: a path outside the save folder is still refused.
  char out[256];
  LoadSave_SaveFileName(out, sizeof(out), "/tmp/escape.bin");
  EXPECT_STREQ(out, "");
}

// Needs neither folders nor a console. The function table is freed before the base TearDown so
// that it does not outlive the test.
class BufferRegistrationTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Function_FreeTable();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(BufferRegistrationTest, OrderAndArgumentCounts) {
  const struct {
    const char* name;
    int32_t args;
  } expected[] = {{"buffer_create", 3},          {"buffer_delete", 1},           {"buffer_write", 3},
                  {"buffer_read", 2},            {"buffer_poke", 4},             {"buffer_peek", 3},
                  {"buffer_seek", 3},            {"buffer_save", 2},             {"buffer_save_ext", 4},
                  {"buffer_load", 1},            {"buffer_load_ext", 3},         {"buffer_load_partial", 5},
                  {"buffer_save_async", 4},      {"buffer_load_async", 4},       {"buffer_async_group_begin", 1},
                  {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2}, {"buffer_copy", 5},
                  {"buffer_fill", 5},            {"buffer_get_size", 1},         {"buffer_tell", 1},
                  {"buffer_resize", 2},          {"buffer_md5", 3},              {"buffer_sha1", 3},
                  {"buffer_base64_encode", 3},   {"buffer_base64_decode", 1},    {"buffer_base64_decode_ext", 3},
                  {"buffer_sizeof", 1},          {"buffer_get_address", 1},      {"buffer_get_surface", 5},
                  {"buffer_set_surface", 5},     {"buffer_create_from_vertex_buffer", 3},
                  {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5}};
  // Positions are counted from here, so the check holds whatever was registered earlier.
  int32_t first = g_BuiltinFunctionCount;
  InitBufferFunctions();
  // Must be an ASSERT: with more functions than rows, the loop below would read past the end of
  // expected.
  ASSERT_EQ(g_BuiltinFunctionCount - first, int32_t(sizeof(expected) / sizeof(expected[0])));
  for (int32_t i = 0; i < g_BuiltinFunctionCount - first; ++i) {
    EXPECT_STREQ(Function_GetName(first + i), expected[i].name);
    EXPECT_EQ(Function_GetArgCount(first + i), expected[i].args) << expected[i].name;
  }
}

}  // namespace
