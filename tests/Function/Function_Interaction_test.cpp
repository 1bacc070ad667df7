/*
 * Exercises the built-ins for dialogs, highscores, keyboard, mouse and file choosers, with a
 * scripted provider standing in for the user. A modal call takes its answer at once; an
 * asynchronous call returns an id, and a later Run_HandleAsync fires an event whose map carries
 * that id and the answer. Input goes into the live state first and reaches the step-based checks
 * when IO_StartStep runs. Dialog provider, console capture, text drawer and message pump are
 * global hooks, so they are removed after use.
 */
#include "Files/Function/Function_Interaction.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Highscore.h"
#include "Files/Run/Run_InputQuery.h"
#include "Host/Host_Dialog.h"
#include "support/AsyncTest.h"
#include "support/BuiltinCall.h"
#include "support/GameFolders.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The marker keeps an absent key apart from one that is present with empty text, which cancelled
// dialogs do produce.
std::string Value(const PerformedEvent& e, const std::string& key) {
  for (const auto& kv : e.entries)
    if (kv.first == key) return kv.second;
  return "<missing>";
}

class InteractionTest : public AsyncFixture<BuiltinTest> {
 protected:
  void SetUp() override {
    AsyncFixture<BuiltinTest>::SetUp();
    Host_SetDialogProvider(&dialogs_);
    InitInteractionFunctions();
    Interaction_SetCaption("Tolva");
    IO_Init();
    Score_Init();
    // The log is static and outlives a fixture, so text from an earlier test has to be dropped
    // here.
    Log().clear();
    // The lambda captures nothing and so can reach only static data, which is why Log is a static
    // method.
    Console_SetCapture([](const char* t) { Log() += t; });
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    // Detaches the provider while dialogs_ still exists; the member dies with the fixture, and the
    // host must not keep a pointer to it.
    Host_SetDialogProvider(nullptr);
    dialogs_.Reset();
    Score_Free();
    IO_End();
    AsyncFixture<BuiltinTest>::TearDown();
  }
  static std::string& Log() {
    static std::string log;
    return log;
  }
  // One asynchronous stage: the events it fired with their maps.
  static std::vector<PerformedEvent> Stage() {
    // Clearing first means that the returned copy holds the events of this stage alone.
    PerformedEvents().clear();
    Run_HandleAsync();
    return PerformedEvents();
  }
  CScriptedDialogProvider dialogs_;
};

TEST_F(InteractionTest, RegistersTheAreaInItsFixedOrder) {
  // Starting from an empty table makes the first id 0, so the cases below can use absolute ids.
  Function_FreeTable();
  InitInteractionFunctions();
  EXPECT_EQ(g_BuiltinFunctionCount, 102);
  const struct {
    int32_t id;
    const char* name;
    int32_t args;
  } cases[] = {{0, "splash_set_caption", 1},   {19, "show_message", 1},     {53, "get_integer", 2},
               {57, "get_login_async", 2},     {65, "keyboard_get_numlock", 0}, {81, "joystick_exists", 1},
               {95, "keyboard_clear", 1},      {101, "mouse_wait", 0}};
  for (const auto& c : cases) {
    EXPECT_STREQ(Function_GetName(c.id), c.name);
    EXPECT_EQ(Function_GetArgCount(c.id), c.args) << c.name;
  }
}

