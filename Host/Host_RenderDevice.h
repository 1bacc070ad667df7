// The rendering device: the calls the engine makes of a Direct3D 9 style
// device, with its numbers for states, formats and flags. Two devices stand
// behind it: OpenGL (Host_RenderDeviceGL) and a recording device that keeps
// every call and the vertex data drawn, for tests (Host_RenderDeviceRecording).
// Textures, surfaces and vertex buffers are opaque objects of the device.
#pragma once
#include <cstdint>

struct HostTexture;
struct HostSurface;
struct HostVertexBuffer;
struct HostShader;
struct HostVertexDeclaration;

// Result codes of TestCooperativeLevel.
constexpr int32_t HOST_DEVICE_OK = 0;
constexpr int32_t HOST_DEVICE_LOST = 1;
constexpr int32_t HOST_DEVICE_NOTRESET = 2;

// Render-state numbers (the device's own numbering).
enum HostRenderState : int32_t {
  HRS_ZENABLE = 7, HRS_FILLMODE = 8, HRS_SHADEMODE = 9, HRS_ZWRITEENABLE = 14, HRS_ALPHATESTENABLE = 15,
  HRS_LASTPIXEL = 16, HRS_SRCBLEND = 19, HRS_DESTBLEND = 20, HRS_CULLMODE = 22, HRS_ZFUNC = 23,
  HRS_ALPHAREF = 24, HRS_ALPHAFUNC = 25, HRS_DITHERENABLE = 26, HRS_ALPHABLENDENABLE = 27,
  HRS_FOGENABLE = 28, HRS_SPECULARENABLE = 29, HRS_FOGCOLOR = 34, HRS_FOGTABLEMODE = 35,
  HRS_FOGSTART = 36, HRS_FOGEND = 37, HRS_FOGDENSITY = 38, HRS_RANGEFOGENABLE = 48, HRS_STENCILENABLE = 52,
  HRS_STENCILFAIL = 53, HRS_STENCILZFAIL = 54, HRS_STENCILPASS = 55, HRS_STENCILFUNC = 56,
  HRS_STENCILREF = 57, HRS_STENCILMASK = 58, HRS_STENCILWRITEMASK = 59, HRS_LIGHTING = 137, HRS_AMBIENT = 139,
  HRS_FOGVERTEXMODE = 140, HRS_NORMALIZENORMALS = 143, HRS_COLORWRITEENABLE = 168, HRS_BLENDOP = 171,
};
constexpr int32_t HOST_RENDER_STATE_COUNT = 210;

// Sampler states and their values.
constexpr int32_t HSAMP_ADDRESSU = 1, HSAMP_ADDRESSV = 2, HSAMP_MAGFILTER = 5, HSAMP_MINFILTER = 6, HSAMP_MIPFILTER = 7;
constexpr uint32_t HTEXF_NONE = 0, HTEXF_POINT = 1, HTEXF_LINEAR = 2;
constexpr uint32_t HTADDRESS_WRAP = 1, HTADDRESS_MIRROR = 2, HTADDRESS_CLAMP = 3;
// Texture-stage states and their values.
constexpr int32_t HTSS_COLOROP = 1, HTSS_COLORARG1 = 2, HTSS_COLORARG2 = 3, HTSS_ALPHAOP = 4, HTSS_ALPHAARG1 = 5, HTSS_ALPHAARG2 = 6;
constexpr uint32_t HTOP_DISABLE = 1, HTOP_SELECTARG1 = 2, HTOP_SELECTARG2 = 3, HTOP_MODULATE = 4, HTOP_MODULATE2X = 5,
                   HTOP_MODULATE4X = 6, HTOP_ADD = 7, HTOP_ADDSIGNED = 8, HTOP_SUBTRACT = 10;
