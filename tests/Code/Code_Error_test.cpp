/*
 * Checks how errors are worded, shown, logged and turned into an abort. The fixture replaces the
 * engine services with small lambdas that write into g_calls, and a scripted dialog provider
 * answers the form from a queue. A report takes its heading from the Run_Event globals and the VM
 * context, goes to the console and the form, and stays readable through Error_GetLastMessage.
 * Error state is global and an abort silences later reports, so it is reset around each fixture
 * test and sometimes within one. The last test runs a fatal error in a child process.
 */
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"

#include <cstring>
#include <string>

#include "Files/Code/Code_EventName.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Host/Host_Dialog.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

const std::string kHash(92, '#');
// Each rule is 92 characters, or 93 with its line break, a length the size check on the long
// message relies on.
const std::string kDash(92, '-');

// Records what the report asked of the rest of the engine.
struct Calls {
  // -1 means that no room change was asked for; an abort is expected to put -400 here.
  int32_t pendingRoomCode = -1;
  int postQuit = 0, clearInput = 0, display = 0, pauses = 0;
  bool debugger = false;
  std::string pausedWith;
  const ErrorVMContext* context = nullptr;
  const IErrorVariableDump* globals = nullptr;
};
// The service lambdas capture nothing, so what they record has to live in a global; SetUp replaces
// it with a fresh one for each test.
Calls g_calls;

// Stands in for a variable table. It keeps only the pointer, so the text must outlive it, and an
// empty text makes IsEmpty true.
class FakeVariables : public IErrorVariableDump {
 public:
  explicit FakeVariables(const char* lines) : lines_(lines) {}
  bool IsEmpty() const override { return lines_[0] == '\0'; }
  void Dump(tagIConsole* console) const override { console->Output("%s", lines_); }

 private:
  const char* lines_;
};

const char* ObjectName(int32_t index) { return index == 4 ? "obj_player" : nullptr; }

class ErrorTest : public LeakCheckedTest {
 protected:
  // The services as start-up connected them, put back after the test.
  const SCodeServices services_ = Code_Services();
  void SetUp() override {
    g_calls = Calls();
    Error_ResetState();
    Run_EventType = Run_EventNumber = Run_EventObject = Run_EventAction = 0;
    SCodeServices& s = Code_Services();
    s.ErrorContext = [] { return g_calls.context; };
    s.GlobalVariables = [] { return g_calls.globals; };
    s.TimeLineName = [](int32_t index) -> const char* { return index == 2 ? "tl_intro" : nullptr; };
    s.ApplyDisplayChanges = [] { ++g_calls.display; };
    s.SettleBeforeModal = nullptr;
    s.ClearInput = [] { ++g_calls.clearInput; };
    s.SetPendingRoomCode = [](int32_t code) { g_calls.pendingRoomCode = code; };
    s.PostQuit = [] { ++g_calls.postQuit; };
    s.DebuggerTakesErrors = [] { return g_calls.debugger; };
    s.DebuggerPause = [](const char* text) {
      ++g_calls.pauses;
      g_calls.pausedWith = text ? text : "";
    };
    Code_Services().ObjectName = ObjectName;
    Host_SetDialogProvider(&dialogs_);
  }
  // Members of the fixture are destroyed only after TearDown, so the dialog provider is
  // disconnected and reset here, ahead of the base class leak check.
  void TearDown() override {
    Host_SetDialogProvider(nullptr);
    Code_Services() = services_;
    Error_ResetState();
    Run_EventType = Run_EventNumber = Run_EventObject = Run_EventAction = 0;
    dialogs_.Reset();
    LeakCheckedTest::TearDown();
  }
  std::string Report(const char* message, bool fatal) {
    testing::internal::CaptureStdout();
    Error_Report(message, fatal);
    return testing::internal::GetCapturedStdout();
  }
  // The formatted text belongs to the caller, so it is copied into a string and then given back to
  // MemoryManager.
  static std::string FormText(const std::string& text) {
    char* f = Error_FormatFormText(text.c_str());
    std::string out = f;
    MemoryManager::Free(f);
    return out;
  }
  CScriptedDialogProvider dialogs_;
};

// --- Compile errors

