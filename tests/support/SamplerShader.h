// A shader that draws what its second sampler "other" holds, for tests of the
// texture given to a shader stage (texture_set_stage).
#pragma once
#include "Tools/AssetWriter/AssetWriter.h"

namespace EndToEnd {

inline AssetWriter::SShaderEntry SamplerShader() {
  AssetWriter::SShaderEntry sampler;
  sampler.name = "sh_other";
  sampler.vertex =
      "#version 120\nuniform mat4 lc_Matrices[5];\n"
      "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  sampler.fragment =
      "#version 120\nuniform sampler2D other;\n"
      "void main() { gl_FragColor = texture2D(other, gl_TexCoord[0].xy); }\n";
  return sampler;
}

}  // namespace EndToEnd
