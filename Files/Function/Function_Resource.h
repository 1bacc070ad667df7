// The resource built-ins: scripts inspect and change sprites, backgrounds,
// sounds, fonts, scripts, paths, timelines, objects and rooms at run time.
#pragma once

void InitResourceFunctions();