TEST_F(ErrorTest, CompileErrorTexts) {
  struct Case {
    const char* source;
    int32_t kind, position;
    const char* text;
  } cases[] = {
      {"x = ;", 1, 0, "Error in code at line 1:\n   x = ;\n\nat position 1: bad"},
      // A CRLF line is quoted without its CR.
      {"a = 1;\r\nb = ;\r\nc", 1, 12, "Error in code at line 2:\n   b = ;\n\nat position 5: bad"},
      {"a\nbc", 1, 999, "Error in code at line 2:\n   bc\n\nat position 3: bad"},
      {"a\nbc", 1, -7, "Error in code at line 1:\n   a\n\nat position 1: bad"},
      {"1 + * 2", 0, 4, "Error in expression: 1 + * 2\n position 5: bad"},
      {nullptr, 1, 3, "Error in code at line 1:\n   \n\nat position 1: bad"},
  };
  for (const Case& c : cases) {
    // While this flag is set further compile errors are dropped, so it is cleared before each
    // case.
    g_ErrorPending = false;
    Error_Compile(c.source, c.kind, c.position, "bad");
    EXPECT_TRUE(g_ErrorPending);
    ASSERT_NE(Error_GetText(), nullptr);
    EXPECT_STREQ(Error_GetText(), c.text) << (c.source ? c.source : "(null)");
  }
}

TEST_F(ErrorTest, FirstCompileErrorWins) {
  Error_Compile("one", 1, 0, "first");
  Error_Compile("two", 1, 0, "second");
  EXPECT_NE(std::strstr(Error_GetText(), "first"), nullptr);
  g_ErrorPending = false;  // a new pass
  Error_Compile("two", 1, 0, "second");
  EXPECT_NE(std::strstr(Error_GetText(), "second"), nullptr);
}

// --- The form text

TEST_F(ErrorTest, FormTextNormalisesBreaksAndTabs) {
  // Two neighbouring break characters in any mix count as one break, so "\n\n" gives one CRLF and
  // "\n\n\n" gives two. A tab becomes seven spaces.
  const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb", "a\r\nb"},  {"a\nb", "a\r\nb"},       {"a\n\rb", "a\r\nb"},  {"a\n\nb", "a\r\nb"},
      {"a\n\n\nb", "a\r\n\r\nb"}, {"\tx", "       x"}, {"end\n", "end\r\n"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormText(c.in), head + c.out) << c.in;
}

TEST_F(ErrorTest, FormTextWithManyTabsGrows) {
  std::string tabs(20000, '\t');
  // The head takes 2 + 43 + 2 = 47 characters, and seven spaces for each of the 20000 tabs bring
  // the total to 140047.
  EXPECT_EQ(FormText(tabs).size(), 47u + 20000u * 7u);
}

// --- Reports

TEST_F(ErrorTest, ObjectEventReportIsShownLoggedAndKept) {
  Run_EventType = 5;
  Run_EventNumber = 37;
  Run_EventObject = 4;
  dialogs_.QueueAnswer(0);  // Ignore
  std::string out = Report("boom", false);
  // Run_EventAction is 0 and the heading counts actions from 1. Type 5 with number 37 gives the
  // keyboard wording, and object 4 is the one index ObjectName knows.
  const std::string report = kHash + "\nERROR in\naction number 1\nof Keyboard Event for <Left> Key\n"
                                     "for object obj_player:\n\n\nboom\n" + kHash + "\n";
  EXPECT_EQ(out, "ERROR!!! :: " + report + "\n");
  ASSERT_EQ(dialogs_.ShownCount(), 1);
  EXPECT_STREQ(dialogs_.LastTitle(), "Code Error");
  EXPECT_EQ(dialogs_.LastButtonCount(), 4);  // Abort, Ignore, Copy, Clear
  EXPECT_EQ(dialogs_.LastText(), FormText(report));
  EXPECT_STREQ(Error_GetLastMessage(), report.c_str());
  EXPECT_TRUE(Error_GetOccurred());
  EXPECT_FALSE(Error_IsAborting());
  EXPECT_EQ(g_calls.pendingRoomCode, -1);
  EXPECT_EQ(g_calls.clearInput, 1);
  EXPECT_GE(g_calls.display, 1);
}

