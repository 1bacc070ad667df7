// scripts/check-includes on small trees: which includes its written rules
// let through, which they refuse, and the line limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

namespace {

// The script of this test's source tree; a relative source name is relative
// to the build folder, which holds the test executable.
std::string ScriptPath() {
  // __FILE__ is absolute or relative depending on how the compiler was called, so both forms are
  // handled.
  std::string here = __FILE__;
  if (here[0] != '/') {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // readlink adds no terminator, so the length comes from n. On failure the string is empty and
    // the path stays relative to the current folder.
    std::string self(exe, n > 0 ? size_t(n) : 0);
    // With the executable at /b/out/tests and the source ../tests/Scripts/X.cpp this gives
    // /b/out/../tests/Scripts/X.cpp.
    here = self.substr(0, self.rfind('/') + 1) + here;
  }
  // Searching from the end picks the innermost tests folder, so a checkout that itself lies below
  // a folder of that name still works.
  return here.substr(0, here.rfind("/tests/")) + "/scripts/check-includes";
}

// The rules that the trees below are checked against. Base and Platform have empty rows and may
// still include each other through the "Every area" line. The row between the marked tables would
// let Sound include Debug; the cases that expect this to be refused would fail if the script read
// it.
const char* const kRules = R"(# Architecture
Every area may include itself and these: `Files/Base`, `Platform`.
Named only: `Files/Debug`, `Files/Runner`

<!-- rules: areas -->
| Area | Owns | May include | Bound by |
|---|---|---|---|
| `Files/Base` | consoles | | |
| `Platform` | allocator | | |
| `Files/Code` | runtime | | |
| `Files/Sound` | sound | `Files/Code`, `Files/Runner/Runner_Form.h` | |
| `Files/Room` | rooms | `*` | |
| `Files/Debug` | debugger | `*` | |
| `Files/Runner` | start-up | `*`, `Files/Debug` | |
<!-- rules: end -->

| `Files/Sound` | a table outside the markers is prose | `Files/Debug` | |

<!-- rules: files -->
| File | May also include | Why |
|---|---|---|
| `Files/Room/Room_Draw.cpp` | `Files/Debug/Debug_Profiler.h` | frames |
<!-- rules: end -->

<!-- rules: long files -->
| File | Why |
|---|---|
| `Files/Code/Code_VM.cpp` | being split |
<!-- rules: end -->
)";

// Exactly n lines, each ended by a newline, to hit the line limit to the line.
std::string Lines(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += "//\n";
  return text;
}

// A tree that keeps every rule, each rule used once.
std::vector<std::pair<std::string, std::string>> CleanTree() {
  // ARCHITECTURE.md has to stay first, because the tests edit the rules through files[0].
  // Code_VM.cpp is one line over the limit and passes by its row in the long files table.
  // Audio.cpp mixes full, short and oddly spaced includes, and names generated.h, which is not in
  // the tree and is let through.
  return {
      {"ARCHITECTURE.md", kRules},
      {"Platform/Memory.h", "#include \"Files/Base/Console.h\"\n"},
      {"Files/Base/Console.h", "#include \"Platform/Memory.h\"\n"},
      {"Files/Code/Code_Value.h", "#include <cstdint>\n"},
      {"Files/Code/Code_VM.cpp", Lines(2001)},
      {"Files/Debug/Debug_Profiler.h", "#include \"Files/Room/Room_Draw.h\"\n"},
      {"Files/Runner/Runner_Form.h", "#include \"Files/Debug/Debug_Profiler.h\"\n"},
      {"Files/Runner/Runner_Main.h", ""},
      {"Files/Sound/Audio.cpp",
       "#include \"Files/Sound/Audio.h\"\n#include <vector>\n#include \"generated.h\"\n"
       "#include \"Files/Base/Console.h\"\n  #  include \"Code/Code_Value.h\"\n#include \"Runner/Runner_Form.h\"\n"},
      {"Files/Sound/Audio.h", "#include \"../Code/Code_Value.h\"\n"},
      {"Files/Room/Room_Draw.h", "#include \"Files/Sound/Audio.h\"\n"},
      {"Files/Room/Room_Draw.cpp", "#include \"Files/Debug/Debug_Profiler.h\"\n#include \"Files/Code/Code_Value.h\"\n"},
  };
}