TEST_F(InteractionTest, TextConversion) {
  // An unescaped hash becomes a carriage return and an escaped one a plain hash. The count is in
  // characters, not bytes: the two-byte UTF-8 letter plus a hash gives 2. "x\\##" becomes x, hash,
  // carriage return, so 3.
  const struct {
    const char* in;
    const char* out;
    int32_t count;
  } cases[] = {{"a#b", "a\rb", 3}, {"\\#", "#", 1}, {"x\\##", "x#\r", 3}, {"\xC3\xA9#", "\xC3\xA9\r", 2}, {"", "", 0}};
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(Text_HashToNewline(&s[0]), c.count) << c.in;
    // Conversion happens in place and may shorten the text while the string keeps its old size, so
    // the comparison stops at the terminator.
    EXPECT_STREQ(s.c_str(), c.out);
  }
  EXPECT_EQ(Text_HashToNewline(nullptr), 0);
  // A leading number is used and the rest ignored; text without one, "nan" and values that
  // overflow a double give 0.
  EXPECT_EQ(InputQuery_TextToReal("12abc"), 12);
  EXPECT_EQ(InputQuery_TextToReal("abc12"), 0);
  EXPECT_EQ(InputQuery_TextToReal("-2.5"), -2.5);
  EXPECT_EQ(InputQuery_TextToReal("nan"), 0);
  EXPECT_EQ(InputQuery_TextToReal("1e999"), 0);
  EXPECT_EQ(InputQuery_TextToReal("-1e999"), 0);
  EXPECT_EQ(InputQuery_TextToReal("1e308"), 1e308);
}

TEST_F(InteractionTest, ModalMessagesAndQuestions) {
  const struct {
    Arg arg;
    const char* shown;
  } cases[] = {{3, "3"}, {2.5, "2.50"}, {"one#two", "one\rtwo"}, {"\\#", "#"}};
  for (const auto& c : cases) {
    // The key is held in both live and step state before the dialog opens, so the check after it
    // proves that showing a message clears input.
    IO_LiveKeyDown(65);
    IO_StartStep();
    EXPECT_EQ(Real("show_message", {c.arg}), 1);
    EXPECT_STREQ(dialogs_.LastText(), c.shown);
    EXPECT_STREQ(dialogs_.LastTitle(), "Tolva");
    EXPECT_FALSE(IO_KeyDown(65));  // the closing key does not reach the game
  }
  int32_t shown = dialogs_.ShownCount();
  // A null text shows no dialog, yet the call still returns 1.
  EXPECT_EQ(Real("show_message", {Arg(static_cast<const char*>(nullptr))}), 1);
  EXPECT_EQ(dialogs_.ShownCount(), shown);

  // One queued answer serves one question; the second call finds none and falls back to Yes.
  dialogs_.QueueAnswer(0);
  EXPECT_EQ(Real("show_question", {"Sure?"}), 0);
  EXPECT_EQ(Real("show_question", {"Sure?"}), 1);  // unattended: Yes is the default
}

TEST_F(InteractionTest, ModalInput) {
  dialogs_.SetHoldDialogs(false);
  // Unattended answers are OK with the default.
  Result s = Call("get_string", {"Name?", 7});
  // A numeric default is shown with two decimals here, whereas get_integer shows 7 as "7".
  EXPECT_EQ(s.text, "7.00");
  EXPECT_EQ(std::string(dialogs_.LastDefault()), "7.00");
  // Cancelling get_string gives "" and drops the default, while cancelling get_integer returns the
  // default 7.
  dialogs_.QueueDialogAnswer(false);
  EXPECT_EQ(Call("get_string", {"Name?", "x"}).text, "");
  dialogs_.QueueDialogAnswer(false);
  EXPECT_EQ(Real("get_integer", {"N?", 7}), 7);
  EXPECT_STREQ(dialogs_.LastDefault(), "7");
  dialogs_.QueueDialogAnswer(true, "12abc");
  EXPECT_EQ(Real("get_integer", {"N?", 7}), 12);
  // An accepted answer without a number gives 0, not the default.
  dialogs_.QueueDialogAnswer(true, "abc");
  EXPECT_EQ(Real("get_integer", {"N?", 7}), 0);
  int32_t opened = dialogs_.DialogsOpened();
  // A null default is refused before any dialog opens.
  EXPECT_EQ(Real("get_integer", {"N?", Arg(static_cast<const char*>(nullptr))}), 0);
  EXPECT_EQ(dialogs_.DialogsOpened(), opened);
}

