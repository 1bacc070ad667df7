// The one record of how the game is ending: whichever ending comes first
// (game_end, an error answered Abort, a fatal report, SIGTERM or SIGINT, the
// window's close, the window gone) is kept, and no later room or game command
// overwrites it. Everything that could carry the game on reads it: the frame
// tick's pending room code, the room and game commands, player_run and the
// relaunch after the pass, StartGame, Run_GotoRoom and the event dispatch. So
// once the game is ending no room is built, no game restarts or is relaunched,
// no other event starts, and every instance's Room End and Game End run once
// (a second quit gives the rest of them up).
#pragma once
#include <cstdint>

enum ERunEnding : int32_t {
  RUN_ENDING_NONE = 0,
  RUN_ENDING_GAME_END,     // game_end (or the window's Alt+F4 in a returning game)
  RUN_ENDING_ERROR_ABORT,  // an ordinary error whose form was answered Abort
  RUN_ENDING_FATAL,        // a fatal report (exit code 255)
  RUN_ENDING_SIGTERM,      // SIGTERM or SIGINT
  RUN_ENDING_CLOSE,        // the window's close (and the frame limit, which ends a run as a close)
  RUN_ENDING_WINDOW_GONE,  // the window destroyed by another client: ended as the close
  // Not a reason of its own: a quit heard while the Room End and Game End
  // events of an ending recorded before they began run gives up the running
  // code and every one not yet started.
  RUN_ENDING_SECOND_QUIT,
};

// The recorded reason; RUN_ENDING_NONE while the game goes on.
ERunEnding Run_EndingReason();
bool Run_IsEnding();
// Records `reason` unless an ending is recorded already (the first one
// stays); true when this call recorded it. An error answered Abort and a
// fatal report are the error report's own state (Error_IsAborting, reset with
// it at each pass): they are read, never set, here. RUN_ENDING_SECOND_QUIT
// records nothing but, once the game is ending, gives up the events not yet started.
bool Run_SetEnding(ERunEnding reason);
// True once a second quit gave the game-end events up.
bool Run_EndingHurried();
// Back to no ending: at the start (`passStarts`) and the end of each pass of
// the restart loop. Outside a pass nothing is recorded.
void Run_ClearEnding(bool passStarts);

// While a room's Room End and Game End events run (Run_EndRoom) they start
// whatever the record says, until a second quit.
void Run_SetEndEventsRunning(bool running);
bool Run_EndEventsRunning();
// Whether the engine may start an event now (the dispatch asks before each
// instance's): not once the game is ending, except the Room End and Game End
// events that end it.
bool Run_EventsMayStart();
