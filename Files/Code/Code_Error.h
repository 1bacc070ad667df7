// The run-time error report: the engine's one channel for errors met by game
// code. Compile errors are recorded with their line and column; run-time
// errors are framed with the running event, code line and calling scripts,
// shown in the "Code Error" form (unless "-noerrors"), logged, and may abort.
#pragma once
#include <cstdint>

#include "Files/Code/Code_LineInfo.h"

class tagIConsole;

// --- Error state
// The error text of the current compilation or execution (null when none).
const char* Error_GetText();
void Error_SetText(const char* text);  // copies; null clears
// Puts "In script <name>:" before the recorded error text. A text that would
// no longer fit (a deep recursion names every level) stays as it is: its end
// holds the error itself.
void Error_NameScript(const char* name);
// The last message shown (error_last); null reads as empty.
const char* Error_GetLastMessage();
void Error_SetLastMessage(const char* text);
bool Error_GetOccurred();  // error_occurred
void Error_SetOccurred(bool occurred);
bool Error_IsAborting();
// True once a fatal report (an error shown with abort asked for, or any error
// while the game's option makes every error abort) has stopped the game; Abort
// chosen in the form for an ordinary error does not set it. The process shell
// ends such a game with exit code 255.
bool Error_EndedFatally();
// Error display ("-noerrors" clears it) and the game option that makes every error abort.
void Error_SetDisplay(bool on);
bool Error_GetDisplay();
void Error_SetAbortOnEveryError(bool on);
// The failing shader, set before reporting with event type -1.
void Error_SetShader(const char* name, bool fragment);
// Back to the start-of-process state (a new run of the game, and tests).
void Error_ResetState();

// --- Code kinds for Error_Compile
constexpr int32_t CODE_KIND_PROGRAM = 1;

// Records the first compile (or interpreter) error of a pass in the error
// text with its line and column; later ones are dropped while one is pending.
void Error_Compile(const char* source, int32_t codeKind, int32_t position, const char* message);

// Builds the framed report, shows it and logs it. A fatal report (or Abort
// chosen in the form) stops the game with pending room code -400; it does not
// end the process (the shell gives a fatal one's end exit code 255).
void Error_Report(const char* message, bool fatal);
// Shows a message (form, last message, console line) and aborts when asked.
void Error_Show(const char* message, bool abort);
// A start-up message (a bad constant name, a failed preparation step): one
// console line, then an OK box titled "Tolva" unless "-noerrors" turned boxes off.
void Error_ShowMessage(const char* text);
// The "Code Error" form; true when Abort was chosen.
bool Error_ShowForm(const char* text, bool canIgnore);
// The form text Error_ShowForm builds: a rule line, one "\r\n" per line break
// (a pair of break characters counts once), TABs as seven spaces. Tracked; caller frees.
char* Error_FormatFormText(const char* text);

// The error form: filled by each Error_ShowForm.
struct CErrorForm {
  char* text;       // tracked; null after Clear
  bool canIgnore;
  void Init() {}
};
extern CErrorForm g_ErrorForm;

// --- What the report reads from the running bytecode (null when none runs).
class IErrorVariableDump {
 public:
  virtual ~IErrorVariableDump() {}
  virtual bool IsEmpty() const = 0;
  virtual void Dump(tagIConsole* console) const = 0;
};

struct ErrorCallFrame {
  const char* codeName;  // null: no code object, the chain ends here
  const VM_LINE_ENTRY* lineTable;  // null without debug information
  int32_t lineCount;
  int32_t returnOffset;
  const char* source;
};

struct ErrorVMContext {
  const char* codeName;
  const VM_LINE_ENTRY* lineTable;
  int32_t lineCount;
  int32_t offset;
  const char* source;
  int32_t callDepth;
  const ErrorCallFrame* frames;  // innermost first
  int32_t frameCount;
  const IErrorVariableDump* locals;
  const IErrorVariableDump* selfVariables;
};

// The report reaches other modules (the machine's view above, the globals,
// the window, the input, the run globals, the debugger) through the error
// entries of the runtime's services table (Code_Services.h).

// The display's pending changes, applied before any modal box opens.
void Error_ApplyDisplayChanges();

// Set by the debugger link while it evaluates watches: shown errors write no
// console line.
extern uint8_t Debug_ErrorsCaptured;
