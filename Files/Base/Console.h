// What every developer-facing line is written through. The consoles
// themselves live with the debug module; lower layers see only this.
#pragma once
#include <cstdint>

class tagIConsole {
 public:
  virtual ~tagIConsole() {}
  virtual bool Query(int32_t, int32_t) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};
