// UTF-8 cursor helpers: the engine writes code points as one to three bytes.
#pragma once
#include <cstdint>

// Writes the code point (its low 16 bits) at the cursor and advances it.
void UTF8_Encode(char** cursor, uint32_t codePoint);
