// The folders every file operation is resolved against: the game folder (the
// folder of the game file, read-only for the game), the per-user save folder
// and the executable's path. Texts are cached on first use and end in '/'.
#pragma once

// The game file's path; made full against the current folder. Null forgets it.
void Platform_SetGameFilePath(const char* path);
const char* Platform_GetGameFilePath();

// The header values that shape the save folder: the game's name and the flag
// that puts it under the roaming (config) folder. Changing either drops the
// cached save folder.
void Platform_SetGameName(const char* name);
void Platform_SetRoamingSaveFolder(bool roaming);

// The folder of the game file with a trailing '/'; without a game file, the
// executable's folder (an embedded game is named after the executable).
const char* Platform_GetGameFolder();
// $XDG_DATA_HOME (or $XDG_CONFIG_HOME when roaming) followed by the game's
// name and '/'; null when no folder can be determined or the game's name
// could leave that folder. The folder itself is not created here.
const char* Platform_GetSaveFolder();
// The save folder that player_run gave the game it starts: it stands in for
// the worked-out folder across the runs that follow; null returns to that one.
void Platform_SetSaveFolderOverride(const char* folder);
// The running executable's full path.
const char* Platform_GetExePath();

// The working directory: the game file's folder with its trailing separator,
// set once per run from the game file's path (later calls do nothing).
void WorkingDirectory_Init(const char* gameFilePath);
const char* WorkingDirectory_Get();  // null until set

// The '@' file mover: a plain file of the given folder (the game's own folder,
// never the current one) named "a@b" (or "a@b@c") moves to "a/b" ("a/b/c"),
// the folders made as needed. Hidden, read-only and non-plain files stay, as
// do names with an empty, "." or ".." part and names whose new place is taken.
void Platform_MoveAtFiles(const char* folder);

// Frees the cached texts at the end of a run.
void Platform_FreeFolders();
