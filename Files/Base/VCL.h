// A text holder that trims blanks, used for constant names and number parsing.
#pragma once

struct VCLText {
  char* text = nullptr;  // tracked, NUL-terminated; null when it holds none
};

// The holder takes a copy of the text without leading and trailing blanks
// (bytes 0..32 and 128..255); a blank-only text gives the empty text and a
// null text leaves the holder empty.
void VCL_Trim(VCLText* holder, const char* text);
void VCL_Free(VCLText* holder);
// End-of-game hook of the unit; nothing to do.
void VCL_End();
