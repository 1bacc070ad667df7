// The shader built-ins, texture_set_stage and the texel-size queries.
#pragma once

void InitShaderFunctions();