constexpr uint32_t HTA_DIFFUSE = 0, HTA_CURRENT = 1, HTA_TEXTURE = 2, HTA_TFACTOR = 3;
// Fog modes (fog table and fog vertex mode states).
constexpr uint32_t HFOG_NONE = 0, HFOG_EXP = 1, HFOG_EXP2 = 2, HFOG_LINEAR = 3;
// Stencil operations.
constexpr uint32_t HSTENCILOP_KEEP = 1, HSTENCILOP_ZERO = 2, HSTENCILOP_REPLACE = 3, HSTENCILOP_INCRSAT = 4,
                   HSTENCILOP_DECRSAT = 5, HSTENCILOP_INVERT = 6, HSTENCILOP_INCR = 7, HSTENCILOP_DECR = 8;
// Blend factors, comparison functions and cull modes use the device numbers
// the render-state cache translates to (1 zero, 2 one, ...; 1 never .. 8 always; 1 none, 2 cw, 3 ccw).

// Transforms.
constexpr int32_t HTS_VIEW = 2, HTS_PROJECTION = 3, HTS_WORLD = 256;
// Clear flags.
constexpr uint32_t HCLEAR_TARGET = 1, HCLEAR_ZBUFFER = 2, HCLEAR_STENCIL = 4;
// Lock flags.
constexpr uint32_t HLOCK_READONLY = 0x10, HLOCK_NOOVERWRITE = 0x1000, HLOCK_DISCARD = 0x2000, HLOCK_NO_DIRTY_UPDATE = 0x8000;
// Usage and pools.
constexpr uint32_t HUSAGE_RENDERTARGET = 1, HUSAGE_WRITEONLY = 8, HUSAGE_DYNAMIC = 0x200;
enum HostPool : int32_t { HPOOL_DEFAULT = 0, HPOOL_MANAGED = 1, HPOOL_SYSTEMMEM = 2 };
// Formats.
enum HostFormat : int32_t {
  HFMT_UNKNOWN = 0, HFMT_A8R8G8B8 = 21, HFMT_X8R8G8B8 = 22, HFMT_A4R4G4B4 = 26, HFMT_D32 = 71, HFMT_D24S8 = 75, HFMT_D16 = 80,
  HFMT_R16F = 111, HFMT_R32F = 114,
  HFMT_DXT1 = 0x31545844, HFMT_DXT2 = 0x32545844, HFMT_DXT3 = 0x33545844, HFMT_DXT4 = 0x34545844, HFMT_DXT5 = 0x35545844,
};
// Vertex layout codes (flexible vertex format bits).
constexpr uint32_t HFVF_XYZ = 0x2, HFVF_XYZRHW = 0x4, HFVF_NORMAL = 0x10, HFVF_DIFFUSE = 0x40, HFVF_TEX1 = 0x100;
// Primitive kinds.
constexpr int32_t HPT_POINTLIST = 1, HPT_LINELIST = 2, HPT_LINESTRIP = 3, HPT_TRIANGLELIST = 4, HPT_TRIANGLESTRIP = 5, HPT_TRIANGLEFAN = 6;

// Vertex declaration elements: the engine's data types and usages (1-based,
// as vertex formats number them); an element with stream 0xFF ends the list.
struct HostVertexElement {
  uint16_t stream, offset;
  uint8_t type, method, usage, usageIndex;
};
enum : uint8_t {
  HDECL_FLOAT1 = 0, HDECL_FLOAT2 = 1, HDECL_FLOAT3 = 2, HDECL_FLOAT4 = 3, HDECL_COLOR = 4, HDECL_UBYTE4 = 5,
  HDECL_UNUSED = 17
};
enum : uint8_t {
  HDECLUSAGE_POSITION = 0, HDECLUSAGE_BLENDWEIGHT = 1, HDECLUSAGE_NORMAL = 3, HDECLUSAGE_TEXCOORD = 5,
  HDECLUSAGE_TANGENT = 6, HDECLUSAGE_BINORMAL = 7, HDECLUSAGE_TESSFACTOR = 8, HDECLUSAGE_POSITIONT = 9,
  HDECLUSAGE_COLOR = 10, HDECLUSAGE_FOG = 11, HDECLUSAGE_DEPTH = 12, HDECLUSAGE_SAMPLE = 13
};

// Fixed-function lights and material.
constexpr int32_t HLIGHT_POINT = 1, HLIGHT_DIRECTIONAL = 3;
struct HostLight {
  int32_t type;
  float diffuse[4];
  float position[3];
  float direction[3];
  float range;
  float attenuation0, attenuation1, attenuation2;
};
struct HostMaterial {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
};