struct Result {
  // The script's exit code, or -1 if it could not be started or did not exit normally.
  int code;
  std::string output;
};

// Writes the files to a temporary folder, runs the script on it and returns its exit code with
// everything it printed.
Result Check(const std::vector<std::pair<std::string, std::string>>& files) {
  TempFolder root;
  for (const auto& f : files) {
    std::string path = root / f.first;
    // Creates each parent in turn, starting behind the root: for Files/Room/Room_Draw.h first
    // Files, then Files/Room. mkdir's result is ignored because earlier files may have made the
    // folder already.
    for (size_t at = path.find('/', root.Path().size() + 1); at != std::string::npos; at = path.find('/', at + 1))
      mkdir(path.substr(0, at).c_str(), 0755);
    TempFolder::WriteFile(path, f.second);
  }
  // The quotes keep paths with spaces whole, and 2>&1 brings error messages into the compared
  // output.
  std::string command = "'" + ScriptPath() + "' '" + root.Path() + "' 2>&1";
  Result r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), p)) > 0) r.output.append(chunk, n);
  // Called only after the output is read to its end; waiting earlier could hang on a script
  // blocked by a full pipe.
  int status = pclose(p);
  // A script killed by a signal has no exit code. One the shell cannot run gives 126 or 127, so it
  // is not mistaken for the 1 of a broken rule.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(CheckIncludes, ACleanTreePassesWithEveryKindOfRuleInUse) {
  Result r = Check(CleanTree());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

TEST(CheckIncludes, BrokenRulesFailWithOneLinePerBreak) {
  struct Case {
    const char* name;
    std::string path, content;  // added to the clean tree, or replacing a file of it
    const char* expected;
  };
  // Each case breaks one rule. Sound's row names Runner_Form.h, so Runner_Main.h from the same
  // area is still refused. Rules that have lost their use count as breaks too: Room_Draw.cpp
  // without its Debug include, and Code_VM.cpp at 2000 lines, the largest size within the limit.
  const Case cases[] = {
      {"an area not named", "Files/Sound/Audio_Room.cpp", "#include \"Files/Room/Room_Draw.h\"\n",
       "Files/Sound/Audio_Room.cpp: includes Files/Room/Room_Draw.h, and Files/Sound may not include Files/Room"},
      {"a named header does not open its area", "Files/Sound/Audio_Main.cpp", "#include \"Files/Runner/Runner_Main.h\"\n",
       "Files/Sound/Audio_Main.cpp: includes Files/Runner/Runner_Main.h, and Files/Sound may not include Files/Runner"},
      {"the star leaves out the named-only areas", "Files/Room/Room_Main.cpp", "#include \"Files/Runner/Runner_Main.h\"\n",
       "Files/Room/Room_Main.cpp: includes Files/Runner/Runner_Main.h, and Files/Room may not include Files/Runner"},
      {"a short include is the same header", "Files/Sound/Audio_Debug.cpp", "#include \"Debug/Debug_Profiler.h\"\n",
       "Files/Sound/Audio_Debug.cpp: includes Files/Debug/Debug_Profiler.h, and Files/Sound may not include Files/Debug"},
      {"so is one beside the file", "Files/Sound/Audio_Up.cpp", "#include \"../Debug/Debug_Profiler.h\"\n",
       "Files/Sound/Audio_Up.cpp: includes Files/Debug/Debug_Profiler.h, and Files/Sound may not include Files/Debug"},
      {"a file's own rule is its own", "Files/Room/Room_Class.cpp", "#include \"Files/Debug/Debug_Profiler.h\"\n",
       "Files/Room/Room_Class.cpp: includes Files/Debug/Debug_Profiler.h, and Files/Room may not include Files/Debug"},
      {"Base knows no module", "Files/Base/Console.cpp", "#include \"Files/Code/Code_Value.h\"\n",
       "Files/Base/Console.cpp: includes Files/Code/Code_Value.h, and Files/Base may not include Files/Code"},
      {"an area without a row", "Files/Extra/Extra.cpp", "",
       "Files/Extra/Extra.cpp: its area Files/Extra has no row in the area table"},
      {"a file rule no longer used", "Files/Room/Room_Draw.cpp", "#include \"Files/Code/Code_Value.h\"\n",
       "Files/Room/Room_Draw.cpp: no longer includes Files/Debug/Debug_Profiler.h; remove that rule"},
      {"a long file", "Host/Host_Window.cpp", Lines(2001), "Host/Host_Window.cpp: 2001 lines, over the limit of 2000"},
      {"a long file's row once it is short", "Files/Code/Code_VM.cpp", Lines(2000),
       "Files/Code/Code_VM.cpp: 2000 lines, within the limit now; remove its row to hold it there"},
  };
  for (const Case& c : cases) {
    auto files = CleanTree();
    bool replaced = false;
    // A case for a path already in the tree changes that file in place, so the old content cannot
    // add or hide a break.
    for (auto& f : files)
      if (f.first == c.path) f.second = c.content, replaced = true;
    if (!replaced) files.emplace_back(c.path, c.content);
    // Host has no row in kRules. Without one the long file would also be reported for its area,
    // giving two lines instead of one. The first end marker closes the area table, so the row
    // lands there.
    if (c.path.rfind("Host/", 0) == 0) {
      std::string& rules = files[0].second;
      rules.insert(rules.find("<!-- rules: end -->"), "| `Host` | back ends | | |\n");
    }
    Result r = Check(files);
    EXPECT_EQ(r.code, 1) << c.name;
    // The whole output is compared, so an extra report fails the case as well.
    EXPECT_EQ(r.output, std::string(c.expected) + "\ncheck-includes: the sources break the rules in ARCHITECTURE.md\n")
        << c.name;
  }
}

