/*
 * Checks the texts that describe keys and events, in the short form and in the long form used for
 * error headings. An event is a type and a number, and the type decides whether the number is read
 * as an alarm, a key, an object index or an entry in a table of its own. Object names come through
 * a service that two tests replace and TearDown restores. Composed names share one buffer, so each
 * result is checked before the next call.
 */
#include "Files/Code/Code_EventName.h"
#include "Files/Code/Code_Services.h"

#include <string>

#include "support/LeakCheck.h"

namespace {

const char* NameObject(int32_t index) { return index == 3 ? "obj_marble" : nullptr; }

class EventNameTest : public LeakCheckedTest {
 protected:
  // The services as start-up connected them, put back after the test.
  const SCodeServices services_ = Code_Services();
  void TearDown() override {
    Code_Services() = services_;
    LeakCheckedTest::TearDown();
  }
};

TEST_F(EventNameTest, KeyNames) {
  // The cases sit on the edges of the ranges: 112 to 123 are F1 to F12 and 124 is already unknown,
  // while 108 is a gap inside the keypad keys.
  struct Case {
    int32_t key;
    const char* name;
  } cases[] = {{0, "<no key>"},  {1, "<any key>"}, {37, "<Left>"},    {65, "A-key"},
               {48, "0-key"},    {97, "Keypad-1"},  {106, "Keypad *"}, {112, "F1"},
               {123, "F12"},     {108, "<unknown>"}, {-1, "<unknown>"}, {124, "<unknown>"}};
  for (const Case& c : cases) EXPECT_STREQ(Key_Name(c.key), c.name) << c.key;
}

TEST_F(EventNameTest, ShortNames) {
  Code_Services().ObjectName = NameObject;
  // For type 4 the number is an object index; 9 has no name in NameObject, so the null becomes
  // "<undefined>". For type 7 the user events start at 10, which makes 12 "User Defined 2".
  struct Case {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create"},       {2, 11, "Alarm 11"},     {3, 0, "Step"},       {3, 1, "BeginStep"},
      {3, 2, "EndStep"},      {4, 3, "obj_marble"},    {4, 9, "<undefined>"}, {5, 32, "<Space>"},
      {6, 60, "Mouse Wheel Up"}, {6, 12, "<unknown>"}, {7, 12, "User Defined 2"}, {7, 63, "Dialog"},
      {7, 64, "<unknown>"},   {7, 58, "Animation Update"}, {8, 0, "Draw"},   {9, 37, "press <Left>"},
      {10, 65, "release A-key"}, {11, 0, "<Unknown Event>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Event_ShortName(c.type, c.number), c.name) << c.type << "," << c.number;
}

TEST_F(EventNameTest, LongNames) {
  Code_Services().ObjectName = NameObject;
  // Step texts keep their leading space and have the number joined on, as the report headings
  // expect. Type 7 has two prefixes: 62 is an async event, 10 an ordinary one.
  struct Case {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 4, "Alarm Event for alarm 4"},
      {3, 1, " Step Event1"},
      {4, 3, "Collision Event with object obj_marble"},
      {5, 37, "Keyboard Event for <Left> Key"},
      {6, 4, "Mouse Event for Left Pressed"},
      {7, 10, "Other Event: User Defined 0"},
      {7, 62, "Async Event: HTTP"},
      {8, 0, "Draw Event"},
      {9, 13, "Key Press Event for <Enter> Key"},
      {10, 123, "Key Release Event for F12 Key"},
      {-1, 0, "<Unknown Event>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Event_LongName(c.type, c.number), c.name) << c.type << "," << c.number;
}

TEST_F(EventNameTest, ComposedNamesShareOneBuffer) {
  const char* first = Event_ShortName(2, 1);
  const char* second = Event_ShortName(2, 2);
  // Both calls return the same address, so the second overwrites the first text. A caller that
  // needs two names at once must copy the first.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Alarm 2");
}

TEST_F(EventNameTest, OtherAndMouseTablesHaveGaps) {
  for (int32_t n : {26, 29, 31, 39, 48, 59, -1}) EXPECT_STREQ(Other_EventName(n), "<unknown>") << n;
  for (int32_t n : {20, 29, 30, 35, 44, 49, 59, 62}) EXPECT_STREQ(Mouse_EventName(n), "<unknown>") << n;
  // These numbers are the last ones before a gap: 28 and 43 are named while 29 and 44 are not.
  EXPECT_STREQ(Mouse_EventName(28), "Joystick 1 Button 8");
  EXPECT_STREQ(Mouse_EventName(43), "Joystick 2 Button 8");
  EXPECT_STREQ(Other_EventName(47), "Outside View 7");
  EXPECT_STREQ(Other_EventName(57), "Boundary View 7");
  // An unknown step kind gives an empty text, unlike the "<unknown>" of the other tables.
  EXPECT_STREQ(Step_KindName(5), "");
}

}  // namespace
