// Marks a function that runs only at start-up or exit (registration, hook
// setters, one-time set-up, freeing at the end). The compilers place such
// functions together, next to the static initialisers, so starting touches a
// few pages of code instead of pages all over the executable. They are also
// optimised for size and calls to them are taken as unlikely: never mark code
// that a running game calls again and again.
#pragma once

#define STARTUP_CODE __attribute__((cold))