// One top-level constant of a compiled shader's constant table.
constexpr int32_t HPC_SCALAR = 0, HPC_VECTOR = 1, HPC_MATRIX_ROWS = 2, HPC_OBJECT = 4;
constexpr int32_t HPARAM_BOOL = 1, HPARAM_INT = 2, HPARAM_FLOAT = 3, HPARAM_SAMPLER2D = 12;
struct HostShaderConstant {
  char name[128];
  int32_t registerIndex, registerCount;
  int32_t constantClass, type;
  int32_t bytes, columns, rows, elements;
};

struct HostRect {
  int32_t left, top, right, bottom;
};
struct HostLockedRect {
  int32_t pitch;
  void* bits;
};
struct HostViewport {
  int32_t x, y, width, height;
  float minZ, maxZ;
};
struct HostPresentParams {
  int32_t backBufferWidth, backBufferHeight;
  int32_t multiSampleType;
  int32_t swapEffect;
  bool windowed;
  bool vsync;
  HostFormat depthStencilFormat;
};
struct HostCaps {
  int32_t numSimultaneousRTs;
  uint32_t vertexShaderVersion, pixelShaderVersion;
  bool fogTable, fogVertex;
  int32_t maxTextureSize;
};

// What a device of this platform does: the one table both devices report.
// The OpenGL device lowers counts where its context offers fewer.
const HostCaps& HostRender_Capabilities();
// Texture formats a device makes (colour, 16-bit, float, depth and block-compressed).
bool HostRender_FormatSupported(HostFormat format);
// Block-compressed texels (DXT1 to DXT5: 4x4 blocks, rows of blocks top
// first) as width x height words 0xAARRGGBB, for drivers without them and
// for image readers.
void HostRender_DecodeBlocks(HostFormat format, const uint8_t* blocks, int32_t width, int32_t height, uint32_t* out);
// Every shader compile reports its messages, a cached source's too; called
// before the first device is made.
void HostRender_KeepEveryCompileMessage();
class IHostRenderDevice {
 public:
  virtual ~IHostRenderDevice() {}

  virtual void GetCaps(HostCaps* caps) = 0;
  virtual bool CheckMultiSample(int32_t samples) = 0;
  virtual int32_t TestCooperativeLevel() = 0;
  virtual bool Reset(const HostPresentParams& params) = 0;
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual bool Present() = 0;
  virtual bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
  virtual bool SetViewport(const HostViewport& viewport) = 0;
  virtual bool SetTransform(int32_t which, const float m[16]) = 0;
  virtual bool SetRenderState(int32_t state, uint32_t value) = 0;
  virtual bool SetSamplerState(int32_t stage, int32_t type, uint32_t value) = 0;
  virtual bool SetTextureStageState(int32_t stage, int32_t type, uint32_t value) = 0;
  virtual bool SetTexture(int32_t stage, HostTexture* texture) = 0;