TEST_F(ErrorTest, FatalReportWithStackFramesAndDumps) {
  const char* scriptSource = "x = 1;\ny = bad();\n";
  const VM_LINE_ENTRY scriptLines[] = {{0, 0}, {8, 7}};
  const char* eventSource = "// header\n#line lcl_Object_obj_player_Step_0_2 10\nfoo();\nscr_hit();\n";
  const VM_LINE_ENTRY eventLines[] = {{0, 51}, {16, 58}};
  // Three frames are passed but the expected stack lists two, so the last one must stay out. The
  // second has no line table or source and is listed by name alone.
  const ErrorCallFrame frames[] = {
      {"Object.obj_player.Step.0", eventLines, 2, 20, eventSource},
      {"lcl_Object_obj_boot_Create_0", nullptr, 0, 0, nullptr},
      {"never_shown", nullptr, 0, 0, nullptr},
  };
  FakeVariables locals("a(100001) = 1\n"), self(""), globals("score(5) = 10\n");
  ErrorVMContext ctx = {"scr_hit", scriptLines, 2, 12, scriptSource, 2, frames, 3, &locals, &self};
  g_calls.context = &ctx;
  g_calls.globals = &globals;
  Run_EventType = 3;
  Run_EventObject = 4;

  std::string out = Report("boom", true);
  const std::string report = kHash + "\nFATAL ERROR in\naction number 2\nof  Step Event0\nfor object obj_player:"
                                     "\n\n\nboom\n at scr_hit (line 2) - y = bad();\n" + kHash + "\n" + kDash +
                             "\nstack frame is\nscr_hit (line 2)\n"
                             "called from - lcl_Object_obj_player_Step_0_2 (line 11) - scr_hit();\n"
                             "lcl_Object_obj_boot_Create_0\n";
  // The variable dumps go to the console only; the kept message ends with the stack. The self dump
  // is empty, so its section is left out altogether.
  EXPECT_EQ(out, "ERROR!!! :: " + report + "\n" + kDash + "\nLocal Variables : \na(100001) = 1\n" + kDash +
                     "\nGlobal Variables : \nscore(5) = 10\n");
  EXPECT_EQ(dialogs_.LastButtonCount(), 3);  // no Ignore for a fatal error
  EXPECT_TRUE(Error_IsAborting());
  EXPECT_EQ(g_calls.pendingRoomCode, -400);
  EXPECT_EQ(g_calls.postQuit, 1);

  // Once aborting, later reports show and log nothing.
  std::string later = Report("after", false);
  EXPECT_EQ(later, "");
  EXPECT_EQ(dialogs_.ShownCount(), 1);
  EXPECT_STREQ(Error_GetLastMessage(), report.c_str());
}

TEST_F(ErrorTest, ActionNumberFromDirectiveNameAndPlainCodeLine) {
  const char* source = "\n#line lcl_Object_obj_a_Create_0 1\nfail();\n";
  // Offset 36 falls inside the fail() line, which the directive numbers 1. The name in the
  // directive also replaces "whatever", and its final 0 becomes the action number.
  const VM_LINE_ENTRY lines[] = {{0, 36}};
  ErrorVMContext ctx = {"whatever", lines, 1, 4, source, 0, nullptr, 0, nullptr, nullptr};
  g_calls.context = &ctx;
  dialogs_.QueueAnswer(0);
  Report("m", false);
  EXPECT_NE(std::string(Error_GetLastMessage()).find("action number 0\n"), std::string::npos);
  EXPECT_NE(std::string(Error_GetLastMessage()).find(" at lcl_Object_obj_a_Create_0 (line 1) - fail();\n"),
            std::string::npos);

  // Without a line table and source the report can give only the name of the code, with no line
  // number or quoted text.
  ErrorVMContext bare = {"scr_plain", nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
  g_calls.context = &bare;
  dialogs_.QueueAnswer(0);
  Report("m", false);
  EXPECT_NE(std::string(Error_GetLastMessage()).find("\nat scr_plain\n" + kHash), std::string::npos);
}

TEST_F(ErrorTest, ShaderAndTimeLineHeadings) {
  Run_EventType = -1;
  // With a shader set, its own heading takes the place of the event and action lines; true selects
  // the fragment wording.
  Error_SetShader("sh_glow", true);
  Report("syntax error", true);
  EXPECT_EQ(std::string(Error_GetLastMessage()),
            kHash + "\nFATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nsyntax error\n\n" +
                kHash + "\n");

  // The fatal report above left the state aborting, which would silence the next report, so it has
  // to be reset first.
  Error_ResetState();
  // Type 100000 stands for a time line: the event number is then the step, and the event object is
  // the index of the time line.
  Run_EventType = 100000;
  Run_EventNumber = 30;
  Run_EventObject = 2;
  dialogs_.QueueAnswer(0);
  Report("late", false);
  EXPECT_EQ(std::string(Error_GetLastMessage()),
            kHash + "\nERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nlate\n" + kHash + "\n");
}

TEST_F(ErrorTest, NoErrorsLogsWithoutFormAndFatalStillAborts) {
  Error_SetDisplay(false);
  FakeVariables globals("g(1) = 1\n");
  g_calls.globals = &globals;
  std::string out = Report("soft", false);
  // Searching backwards from index 0 can match only at the very start, so this checks the prefix
  // of the output.
  EXPECT_EQ(out.rfind("ERROR!!! :: ", 0), 0u);
  EXPECT_EQ(out.find("Global Variables"), std::string::npos);  // no dumps either
  EXPECT_EQ(dialogs_.ShownCount(), 0);
  EXPECT_TRUE(Error_GetOccurred());
  EXPECT_NE(Error_GetLastMessage(), nullptr);
  EXPECT_FALSE(Error_IsAborting());

  Report("hard", true);
  EXPECT_EQ(dialogs_.ShownCount(), 0);
  EXPECT_TRUE(Error_IsAborting());
  EXPECT_EQ(g_calls.pendingRoomCode, -400);
}

TEST_F(ErrorTest, AbortChosenInTheFormAbortsANonFatalError) {
  dialogs_.QueueAnswer(1);
  Report("x", false);
  EXPECT_TRUE(Error_IsAborting());
  EXPECT_EQ(g_calls.pendingRoomCode, -400);
}

TEST_F(ErrorTest, AbortOnEveryErrorOptionAndCapturedErrors) {
  // With this option even a non-fatal error loses its Ignore button. No answer is queued, so the
  // form falls back to Abort.
  Error_SetAbortOnEveryError(true);
  Debug_ErrorsCaptured = 1;
  std::string out = Report("x", false);
  EXPECT_EQ(out, "");  // no console line while captured
  EXPECT_EQ(dialogs_.LastButtonCount(), 3);
  EXPECT_TRUE(Error_IsAborting());
}

TEST_F(ErrorTest, LongMessageIsCutInTheHeadingOnly) {
  std::string big(40000, 'm');
  dialogs_.QueueAnswer(0);
  testing::internal::CaptureStdout();
  Error_Show(big.c_str(), false);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::strlen(Error_GetLastMessage()), 40000u);  // Error_Show keeps it whole
  dialogs_.QueueAnswer(0);
  Report(big.c_str(), false);
  const std::string last = Error_GetLastMessage();
  // The heading and message together are cut to 32767 characters, followed by a line break and set
  // between two rules of 93.
  EXPECT_EQ(last.size(), 93u + 32767u + 1u + 93u);
}

