// OpenAL reads its configuration once per process and keeps it: a device
// opened in the test process would fix the device of every game a later test
// forks (a run meant to have none would play). Tests that open one do so in
// a child process.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Runs `body` in a forked child: its failures print there and fail the test
// here, and a skip there skips here.
inline void RunInOpenALChild(const std::function<void()>& body) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    int code = ::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? 2 : 0;
    fflush(stdout);
    fflush(stderr);
    _exit(code);  // no leak report: the driver's own allocations live to the end
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "skipped in the child (reason above)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}
