// Puts the modules of this build into the frame loop and the game step: event
// dispatch, the step stages, rooms, sound, networking and physics events. The
// graphics, window and platform-service layers install their own services.
#pragma once

// Called once at start-up, before the first pass of the process loop; calling
// it again changes nothing.
void Runner_ConnectModules();
// Fills the script runtime's services (Code_Services.h): the consoles, the
// profiler, the debugger, the world, extensions, resource names, the message
// pump and the error report's; the only place they are filled; part of
// Runner_ConnectModules.
void Runner_ConnectCode();
// Runner_ConnectCode for a process that runs no game (the unit tests, the
// fuzz targets): an error there stops no game and reaches no window, input or
// global variables, so those entries stay empty.
void Runner_ConnectCodeWithoutGame();
// Applies the options of the command line just parsed to the modules that
// read them ("-noaudio", "-networkdebug", "-debug").
void Runner_ApplyModuleOptions();
// The debug overlay of "-debug", or of options.ini's Debug key once the game's
// folder is known and its options.ini read.
void Runner_ApplyDebugOptions();
