// The debugger's side of the link for tests: a plain loopback TCP client.
// `pump` runs between waits: the engine's poll when the test drives the
// engine itself, nothing when the game runs on its own thread.
#pragma once
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Files/Debug/Debug_Link.h"
#include "Files/Networking/Network_Socket.h"
#include "Host/Host_Socket.h"

namespace debugclient {

using Pump = void (*)();

inline uint32_t WordAt(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void Put(std::vector<uint8_t>& p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p.push_back(uint8_t(v >> (8 * k)));
}
inline bool Readable(HostSocket s, int32_t ms) {
  uint8_t r = 0;
  return HostSocket_PollReadable(&s, 1, &r, ms * 1000) > 0 && r;
}
inline bool SendAll(HostSocket s, const std::vector<uint8_t>& bytes) {
  const uint8_t* p = bytes.data();
  int32_t n = int32_t(bytes.size());
  while (n > 0) {
    int32_t k = HostSocket_Send(s, p, n);
    if (k <= 0) return false;
    p += k;
    n -= k;
  }
  return true;
}
// Exactly n bytes within about twenty seconds: the engine answers at its
// next frame, which a loaded machine may take seconds over. A closed link
// ends the wait at once.
inline bool ReadExactly(HostSocket s, uint8_t* out, uint32_t n, Pump pump) {
  uint32_t got = 0;
  for (int tries = 0; got < n && tries < 4000; ++tries) {
    if (pump) pump();
    if (!Readable(s, 5)) continue;
    int32_t k = HostSocket_Receive(s, out + got, int32_t(n - got));
    if (k <= 0) return false;
    got += uint32_t(k);
  }
  return got == n;
}
// A request: the header with the real length, then the payload.
inline std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> p;
  for (uint32_t v : {DEBUG_MAGIC, DEBUG_HEADER_WORD, uint32_t(16 + payload.size()), command}) Put(p, v);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> p;
  for (uint32_t w : words) Put(p, w);
  return p;
}
// The token request's payload: a string with its NUL counted.
inline std::vector<uint8_t> TokenPayload(const char* token) {
  uint32_t n = uint32_t(std::strlen(token) + 1);
  std::vector<uint8_t> p;
  Put(p, n);
  p.insert(p.end(), token, token + n);
  return p;
}
// One whole reply, or nothing when none came (or the link closed).
inline std::vector<uint8_t> Reply(HostSocket s, Pump pump) {
  std::vector<uint8_t> r(12);
  if (!ReadExactly(s, r.data(), 12, pump)) return {};
  uint32_t length = WordAt(&r[4]);
  if (length < 12 || length > DEBUG_MAX_PACKET) return {};
  r.resize(length);
  if (length > 12 && !ReadExactly(s, r.data() + 12, length - 12, pump)) return {};
  return r;
}
// Connects and passes the engine's greeting handshake; with a token, also
// gives it and waits for its acceptance. HOST_NO_SOCKET on any refusal.
inline HostSocket Connect(uint16_t port, const char* token, Pump pump) {
  HostSocket s = HostSocket_Create(false);
  if (s == HOST_NO_SOCKET) return s;
  if (HostSocket_Connect(s, 0x7F000001u, port) != 0) {
    HostSocket_Close(s);
    return HOST_NO_SOCKET;
  }
  uint8_t greeting[NETWORK_GREETING_SIZE];
  std::vector<uint8_t> answer = Words({NETWORK_ANSWER_WORD1, NETWORK_ANSWER_WORD2, uint32_t(NETWORK_ANSWER_SIZE)});
  answer.resize(NETWORK_ANSWER_SIZE, 0);
  uint8_t reply[NETWORK_REPLY_SIZE];
  bool ok = ReadExactly(s, greeting, sizeof greeting, pump) && SendAll(s, answer) &&
            ReadExactly(s, reply, sizeof reply, pump) && WordAt(reply) == NETWORK_REPLY_WORD1;
  if (ok && token) {
    std::vector<uint8_t> accepted = (SendAll(s, Packet(DEBUG_COMMAND_TOKEN, TokenPayload(token))), Reply(s, pump));
    ok = accepted.size() == 16 && WordAt(&accepted[8]) == DEBUG_COMMAND_TOKEN && WordAt(&accepted[12]) == 1;
  }
  if (!ok) {
    HostSocket_Close(s);
    return HOST_NO_SOCKET;
  }
  return s;
}
// True when the engine closed the connection (end of stream seen).
inline bool ClosedByEngine(HostSocket s, Pump pump) {
  uint8_t b[256];
  for (int k = 0; k < 200; ++k) {
    if (pump) pump();
    if (!Readable(s, 5)) continue;
    if (HostSocket_Receive(s, b, sizeof b) <= 0) return true;
  }
  return false;
}

}  // namespace debugclient