TEST_F(InteractionTest, AsynchronousAnswersArriveAsMaps) {
  // One row per dialog outcome. A cancelled string, integer or question sends an empty result and
  // value 0, not the default that was offered. A login accepted with an empty name has status 0
  // but still carries the password, while a cancelled one empties both.
  const struct {
    const char* fn;
    Arg a, b;
    bool ok;
    const char* text;
    const char* password;
    Entries map;
  } cases[] = {
      {"get_string_async", "Name?", "bob", false, nullptr, nullptr,
       {{"id", "?"}, {"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"get_integer_async", "N?", 4, true, "42", nullptr,
       {{"id", "?"}, {"result", "42"}, {"value", "42"}, {"status", "1"}}},
      {"show_question_async", "Sure?", 0, true, nullptr, nullptr,
       {{"id", "?"}, {"result", "1"}, {"value", "1"}, {"status", "1"}}},
      {"show_question_async", "Sure?", 0, false, nullptr, nullptr,
       {{"id", "?"}, {"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"show_message_async", "Hi", 0, true, nullptr, nullptr, {{"id", "?"}, {"status", "1"}}},
      {"get_login_async", "ann", "pw", true, "abc", "s3cret",
       {{"id", "?"}, {"username", "abc"}, {"password", "s3cret"}, {"status", "4"}}},
      {"get_login_async", "ann", "pw", true, "", "s3cret",
       {{"id", "?"}, {"username", ""}, {"password", "s3cret"}, {"status", "0"}}},
      {"get_login_async", "ann", "pw", false, nullptr, nullptr,
       {{"id", "?"}, {"username", ""}, {"password", ""}, {"status", "0"}}},
  };
  // Holding keeps a dialog open until an answer is queued; otherwise the first stage would already
  // deliver an event.
  dialogs_.SetHoldDialogs(true);
  for (const auto& c : cases) {
    bool twoArgs = std::string(c.fn) != "show_question_async" && std::string(c.fn) != "show_message_async";
    int32_t id = int32_t(twoArgs ? Real(c.fn, {c.a, c.b}) : Real(c.fn, {c.a}));
    EXPECT_TRUE(Stage().empty()) << c.fn;  // nobody has answered yet
    dialogs_.QueueDialogAnswer(c.ok, c.text, c.password);
    std::vector<PerformedEvent> events = Stage();
    ASSERT_EQ(events.size(), 1u) << c.fn;
    EXPECT_EQ(events[0].code, 63);
    Entries want = c.map, got = events[0].entries;
    // The id is known only after the call. It is the first entry of each expected map, so it must
    // be filled in before the sort moves it.
    want[0].second = std::to_string(id);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << c.fn;
  }
  // The map handed to an event must be destroyed once the event has run.
  EXPECT_EQ(LiveMaps(), 0);
  EXPECT_EQ(Real("get_login_async", {"only one"}), 0);
}

TEST_F(InteractionTest, AsynchronousDialogsShowOneAtATime) {
  dialogs_.SetHoldDialogs(true);
  int32_t first = int32_t(Real("show_message_async", {"first"}));
  int32_t second = int32_t(Real("show_message_async", {"second"}));
  EXPECT_NE(first, second);
  // Both requests are pending, but the second dialog waits until the first is finished.
  EXPECT_EQ(dialogs_.DialogsOpened(), 1);
  EXPECT_STREQ(dialogs_.LastText(), "first");
  EXPECT_EQ(InputQuery_PendingCount(), 2);
  dialogs_.QueueDialogAnswer(true);
  std::vector<PerformedEvent> events = Stage();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Value(events[0], "id"), std::to_string(first));
  // The second opens once the first one's event has run.
  EXPECT_EQ(dialogs_.DialogsOpened(), 2);
  EXPECT_STREQ(dialogs_.LastText(), "second");

  // An answered dialog keeps its answer while a modal one comes and goes.
  dialogs_.QueueDialogAnswer(true);
  Run_HandleAsync();  // delivers the second message
  int32_t input = int32_t(Real("get_string_async", {"p", "d"}));
  dialogs_.QueueDialogAnswer(true, "async answer");
  HTTP_REQ_CONTEXT* r = Async_FindById(input);
  ASSERT_NE(r, nullptr);
  // Ticking by hand lets the request take its answer without firing the event. This has to come
  // before the next answer is queued, or the asynchronous dialog could take the modal one's text.
  r->tick(r);  // answered, not yet delivered
  dialogs_.QueueDialogAnswer(true, "modal answer");
  EXPECT_EQ(Call("get_string", {"p", "d"}).text, "modal answer");
  events = Stage();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Value(events[0], "result"), "async answer");
}

TEST_F(InteractionTest, UnansweredDialogsLeaveNothingBehind) {
  dialogs_.SetHoldDialogs(true);
  Real("get_login_async", {"ann", "pw"});
  Real("show_question_async", {"q"});
  // The question is queued behind the login, so two requests leave one dialog open.
  EXPECT_EQ(dialogs_.OpenDialogCount(), 1);
  // The fixture deletes the requests; their dialog closes with them.
}

TEST_F(InteractionTest, Highscores) {
  Real("highscore_add", {"a", 50});
  Real("highscore_add", {"b", 70});
  Real("highscore_add", {"c", 60});
  // Ranks start at 1 and run from the highest score down: 70, 60, 50. Rank 11 lies past the table
  // and gives an empty name.
  EXPECT_EQ(Real("highscore_value", {1}), 70);
  EXPECT_EQ(Call("highscore_name", {2}).text, "c");
  EXPECT_EQ(Call("highscore_name", {11}).text, "");
  // 65 falls between 70 and 60, so the current score enters at rank 2 under the default name.
  Run_Score = 65;
  Real("highscore_add_current");
  EXPECT_EQ(Call("highscore_name", {2}).text, "DEFAULT");
  Real("highscore_set_strings", {"Top", "---", "esc"});
  Real("highscore_clear");
  // Clearing fills the table with the second string set above.
  EXPECT_EQ(Call("highscore_name", {10}).text, "---");
  Real("highscore_set_font", {"Arial", 12, 0});
  EXPECT_NE(Log().find("Function F_HighscoreSetFont has no implementation.\n\n"), std::string::npos);

  // Static because the drawing lambda has no captures; cleared in case the test is repeated in one
  // process.
  static std::vector<std::string> drawn;
  drawn.clear();
  Interaction_SetTextDrawer([](float x, float y, const char* t) { drawn.push_back(std::to_string(int(x)) + "," +
                                                                               std::to_string(int(y)) + ":" + t); },
                            [](const char* t) { return float(std::strlen(t) * 10); });
  Real("highscore_add", {"z", 5});
  Real("draw_highscore", {10, 20, 110, 220});
  Interaction_SetTextDrawer(nullptr, nullptr);
  // Ten rows with a name and a score each make 20 texts. A row is (220 - 20) / 10 = 20 high, so
  // the second starts at y = 40. Scores are right-aligned: "5" measures 10 wide, so it starts at
  // 110 - 10 = 100.
  ASSERT_EQ(drawn.size(), 20u);
  EXPECT_EQ(drawn[0], "10,20:z");
  EXPECT_EQ(drawn[1], "100,20:5");
  EXPECT_EQ(drawn[2], "10,40:---");
}

TEST_F(InteractionTest, KeyboardAndMouse) {
  // Key 0 asks for no key and key 1 for any key; for the mouse, 0 means no button and -1 any
  // button. Key 256 and button 4 stay 0 in both columns.
  const struct {
    const char* fn;
    Arg key;
    double before, held;
  } cases[] = {{"keyboard_check", 0, 1, 0},       {"keyboard_check", 1, 0, 1},
               {"keyboard_check", 65, 0, 1},      {"keyboard_check", 256, 0, 0},
               {"keyboard_check_pressed", 0, 1, 0}, {"keyboard_check_pressed", 1, 0, 1},
               {"keyboard_check_pressed", 65, 0, 1}, {"keyboard_check_direct", 65, 0, 1},
               {"mouse_check_button", 0, 1, 0},   {"mouse_check_button", -1, 0, 1},
               {"mouse_check_button", 2, 0, 1},   {"mouse_check_button", 4, 0, 0},
               {"mouse_check_button_pressed", 2, 0, 1}};
  for (const auto& c : cases) {
    IO_Clear();
    // Starts a step with cleared input, which the "before" column needs since the previous row
    // left a key and a button down.
    IO_StartStep();
    EXPECT_EQ(Real(c.fn, {c.key}), c.before) << c.fn;
    IO_LiveKeyDown(65);
    IO_LiveMouseDown(2, 0);
    IO_StartStep();
    EXPECT_EQ(Real(c.fn, {c.key}), c.held) << c.fn;
  }
  IO_LiveMouseDown(1, 0);
  IO_LiveMouseDown(3, 0);
  IO_StartStep();
  // -1 clears all buttons, so the check for no button then succeeds.
  Real("mouse_clear", {-1});
  EXPECT_EQ(Real("mouse_check_button", {0}), 1);
  Real("keyboard_set_map", {65, 66});
  EXPECT_EQ(Real("keyboard_get_map", {65}), 66);
  Real("keyboard_unset_map");
  EXPECT_EQ(Real("keyboard_get_map", {65}), 65);
  Real("keyboard_key_press", {70});
  // The direct check sees a simulated press at once, without a new step.
  EXPECT_EQ(Real("keyboard_check_direct", {70}), 1);
  Real("keyboard_key_release", {70});
  EXPECT_EQ(Real("keyboard_check_direct", {70}), 0);
}

namespace {
// Counts the pump calls; the tests reset it before each count.
int g_pumps = 0;
// The window's side of a wait: what each pump call brings in.
std::function<bool(int)> g_pumpAction;
// Counts before calling, so the action sees 1 on the first pump. Returning false means that the
// game is closing.
bool TestPump() { return g_pumpAction(++g_pumps); }
}  // namespace

// The waits pump until the live input shows a key or a button, and give up
// when the pump says the game is closing or when there is no pump at all.
TEST_F(InteractionTest, WaitsPumpUntilInputOrAQuit) {
  Interaction_SetMessagePump(nullptr);
  // A stale key must not end a wait, so the wait has to clear it before looking for input.
  IO_Live()->lastKey = 65;
  Real("keyboard_wait");  // no pump: returns at once
  EXPECT_EQ(IO_Live()->lastKey, 0) << "the wait clears the last key first";

  Interaction_SetMessagePump(TestPump);
  const struct {
    const char* fn;
    int quitAt;  // 0: input arrives at the third pump
    int pumps;
  } cases[] = {{"keyboard_wait", 0, 3}, {"mouse_wait", 0, 3}, {"keyboard_wait", 2, 2}, {"mouse_wait", 1, 1}};
  for (const auto& c : cases) {
    // Removes the input of the previous row, which would otherwise be there when the next wait
    // starts.
    IO_Clear();
    g_pumps = 0;
    // Holds c by reference, so it is valid only during this row; it is replaced after the loop
    // before anything pumps again.
    g_pumpAction = [&](int n) {
      // Sends a key and a button together, so one action can end either kind of wait. A quit at
      // pump 2 comes before this input, which is why that row expects 2 pumps.
      if (n == 3) {
        IO_OnKeyDown(66, false);
        IO_OnMouseDown(1, 5, 5);
      }
      return n != c.quitAt;
    };
    Real(c.fn);
    EXPECT_EQ(g_pumps, c.pumps) << c.fn << " quit at " << c.quitAt;
  }
  g_pumps = 0;
  g_pumpAction = [](int) { return true; };
  for (const char* fn : {"io_handle", "io_clear"}) Real(fn);
  Real("keyboard_clear", {65});
  Real("mouse_clear", {1});
  // Four calls, io_handle, io_clear, keyboard_clear and mouse_clear, pump once each.
  EXPECT_EQ(g_pumps, 4);
  // TearDown does not remove the pump, so the test has to.
  Interaction_SetMessagePump(nullptr);
}

TEST_F(InteractionTest, NotOnThisPlatform) {
  EXPECT_EQ(Real("message_alpha", {0.5}), 0);
  // The whole log is compared, so the call must write this one message and nothing else.
  EXPECT_EQ(Log(), "message_alpha(alpha) not impleneted\n");
  EXPECT_EQ(Real("show_menu", {"a|b", 0}), 0);
  EXPECT_EQ(Real("show_message_ext", {"m", "a", "b", "c"}), 1);
  Result d = Call("get_directory", {""});
  // The kind is checked as well, since empty text alone would not show that a string was returned.
  EXPECT_EQ(d.kind, uint32_t(VALUE_STRING));
  EXPECT_EQ(d.text, "");
  EXPECT_NE(Log().find("get_directory(dname) not implemented.\n"), std::string::npos);
}

TEST_F(InteractionTest, DefaultExtension) {
  // The extension runs from after the first "*." to the next bar and is not split at a semicolon,
  // hence "png;*.jpg". A filter without a bar or a dot, or a null one, gives "".
  const struct {
    const char* filter;
    const char* ext;
  } cases[] = {{"Text|*.txt", "txt"},
               {"Images|*.png;*.jpg|All|*.*", "png;*.jpg"},
               {"All|*", ""},
               {"no bar", ""},
               {nullptr, ""}};
  for (const auto& c : cases) {
    // Prefilled so that a row expecting "" fails if the buffer is left untouched.
    char out[64] = "junk";
    Dialog_DefaultExtension(c.filter, out, sizeof out);
    EXPECT_STREQ(out, c.ext);
  }
}

class FileDialogTest : public GameFoldersTest {
 protected:
  void SetUp() override {
    GameFoldersTest::SetUp();
    Function_FreeTable();
    Host_SetDialogProvider(&dialogs_);
    InitInteractionFunctions();
  }
  void TearDown() override {
    Host_SetDialogProvider(nullptr);
    dialogs_.Reset();
    Function_FreeTable();
    GameFoldersTest::TearDown();
  }
  std::string CallFile(const char* fn, std::vector<const char*> texts) {
    std::vector<ScriptValue> args(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) Value_SetString(&args[i], texts[i]);
    ScriptValue out = {};
    int32_t id = -1;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros need a function returning
    // void.
    EXPECT_TRUE(Function_Find(fn, &id));
    Function_GetRoutine(id)(&out, nullptr, nullptr, int32_t(args.size()), args.data());
    std::string text = out.Kind() == VALUE_STRING && out.str ? out.str : "<none>";
    Value_Free(&out);
    for (ScriptValue& v : args) Value_Free(&v);
    return text;
  }
  // Asks the path mapping for a save or bundle name; the test reads an empty answer as a path the
  // game may not use.
  std::string Mapped(const std::string& name, bool save) {
    char out[4096];
    if (save) LoadSave_SaveFileName(out, sizeof out, name.c_str());
    else LoadSave_BundleFileName(out, sizeof out, name.c_str());
    return out;
  }
  CScriptedDialogProvider dialogs_;
};

TEST_F(FileDialogTest, ChosenNamesAreWhitelisted) {
  std::string picked = root_ / "elsewhere.txt";
  TempFolder::WriteFile(picked, "x");
  EXPECT_EQ(Mapped(picked, false), "");
  EXPECT_EQ(CallFile("get_open_filename", {"Text|*.txt", ""}), "");  // unattended: Cancel
  // A cancelled dialog must not open up the path; after an accepted one the same path maps to
  // itself.
  EXPECT_EQ(Mapped(picked, false), "");
  dialogs_.QueueDialogAnswer(true, picked.c_str());
  EXPECT_EQ(CallFile("get_open_filename_ext", {"Text|*.txt", "a.txt", "/tmp", "Pick"}), picked);
  EXPECT_STREQ(dialogs_.LastTitle(), "Pick");
  EXPECT_EQ(Mapped(picked, false), picked);

  std::string target = root_ / "out";
  dialogs_.QueueDialogAnswer(true, target.c_str());
  // The chosen name has no extension, so the filter's "sav" is added, and the name that becomes
  // usable is the extended one.
  EXPECT_EQ(CallFile("get_save_filename", {"Saves|*.sav", "x"}), target + ".sav");  // the default extension
  EXPECT_EQ(Mapped(target + ".sav", true), target + ".sav");
  EXPECT_EQ(CallFile("get_save_filename", {"Saves|*.sav"}), "");  // wrong count
}

}  // namespace