  // Textures. Levels of 0 mean a full chain; the device may keep fewer.
  virtual HostTexture* CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, HostFormat format,
                                     HostPool pool) = 0;
  virtual void ReleaseTexture(HostTexture* texture) = 0;
  virtual bool LockRect(HostTexture* texture, int32_t level, const HostRect* rect, HostLockedRect* out, uint32_t flags) = 0;
  virtual bool UnlockRect(HostTexture* texture, int32_t level) = 0;
  virtual bool AddDirtyRect(HostTexture* texture, const HostRect* rect) = 0;
  virtual bool UpdateTexture(HostTexture* source, HostTexture* destination) = 0;
  virtual bool PreLoad(HostTexture* texture) = 0;
  virtual bool SetPriority(HostTexture* texture, uint32_t priority) = 0;

  // Surfaces are counted: every surface handed out is released by the taker.
  virtual HostSurface* GetSurfaceLevel(HostTexture* texture, int32_t level) = 0;
  virtual HostSurface* CreateRenderTarget(int32_t width, int32_t height, HostFormat format, int32_t multiSample,
                                          bool lockable) = 0;
  virtual HostSurface* CreateDepthStencilSurface(int32_t width, int32_t height, HostFormat format,
                                                 int32_t multiSample) = 0;
  virtual void AddRefSurface(HostSurface* surface) = 0;
  virtual void ReleaseSurface(HostSurface* surface) = 0;
  virtual HostSurface* GetRenderTarget(int32_t index) = 0;
  virtual bool SetRenderTarget(int32_t index, HostSurface* surface) = 0;
  virtual HostSurface* GetDepthStencilSurface() = 0;
  virtual bool SetDepthStencilSurface(HostSurface* surface) = 0;
  virtual HostSurface* GetBackBuffer() = 0;
  virtual bool StretchRect(HostSurface* source, const HostRect* sourceRect, HostSurface* destination,
                           const HostRect* destinationRect, uint32_t filter) = 0;
  virtual bool LockSurface(HostSurface* surface, HostLockedRect* out, uint32_t flags) = 0;
  virtual bool UnlockSurface(HostSurface* surface) = 0;

  // Vertex buffers. Lock offsets and sizes are in bytes; a size of 0 means to the end.
  virtual HostVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, HostPool pool) = 0;
  virtual void ReleaseVertexBuffer(HostVertexBuffer* buffer) = 0;
  virtual void* LockVertexBuffer(HostVertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) = 0;
  virtual bool UnlockVertexBuffer(HostVertexBuffer* buffer) = 0;
  virtual bool SetFVF(uint32_t fvf) = 0;
  virtual bool SetStreamSource(HostVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) = 0;
  virtual bool DrawPrimitive(int32_t kind, uint32_t startVertex, uint32_t primitiveCount) = 0;

  // Vertex declarations: the element list ends with a stream of 0xFF. A
  // declaration replaces the FVF until SetFVF gives a non-zero code again.
  virtual HostVertexDeclaration* CreateVertexDeclaration(const HostVertexElement* elements) = 0;
  virtual void ReleaseVertexDeclaration(HostVertexDeclaration* declaration) = 0;
  virtual bool SetVertexDeclaration(HostVertexDeclaration* declaration) = 0;

  // Shaders are made from a source pair. The vertex program's inputs named in
  // `attributes` take the vertex elements in order: name i reads element i of
  // the vertex declaration (or of the fixed layout: position, normal, colour,
  // texture coordinates), whatever its usage. On failure the result is null, the
  // compiler's message is copied into `message` (NUL-terminated, cut to size)
  // and *failedStage says which program it belongs to (0 vertex, 1 fragment).
  virtual HostShader* CreateShader(const char* vertexSource, const char* fragmentSource, const char* const* attributes,
                                   int32_t attributeCount, char* message, int32_t messageSize,
                                   int32_t* failedStage) = 0;
  virtual void ReleaseShader(HostShader* shader) = 0;
  // The constant tables of both programs: `vertex` picks the table.
  virtual int32_t GetShaderConstantCount(HostShader* shader, bool vertex) = 0;
  virtual bool GetShaderConstant(HostShader* shader, bool vertex, int32_t index, HostShaderConstant* out) = 0;
  // Null goes back to fixed-function drawing.
  virtual bool SetShader(HostShader* shader) = 0;
  // Constant registers of the bound shader: 4 values per register (bools one per register).
  virtual bool SetShaderConstantF(bool vertex, uint32_t start, const float* values, uint32_t registers) = 0;
  virtual bool SetShaderConstantI(bool vertex, uint32_t start, const int32_t* values, uint32_t registers) = 0;
  virtual bool SetShaderConstantB(bool vertex, uint32_t start, const int32_t* values, uint32_t count) = 0;

  // Fixed-function lighting.
  virtual bool SetLight(int32_t index, const HostLight& light) = 0;
  virtual bool LightEnable(int32_t index, bool on) = 0;
  virtual bool SetMaterial(const HostMaterial& material) = 0;
};

// Vertices a primitive count of a kind takes.
uint32_t HostRender_VertexCount(int32_t kind, uint32_t primitiveCount);
