#include "Host/Host_Zenity.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "Host/Host_Dialog.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> Args(const HostDialogRequest& r, int32_t step = 0) {
  std::vector<std::string> out;
  Zenity_BuildArguments(r, [](const char* a, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(a); },
                        &out, step);
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& a : v)
    if (a == s) return true;
  return false;
}

class ZenityTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Zenity_SetProgram(nullptr);
    LeakCheckedTest::TearDown();
  }
  // A stand-in for zenity that prints a fixed answer and exits with a code.
  std::string FakeProgram(const std::string& output, int code) {
    std::string path = dir_ / "fake-zenity";
    TempFolder::WriteFile(path, "#!/bin/sh\nprintf '" + output + "'\nexit " + std::to_string(code) + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  int32_t RunDialog(const HostDialogRequest& r, char* text, char* password) {
    int32_t t = Zenity_Open(r);
    if (t < 0) return -1;
    HostDialogAnswer a = {text, 64, password, 64};
    int32_t outcome = HOST_DIALOG_PENDING;
    for (int i = 0; i < 500 && outcome == HOST_DIALOG_PENDING; ++i) {
      outcome = Zenity_Poll(t, &a);
      if (outcome == HOST_DIALOG_PENDING) usleep(10000);
    }
    return outcome;
  }
  TempFolder dir_;
};

TEST_F(ZenityTest, ArgumentsKeepEveryTextInOneArgument) {
  Zenity_SetProgram("/usr/bin/zenity");
  // Texts that a shell or an option parser would split stay one argument each.
  HostDialogRequest input = {HOST_FORM_INPUT, "T; rm -rf ~", "a\rb --help", "$(id)", nullptr, nullptr, nullptr};
  std::vector<std::string> a = Args(input);
  EXPECT_EQ(a[0], "/usr/bin/zenity");
  EXPECT_TRUE(Has(a, "--entry"));
  EXPECT_TRUE(Has(a, "--text=a\nb --help"));  // a lone carriage return breaks the line
  EXPECT_TRUE(Has(a, "--entry-text=$(id)"));
  EXPECT_TRUE(Has(a, "--title=T; rm -rf ~"));

  // A login asks for the user name (its default filled in), then for the
  // password; the password's default is never on a command line.
  HostDialogRequest login = {HOST_FORM_LOGIN, nullptr, nullptr, "bob", "hunter2", nullptr, nullptr};
  std::vector<std::string> user = Args(login), password = Args(login, 1);
  EXPECT_TRUE(Has(user, "--entry-text=bob"));
  EXPECT_TRUE(Has(user, "--title=Login"));
  EXPECT_TRUE(Has(password, "--hide-text"));
  EXPECT_TRUE(Has(password, "--title=Login"));
  for (const std::vector<std::string>* step : {&user, &password})
    for (const std::string& arg : *step) EXPECT_EQ(arg.find("hunter2"), std::string::npos) << arg;

  HostDialogRequest save = {HOST_FORM_SAVE_FILE, nullptr, nullptr, "out.png", nullptr,
                            "Images|*.png;*.jpg|All files|*.*", "/tmp/x"};
  std::vector<std::string> s = Args(save);
  EXPECT_TRUE(Has(s, "--save"));
  EXPECT_TRUE(Has(s, "--filename=/tmp/x/out.png"));
  EXPECT_TRUE(Has(s, "--file-filter=Images | *.png *.jpg"));
  EXPECT_TRUE(Has(s, "--file-filter=All files | *.*"));
  HostDialogRequest open = {HOST_FORM_OPEN_FILE, "Pick", nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(Has(Args(open), "--save"));
}

TEST_F(ZenityTest, AnswersComeThroughThePipe) {
  struct Case {
    HostDialogForm form;
    const char* output;
    int code;
    int32_t outcome;
    const char* text;
    const char* password;
  };
  const Case cases[] = {
      {HOST_FORM_INPUT, "typed text\\n", 0, HOST_DIALOG_OK, "typed text", ""},
      {HOST_FORM_INPUT, "ignored", 1, HOST_DIALOG_CANCEL, "", ""},
      // Both steps of a login print this line: it is the user name, then the password.
      {HOST_FORM_LOGIN, "ann|pa|ss\\n", 0, HOST_DIALOG_OK, "ann|pa|ss", "ann|pa|ss"},
      {HOST_FORM_LOGIN, "", 1, HOST_DIALOG_CANCEL, "", ""},
      {HOST_FORM_QUESTION, "", 0, HOST_DIALOG_OK, "", ""},
      {HOST_FORM_QUESTION, "", 1, HOST_DIALOG_CANCEL, "", ""},
      {HOST_FORM_OPEN_FILE, "/home/p/a b.txt\\n", 0, HOST_DIALOG_OK, "/home/p/a b.txt", ""},
      {HOST_FORM_SAVE_FILE, "", 5, HOST_DIALOG_CANCEL, "", ""},
  };
  for (const Case& c : cases) {
    Zenity_SetProgram(FakeProgram(c.output, c.code).c_str());
    char text[64] = "", password[64] = "";
    HostDialogRequest r = {c.form, "t", "x", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(RunDialog(r, text, password), c.outcome) << c.output;
    EXPECT_STREQ(text, c.text);
    EXPECT_STREQ(password, c.password);
  }
}

TEST_F(ZenityTest, MissingProgramAndClosedDialogs) {
  Zenity_SetProgram("/nonexistent/zenity");
  HostDialogRequest r = {HOST_FORM_MESSAGE, "t", "x", nullptr, nullptr, nullptr, nullptr};
  char text[64] = "", password[64] = "";
  // posix_spawnp may start and then fail to exec: either way the answer is Cancel.
  int32_t outcome = RunDialog(r, text, password);
  EXPECT_TRUE(outcome == -1 || outcome == HOST_DIALOG_CANCEL);

  std::string slow = dir_ / "slow";
  TempFolder::WriteFile(slow, "#!/bin/sh\nexec sleep 30\n");
  chmod(slow.c_str(), 0755);
  Zenity_SetProgram(slow.c_str());
  int32_t t = Zenity_Open(r);
  ASSERT_GE(t, 0);
  HostDialogAnswer a = {text, 64, password, 64};
  EXPECT_EQ(Zenity_Poll(t, &a), HOST_DIALOG_PENDING);
  Zenity_Close(t);  // ends the process without waiting for it
  EXPECT_EQ(Zenity_Poll(t, &a), HOST_DIALOG_CANCEL);
}

// A dialog closed while its process ignores SIGTERM: the process is killed
// after a short grace and reaped, so neither it nor a zombie stays.
TEST_F(ZenityTest, CloseEndsAProcessThatIgnoresSigterm) {
  std::string stubborn = dir_ / "stubborn";
  TempFolder::WriteFile(stubborn, "#!/bin/sh\ntrap '' TERM\necho $$ >'" + (dir_ / "pid") + "'\nexec sleep 3600\n");
  chmod(stubborn.c_str(), 0755);
  Zenity_SetProgram(stubborn.c_str());
  HostDialogRequest r = {HOST_FORM_INPUT, "t", "x", nullptr, nullptr, nullptr, nullptr};
  int32_t t = Zenity_Open(r);
  ASSERT_GE(t, 0);
  long pid = 0;
  for (int i = 0; i < 1000 && pid <= 0; ++i, usleep(10000)) pid = std::atol(dir_.ReadLine("pid").c_str());
  ASSERT_GT(pid, 0);
  Zenity_Close(t);
  // Reaped: the pid names no process, not even a zombie.
  EXPECT_NE(kill(pid_t(pid), 0), 0);
}

class ScriptedDialogTest : public LeakCheckedTest {};

TEST_F(ScriptedDialogTest, QueuedAnswersThenUnattendedDefaults) {
  CScriptedDialogProvider p;
  char text[16], password[16];
  HostDialogAnswer a = {text, sizeof text, password, sizeof password};
  HostDialogRequest login = {HOST_FORM_LOGIN, "Login", nullptr, "bob", "pw", nullptr, nullptr};
  HostDialogRequest file = {HOST_FORM_OPEN_FILE, "Open", nullptr, "a.txt", nullptr, "Text|*.txt", nullptr};
  ASSERT_TRUE(p.QueueDialogAnswer(true, "a long answer that does not fit", "secret"));
  ASSERT_TRUE(p.QueueDialogAnswer(false));
  EXPECT_EQ(HostDialog_Run(&p, login, &a), HOST_DIALOG_OK);
  EXPECT_STREQ(text, "a long answer t");  // cut to the buffer
  EXPECT_STREQ(password, "secret");
  EXPECT_EQ(HostDialog_Run(&p, login, &a), HOST_DIALOG_CANCEL);
  EXPECT_EQ(HostDialog_Run(&p, login, &a), HOST_DIALOG_OK);  // unattended: the defaults
  EXPECT_STREQ(text, "bob");
  EXPECT_STREQ(password, "pw");
  EXPECT_EQ(HostDialog_Run(&p, file, &a), HOST_DIALOG_CANCEL);  // nobody picks a file
  EXPECT_STREQ(p.LastFilter(), "Text|*.txt");
  EXPECT_EQ(p.DialogsOpened(), 4);

  p.SetHoldDialogs(true);
  int32_t t = p.OpenDialog(login);
  EXPECT_EQ(p.PollDialog(t, &a), HOST_DIALOG_PENDING);
  EXPECT_EQ(p.OpenDialogCount(), 1);
  p.CloseDialog(t);
  EXPECT_EQ(p.OpenDialogCount(), 0);
  p.QueueDialogAnswer(true, "left over", "pw");  // Reset frees what is still queued
}

TEST_F(ScriptedDialogTest, CopyTextNeverSplitsACharacter) {
  char out[4];
  HostDialog_CopyText(out, sizeof out, "ab\xC3\xA9");  // 'é' needs bytes 3 and 4
  EXPECT_STREQ(out, "ab");
  HostDialog_CopyText(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
}

}  // namespace
