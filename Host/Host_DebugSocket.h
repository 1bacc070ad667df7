// The debugger link's own small TCP layer: a non-blocking listener on the
// loopback address and its connections. Handles are small integers; -1 is none.
#pragma once
#include <cstdint>

// Listens on 127.0.0.1 at the port (0: any free port, written to *boundPort).
int32_t HostDebug_Listen(uint16_t port, uint16_t* boundPort);
// A waiting connection, made non-blocking; -1 when none waits.
int32_t HostDebug_Accept(int32_t listener);
// Bytes read (> 0); 0 when the peer closed; -1 when nothing is there; -2 on an error.
int32_t HostDebug_Recv(int32_t handle, void* buffer, int32_t capacity);
// Sends every byte, waiting up to timeoutMs for room; false on an error or timeout.
bool HostDebug_SendAll(int32_t handle, const void* bytes, int32_t length, int32_t timeoutMs);
// A blocking connection to 127.0.0.1 (the debugger's side, for tools and tests).
int32_t HostDebug_Connect(uint16_t port);
// Waits up to timeoutMs for bytes to read; true when some are there (or the peer closed).
bool HostDebug_WaitReadable(int32_t handle, int32_t timeoutMs);
void HostDebug_Close(int32_t handle);
