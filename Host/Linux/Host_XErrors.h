// X protocol errors while the game runs on SDL's X11 driver. Xlib's own
// handler prints the error and ends the process; a request about a window
// that went away (closed by the window manager or another client, a race
// with SDL's event handling) must not end the game. This handler logs the
// error to the standard error, as a desktop program does, and goes on.
#pragma once
// Installs the handler when the process has libX11 loaded (SDL's X11 driver
// is running); does nothing otherwise. Idempotent.
void HostXErrors_Install();
// Whether the window (an X Window id on that Display) is gone: destroyed by
// another client. False when unknown (no handler installed).
bool HostXErrors_WindowGone(void* display, unsigned long window);
// Puts an unmap notice of that window at the head of the Display's event
// queue: a wait for the unmap of a window that is gone (which the server
// never sends) finds it there; a reader that knows the window no more
// ignores it.
void HostXErrors_ExpectUnmap(void* display, unsigned long window);
// Waits for the server's answers to every request sent on that Display, so
// their errors reach this handler (before it is removed, say).
void HostXErrors_Settle(void* display);
// Puts back the handler that was there before Install (before SDL video stops).
void HostXErrors_Remove();
