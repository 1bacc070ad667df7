/*
 * Runs the global g_Profiler through frames on a hand-moved clock and checks what it records: the
 * node tree, the sample words, the status block and the dump file. Scopes opened between
 * BeginFrame and EndFrame build the tree, and WriteSamples or a dump then reads it. The tests
 * share one profiler and one clock, so each starts with Init, and TearDown must clear both.
 */
#include "Files/Debug/Debug_Profiler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Run/Run_Timing.h"
#include "tests/support/LeakCheck.h"

namespace {

// Counts microseconds, since SetUp registers it at 1,000,000 ticks a second. Only Advance moves it
// within a test, so expected times are exact.
uint64_t g_clock = 0;

class ProfilerTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    g_clock = 1000;
    Timing_SetCounter([] { return g_clock; }, 1000000);
    Timing_Init();
    g_clock = 5000;
  }
  void TearDown() override {
    g_Profiler.Reset();  // Free keeps the frame counts a later status reply writes
    g_Profiler.Free();
    // Taking the counter out and running Timing_Init again keeps later tests from timing against
    // g_clock.
    Timing_SetCounter(nullptr, 0);
    Timing_Init();
    LeakCheckedTest::TearDown();
  }
  static void Advance(uint64_t us) { g_clock += us; }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Joins four bytes, lowest first. Each is widened to uint32_t before the shift, as a top byte of
  // 128 or more would not fit a signed int.
  static uint32_t Word(const IBuffer* b, int32_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(b->data[at + k]) << (8 * k);
    return v;
  }
};

TEST_F(ProfilerTest, ScopesBuildOneNodePerPathWithCallsAndTimes) {
  g_Profiler.Init(nullptr, 0);
  g_Profiler.SetEnabled(true);
  g_Profiler.BeginFrame();
  ASSERT_TRUE(Profiler_Active);
  g_Profiler.BeginStep();
  // The same code (index 7) under two different parents: two nodes.
  for (int parent : {PROF_HandleStep, PROF_HandleAlarm}) {
    // Closes at the end of each pass, after the extra 10 us, so a parent takes 110 us against its
    // child's 100, and the step takes 2 * 110 = 220.
    ProfilerScope scope(parent);
    g_Profiler.Push(PROFILE_CODE, 7);
    Advance(100);
    g_Profiler.Pop();
    Advance(10);
  }
  g_Profiler.EndStep();
  g_Profiler.EndFrame();
  // root, DoAStep, HandleStep, code 7, HandleAlarm, code 7
  ASSERT_EQ(g_Profiler.nodeCount, 6);
  const PROFILER_NODE* n = g_Profiler.nodes;
  // A key holds the category from bit 28 up and the index below it. Nodes are numbered in the
  // order they are first opened.
  EXPECT_EQ(n[1].key, (6u << 28) | PROF_DoAStep);
  EXPECT_EQ(n[1].total, 220u);
  EXPECT_EQ(n[2].key, (6u << 28) | PROF_HandleStep);
  EXPECT_EQ(n[2].firstChild, 3);
  EXPECT_EQ(n[2].nextSibling, 4);
  EXPECT_EQ(n[3].key, (1u << 28) | 7u);
  EXPECT_EQ(n[3].calls, 1u);
  EXPECT_EQ(n[3].total, 100u);
  EXPECT_EQ(n[5].total, 100u);
  EXPECT_EQ(g_Profiler.lastStep, 220);
  EXPECT_EQ(g_Profiler.frameCount, 1);
  // Pop with nothing open only returns to the root.
  g_Profiler.Pop();
  EXPECT_EQ(g_Profiler.currentNode, 0);
}

TEST_F(ProfilerTest, SuspendedOrDisabledFramesStayInactive) {
  g_Profiler.Init(nullptr, 0);
  g_Profiler.BeginFrame();
  EXPECT_FALSE(Profiler_Active);  // not enabled yet
  g_Profiler.SetEnabled(true);
  g_Profiler.SetSuspended(true);
  g_Profiler.BeginFrame();
  EXPECT_FALSE(Profiler_Active);
  g_Profiler.SetSuspended(false);
  g_Profiler.BeginFrame();
  EXPECT_TRUE(Profiler_Active);
  // Disabling takes effect at once, without waiting for another BeginFrame.
  g_Profiler.SetEnabled(false);
  EXPECT_FALSE(Profiler_Active);
}

