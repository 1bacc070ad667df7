#include "Host/Host_RenderDevice.h"

uint32_t HostRender_VertexCount(int32_t kind, uint32_t n) {
  switch (kind) {
    case HPT_LINELIST: return n * 2;
    case HPT_LINESTRIP: return n + 1;
    case HPT_TRIANGLELIST: return n * 3;
    case HPT_TRIANGLESTRIP:
    case HPT_TRIANGLEFAN: return n + 2;
    default: return n;
  }
}

const HostCaps& HostRender_Capabilities() {
  // Four targets, shader model 3 style programs (GLSL), table and vertex fog.
  static const HostCaps kCaps = {4, 0xFFFE0300u, 0xFFFF0300u, true, true, 4096};
  return kCaps;
}

bool HostRender_FormatSupported(HostFormat f) {
  switch (f) {
    case HFMT_A8R8G8B8:
    case HFMT_X8R8G8B8:
    case HFMT_A4R4G4B4:
    case HFMT_R16F:
    case HFMT_R32F:
    case HFMT_D16:
    case HFMT_D32:
    case HFMT_D24S8:
    case HFMT_DXT1:
    case HFMT_DXT2:
    case HFMT_DXT3:
    case HFMT_DXT4:
    case HFMT_DXT5: return true;
    default: return false;
  }
}
