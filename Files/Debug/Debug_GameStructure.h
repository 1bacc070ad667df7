// The game-structure packet: the code objects with their bytecode and its
// address, the objects and their handlers, the scripts, the names of
// built-ins and variables with the string table, the creation code of rooms
// and placed instances, and the time lines. The debugger computes breakpoint
// addresses from the code addresses it carries.
#pragma once
#include <cstdint>

class IBuffer;

constexpr uint32_t DEBUG_TAG_VERSION = 0x5645525Fu;  // 'VER_'
constexpr uint32_t DEBUG_TAG_CODE = 0x434F4445u;
constexpr uint32_t DEBUG_TAG_OBJECTS = 0x4F424A5Fu;
constexpr uint32_t DEBUG_TAG_SCRIPTS = 0x53435254u;
constexpr uint32_t DEBUG_TAG_NAMES = 0x46554E43u;
constexpr uint32_t DEBUG_TAG_ROOM_CODE = 0x43434F44u;
constexpr uint32_t DEBUG_TAG_TIMELINES = 0x544D4C4Eu;
constexpr uint32_t DEBUG_STRUCTURE_VERSION = 4;

// Writes the whole packet (command 2) from the start of the buffer and
// answers its length.
int32_t Debug_WriteGameStructure(IBuffer* b);

void Debug_WriteCode(IBuffer* b);
void Debug_WriteObjects(IBuffer* b);
void Debug_WriteScripts(IBuffer* b);
void Debug_WriteNames(IBuffer* b);
void Debug_WriteRoomCodes(IBuffer* b);
void Debug_WriteTimelines(IBuffer* b);
