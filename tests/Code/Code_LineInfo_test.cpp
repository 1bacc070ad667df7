#include "Files/Code/Code_LineInfo.h"

#include <string>

#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class LineInfoTest : public LeakCheckedTest {};

TEST_F(LineInfoTest, FindsLastEntryAtOrBeforeOffset) {
  const VM_LINE_ENTRY table[] = {{4, 0}, {12, 5}, {20, 9}};
  EXPECT_EQ(VM_FindDebugLine(nullptr, 3, 10), nullptr);
  EXPECT_EQ(VM_FindDebugLine(table, 3, 3), nullptr);
  EXPECT_EQ(VM_FindDebugLine(table, 3, 4), &table[0]);
  EXPECT_EQ(VM_FindDebugLine(table, 3, 19), &table[1]);
  EXPECT_EQ(VM_FindDebugLine(table, 3, 1000), &table[2]);
}

TEST_F(LineInfoTest, LineNumbersHonourDirectives) {
  const char* plain = "one\ntwo\nthree three\nfour";
  VM_LINE_ENTRY mid = {0, 14};  // inside line 3
  char* name = nullptr;
  EXPECT_EQ(VM_ResolveLineDirective(&mid, plain, &name), 3);
  EXPECT_EQ(name, nullptr);

  const char* directed = "a\n#line other 10\nnext\nafter";
  VM_LINE_ENTRY next = {0, 18}, after = {0, 24};
  EXPECT_EQ(VM_ResolveLineDirective(&next, directed, &name), 10);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "other");
  MemoryManager::Free(name);
  EXPECT_EQ(VM_ResolveLineDirective(&after, directed, nullptr), 11);

  // A directive counts only after a line feed: on the first line it is text.
  const char* first = "#line scr_x 7\nbody";
  VM_LINE_ENTRY body = {0, 15};
  name = nullptr;
  EXPECT_EQ(VM_ResolveLineDirective(&body, first, &name), 2);
  EXPECT_EQ(name, nullptr);

  VM_LINE_ENTRY beyond = {0, 9999}, negative = {0, -3};
  EXPECT_EQ(VM_ResolveLineDirective(&beyond, plain, nullptr), 4);
  EXPECT_EQ(VM_ResolveLineDirective(&negative, plain, nullptr), -1);
  EXPECT_EQ(VM_ResolveLineDirective(nullptr, plain, nullptr), -1);
}

TEST_F(LineInfoTest, SourceLineText) {
  VM_LINE_ENTRY crlf = {0, 7}, lf = {0, 6};
  EXPECT_STREQ(VM_GetSourceLineText(&crlf, "x = 1\r\ny = 2\r\n"), "y = 2");
  EXPECT_STREQ(VM_GetSourceLineText(&lf, "x = 1\ny = 2\nz"), "y = 2");  // bare line feeds end the line too
  EXPECT_STREQ(VM_GetSourceLineText(nullptr, "x"), "<unknown source line>");
  // Positions count bytes, as the line number does: byte 4 is the b of line 2
  // (counted in characters it would lie on line 3).
  VM_LINE_ENTRY accented = {0, 4};
  EXPECT_STREQ(VM_GetSourceLineText(&accented, "\xC3\xA9\nab\ncd"), "ab");
  EXPECT_EQ(VM_ResolveLineDirective(&accented, "\xC3\xA9\nab\ncd", nullptr), 2);
  // At most 255 bytes, never splitting a character.
  std::string longLine(254, 'a');
  longLine += "\xC3\xA9\xC3\xA9";
  VM_LINE_ENTRY start = {0, 0};
  EXPECT_EQ(std::string(VM_GetSourceLineText(&start, longLine.c_str())), std::string(254, 'a'));
}

}  // namespace
