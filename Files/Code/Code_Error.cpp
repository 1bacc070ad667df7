#include "Files/Code/Code_Error.h"

#include "Files/Debug/Debug_Console.h"

void Error_Report(const char* message, bool fatal) {
  OutputConsole->Output("ERROR!!! :: %s\n", message ? message : "");
  (void)fatal;
}