// The never table wins over an area's row and a file's rule: the include
// fails, and so does the rule that would let it through.
TEST(CheckIncludes, TheNeverTableWinsOverRowsAndFileRules) {
  struct Case {
    const char* never;  // the table's one row
    // The reports in the order the script prints them: first the include, then the rule that
    // allows it.
    std::vector<std::string> expected;
  };
  // One case for each way an include can be allowed: a header named in a row, the star, and a file
  // rule. The forbidden side may be an area or a single header.
  const Case cases[] = {
      {"| `Files/Sound` | `Files/Runner` | loaders from start-up |",
       {"Files/Sound/Audio.cpp: includes Files/Runner/Runner_Form.h, and Files/Sound never includes Files/Runner",
        "Files/Sound: its row allows Files/Runner/Runner_Form.h, and Files/Sound never includes Files/Runner"}},
      {"| `Files/Room` | `Files/Sound/Audio.h` | one header |",
       {"Files/Room/Room_Draw.h: includes Files/Sound/Audio.h, and Files/Room never includes Files/Sound/Audio.h",
        "Files/Room: its row allows *, and Files/Room never includes Files/Sound/Audio.h"}},
      {"| `Files/Room` | `Files/Debug` | no tools |",
       {"Files/Room/Room_Draw.cpp: includes Files/Debug/Debug_Profiler.h, and Files/Room never includes Files/Debug",
        "Files/Room/Room_Draw.cpp: a file rule allows Files/Debug/Debug_Profiler.h, and Files/Room never includes "
        "Files/Debug"}},
  };
  for (const Case& c : cases) {
    auto files = CleanTree();
    std::string& rules = files[0].second;
    // Placed before the files marker, which puts the new table after the area table and outside
    // any other.
    rules.insert(rules.find("<!-- rules: files -->"), std::string("<!-- rules: never -->\n") +
                                                          "| Area | Never includes | Why |\n|---|---|---|\n" +
                                                          c.never + "\n<!-- rules: end -->\n\n");
    Result r = Check(files);
    std::string expected;
    for (const std::string& line : c.expected) expected += line + "\n";
    EXPECT_EQ(r.code, 1) << c.never;
    EXPECT_EQ(r.output, expected + "check-includes: the sources break the rules in ARCHITECTURE.md\n") << c.never;
  }
}

TEST(CheckIncludes, RulesWithoutAnAreaTableAreRefused) {
  auto files = CleanTree();
  files[0].second = "# Architecture\nNo tables.\n";
  Result r = Check(files);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("no area rows"), std::string::npos) << r.output;
  // Removes ARCHITECTURE.md itself, so a missing file is told apart from one without tables.
  files.erase(files.begin());
  r = Check(files);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("ARCHITECTURE.md is missing"), std::string::npos) << r.output;
}

}  // namespace
