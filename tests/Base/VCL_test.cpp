/*
 * Checks VCL_Trim, which puts a text trimmed at both ends into a holder that VCL_Free releases.
 */
#include "Files/Base/VCL.h"

#include "support/LeakCheck.h"

namespace {

class VCLTest : public LeakCheckedTest {};

TEST_F(VCLTest, TrimsBlanksAtBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  name\t\r\n", "name"},
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
      {"\xC3\xA9z", "z"},        // bytes above 127 count as blanks
      {"x\xC3\xA9", "x"},
  };
  for (const Case& c : cases) {
    VCLText h;
    VCL_Trim(&h, c.in);
    // Blank input still gives a text, an empty one; null is left for null input.
    ASSERT_NE(h.text, nullptr) << c.in;
    EXPECT_STREQ(h.text, c.out) << c.in;
    VCL_Free(&h);
  }
}

TEST_F(VCLTest, NullLeavesHolderEmptyAndOwnTextCanBeTrimmed) {
  VCLText h;
  VCL_Trim(&h, " self ");
  // The input lies in the block being replaced, so it has to be read before that block is freed.
  VCL_Trim(&h, h.text);  // trimming the held text again
  EXPECT_STREQ(h.text, "self");
  VCL_Trim(&h, nullptr);
  EXPECT_EQ(h.text, nullptr);
}

}  // namespace