// --- The form's buttons

TEST_F(ErrorTest, FormCopyClearAndCloseKeepItOpen) {
  // The answers are Copy, close, Clear, Copy again and Ignore. Only Ignore ends the form, so it is
  // shown five times, and the second Copy finds no text and leaves the clipboard as it was.
  for (int32_t id : {1063, -1, 1064, 1063, 0}) dialogs_.QueueAnswer(id);
  EXPECT_FALSE(Error_ShowForm("text", true));
  EXPECT_EQ(dialogs_.ShownCount(), 5);
  EXPECT_EQ(std::string(dialogs_.Clipboard()), FormText("text"));  // copied before Clear
  EXPECT_STREQ(dialogs_.LastText(), " ");
  EXPECT_EQ(g_ErrorForm.text, nullptr);

  // Ignore is not on a form that cannot be ignored; unattended, Abort is the default.
  dialogs_.QueueAnswer(0);
  EXPECT_TRUE(Error_ShowForm("text", false));
  EXPECT_FALSE(g_ErrorForm.canIgnore);
  EXPECT_NE(g_ErrorForm.text, nullptr);
}

TEST_F(ErrorTest, ConnectedDebuggerPausesInsteadOfTheForm) {
  g_calls.debugger = true;
  // The result is false, meaning no abort, although this error may not be ignored: the debugger
  // takes over and gets the same formatted text the form would show.
  EXPECT_FALSE(Error_ShowForm("oops", false));
  EXPECT_EQ(dialogs_.ShownCount(), 0);
  EXPECT_EQ(g_calls.pauses, 1);
  EXPECT_EQ(g_calls.pausedWith, FormText("oops"));
}

}  // namespace

namespace {

// A fatal error reports (the form answers Abort when nobody is there) and
// the process ends with a failure status.
TEST(ErrorFatalDeathTest, FatalErrorEndsTheProcessWithFailure) {
  // The threadsafe style starts the test program afresh for the child instead of carrying on from
  // a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CScriptedDialogProvider unattended;
        Host_SetDialogProvider(&unattended);
        Error_Fatal("value %d is wrong", 3);
      },
      testing::ExitedWithCode(255), "");
}

}  // namespace