TEST_F(ProfilerTest, SamplesAndStatusBlock) {
  g_Profiler.Init(nullptr, 0);
  g_Profiler.SetEnabled(true);
  Buffer_Standard none(64, eBuffer_Grow, 1);
  g_Profiler.WriteSamples(&none);  // no frame counted yet
  EXPECT_EQ(none.position, 4);
  EXPECT_EQ(Word(&none, 0), 0u);

  g_Profiler.BeginFrame();
  Advance(500);
  g_Profiler.EndFrame();
  // Only the root: exactly three words.
  ASSERT_EQ(g_Profiler.sampleCount, 3);
  EXPECT_EQ(g_Profiler.samples[0], 500);
  EXPECT_EQ(g_Profiler.samples[2], 1);

  g_Profiler.BeginFrame();
  g_Profiler.Push(PROFILE_BUILTIN, 3);
  Advance(40);
  g_Profiler.Pop();
  g_Profiler.EndFrame();
  // Samples pile up across frames: three words from the first, then three frame words and six for
  // the builtin's node. The second frame's words start at 3, its node's at 6.
  ASSERT_EQ(g_Profiler.sampleCount, 3 + 3 + 6);
  EXPECT_EQ(g_Profiler.samples[5], 2);                 // node count
  EXPECT_EQ(g_Profiler.samples[9], 3);                 // category 0 * 100000 + 3
  EXPECT_EQ(g_Profiler.samples[10], 40);               // its frame time
  EXPECT_EQ(uint32_t(g_Profiler.samples[11]), 0xFFFFFFFFu);  // no sibling, no child

  Buffer_Standard b(64, eBuffer_Grow, 1);
  g_Profiler.WriteSamples(&b);
  // Five header words take 20 bytes and two nodes 20 bytes each, so the root is at 20, the builtin
  // at 40 and the samples flag at 60.
  EXPECT_EQ(Word(&b, 0), 2u);            // frames
  EXPECT_EQ(Word(&b, 16), 2u);           // node count
  EXPECT_EQ(Word(&b, 20 + 20), 3u);      // second node's id
  EXPECT_EQ(Word(&b, 20 + 24), 1u);      // its calls
  EXPECT_EQ(Word(&b, 20 + 28), 40u);     // its total
  EXPECT_EQ(Word(&b, 60), 1u);           // samples follow
  EXPECT_EQ(b.position, 64 + 12 * 4);
  // Writing the block also starts the counts afresh and leaves only the root node.
  EXPECT_EQ(g_Profiler.sampleCount, 0);
  EXPECT_EQ(g_Profiler.frameCount, 0);
  EXPECT_EQ(g_Profiler.nodeCount, 1);
}

TEST_F(ProfilerTest, DumpFileMergesByKeyAndDumpsAtIntervals) {
  char dir[] = "/tmp/profXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/prof.txt";
  g_Profiler.Init(path.c_str(), 5);
  // A path given to Init enables the profiler without SetEnabled.
  ASSERT_TRUE(g_Profiler.enabled);
  ASSERT_STREQ(g_Profiler.path, path.c_str());
  for (int frame = 0; frame < 2; ++frame) {
    g_Profiler.BeginFrame();
    for (int parent : {PROF_HandleStep, PROF_HandleAlarm}) {
      ProfilerScope scope(parent);
      // Declared after its parent, so it is destroyed first and the pops come in the right order.
      ProfilerScope inner(PROF_SpriteDraw);
      Advance(1000);
    }
    g_Profiler.EndFrame();
  }
  EXPECT_FALSE(std::ifstream(path).good());  // the interval has not passed
  // The frames so far took 4 ms; this step passes the interval, and the next frame writes the file
  // with itself counted.
  Advance(6000000);
  g_Profiler.BeginFrame();
  g_Profiler.EndFrame();
  std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("(Linux)\n\n"), std::string::npos);
  EXPECT_NE(text.find("Frame Count:                   3\n"), std::string::npos);
  // SpriteDraw appears under two parents and merges into one line of 4 calls.
  size_t at = text.find("[SpriteDraw]");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("[SpriteDraw]", at + 1), std::string::npos);
  std::string line = text.substr(at, text.find('\n', at) - at);
  // Four calls of 1 ms over three frames: 4 / 3 = 1.333 ms a frame, 4 / 4 = 1.000 ms a call, 4 / 3
  // = 1.333 calls a frame.
  EXPECT_EQ(line.substr(51), "1.333        1.000        1.333");
  EXPECT_NE(text.find("CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME"),
            std::string::npos);
  // With the old file gone, finding one afterwards proves that DumpOnExit wrote it, with no
  // interval to wait for.
  std::remove(path.c_str());
  g_Profiler.DumpOnExit();
  EXPECT_TRUE(std::ifstream(path).good());
  std::remove(path.c_str());
  rmdir(dir);
}

TEST_F(ProfilerTest, DumpBeforeAnyFrameAndUnopenablePathAreHarmless) {
  // No folder can be made under /proc, even by root.
  g_Profiler.Init("/proc/tolva-no-folder/x/prof.txt", 0);
  g_Profiler.DumpOnExit();  // logged, skipped
  g_Profiler.Free();
  char dir[] = "/tmp/profXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/p.txt";
  g_Profiler.Init(path.c_str(), 0);
  // No frame has run, so the averages have a frame count of 0 to work with, yet their line is
  // still written.
  g_Profiler.DumpOnExit();
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("Frame Count:                   0"), std::string::npos);
  EXPECT_NE(text.find("Average frame time(ms):"), std::string::npos);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
