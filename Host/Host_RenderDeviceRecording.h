// A rendering device that draws nothing: it keeps a log of every call with
// its arguments, the vertex bytes of every draw and the matrices given, so
// unit tests can check what the engine asked of the device. Textures and
// surfaces hold real pixel memory (level 0) so uploads, clears of render
// targets and read-backs can be checked too.
#pragma once
#include <cstdint>

#include "Host/Host_RenderDevice.h"

// The values run up from 0, so HREC_OP_COUNT equals the number of kinds and is never an op itself;
// a new kind has to go in before it.
enum HostRecordedOp : int32_t {
  HREC_RESET, HREC_BEGINSCENE, HREC_ENDSCENE, HREC_PRESENT, HREC_CLEAR, HREC_VIEWPORT, HREC_TRANSFORM,
  HREC_RENDERSTATE, HREC_SAMPLERSTATE, HREC_STAGESTATE, HREC_SETTEXTURE, HREC_CREATETEXTURE, HREC_RELEASETEXTURE,
  HREC_LOCKRECT, HREC_UPDATETEXTURE, HREC_SETRENDERTARGET, HREC_SETDEPTHSTENCIL, HREC_STRETCHRECT,
  HREC_CREATEVB, HREC_LOCKVB, HREC_SETFVF, HREC_STREAMSOURCE, HREC_DRAW, HREC_CREATEDECL, HREC_SETDECL,
  HREC_CREATESHADER, HREC_SETSHADER, HREC_SHADERCONSTF, HREC_SHADERCONSTI, HREC_SHADERCONSTB, HREC_SETLIGHT,
  HREC_LIGHTENABLE, HREC_SETMATERIAL, HREC_OP_COUNT
};

// A record has a fixed size: bulky input such as vertices sits apart in the data block, and the
// record tells only where. An offset, unlike a pointer, stays right if that block is moved to
// grow.
struct HostRecordedCall {
  HostRecordedOp op;
  int64_t a[6];          // the call's arguments in order (pointers as ids)
  uint32_t dataOffset;   // DRAW: vertex bytes; TRANSFORM: 16 floats; in the log's data block
  uint32_t dataSize;
};

class CRecordingRenderDevice : public IHostRenderDevice {
 public:
  CRecordingRenderDevice();
  ~CRecordingRenderDevice() override;
  // The log, its data block and the bound objects are held by raw pointers, so a member-by-member
  // copy would leave two devices sharing them.
  CRecordingRenderDevice(const CRecordingRenderDevice&) = delete;
  CRecordingRenderDevice& operator=(const CRecordingRenderDevice&) = delete;

  // --- the log
  int32_t CallCount() const { return count_; }
  // No range check: i must lie from 0 to CallCount() - 1. The reference points into the log's own
  // array, so copy the record if it has to outlast a change to the log.
  const HostRecordedCall& Call(int32_t i) const { return calls_[i]; }
  // Pass a record of this same device, as the offset is counted from this data_, and read at most
  // dataSize bytes: offset 64 with size 48 covers bytes 64 to 111.
  const uint8_t* CallData(const HostRecordedCall& c) const { return data_ + c.dataOffset; }
  int32_t Count(HostRecordedOp op) const;
  // The last call of that kind, or null.
  const HostRecordedCall* Last(HostRecordedOp op) const;
  void ClearLog();
  // Switches for failure paths.
  bool failTextures = false;
  bool failVertexBuffers = false;
  // Starts at the good level, as the two switches above start off, so a test has to ask for
  // trouble before it gets any.
  int32_t cooperativeLevel = HOST_DEVICE_OK;
  HostCaps caps;
  // The value last given to a render state, -1 when never given.
  int64_t RenderState(int32_t state) const;
  // Pixels of a texture's level 0 (rows at the texture width x 4, or x 2 for 16-bit formats).
  static const uint8_t* TexturePixels(const HostTexture* texture);
  static int32_t TextureWidth(const HostTexture* texture);
  static int32_t TextureHeight(const HostTexture* texture);
  static HostPool TexturePool(const HostTexture* texture);
  // A stage outside 0 to 7 answers null, just as a stage with nothing bound does, so a test that
  // expects null should check its stage number too.
  HostTexture* BoundTexture(int32_t stage) const { return stage >= 0 && stage < 8 ? bound_[stage] : nullptr; }
  HostSurface* CurrentTarget(int32_t index) const { return index >= 0 && index < 4 ? targets_[index] : nullptr; }
  // Hands out the held pointer as it is: no call is logged and no reference is added, so the
  // caller has none to release.
  HostSurface* BackBuffer() const { return backBuffer_; }
  // A surface's pixels (32-bit ARGB rows of its width), null without.
  static const uint32_t* SurfacePixels(const HostSurface* surface);
  int32_t LiveObjects() const { return live_; }
  // Shaders: what the next CreateShader answers. A non-null error fails it
  // with that message; otherwise the shader gets these constant tables.
  const char* nextShaderError = nullptr;
  int32_t nextShaderErrorStage = 0;
  // Only the pointer is kept here, so the array must still be alive when CreateShader runs; the
  // count has to be set along with it, since the pointer carries no length.
  const HostShaderConstant* nextVertexConstants = nullptr;
  int32_t nextVertexConstantCount = 0;
  const HostShaderConstant* nextPixelConstants = nullptr;
  int32_t nextPixelConstantCount = 0;
  HostShader* CurrentShader() const { return shader_; }
  HostVertexDeclaration* CurrentDeclaration() const { return declaration_; }
  // A declaration's elements up to (not including) the end marker.
  static int32_t DeclarationElements(const HostVertexDeclaration* declaration, const HostVertexElement** out);
  // The index wraps instead of failing: 8 answers light 0, 9 light 1 and -1 light 7. A wrong index
  // therefore shows another light's values, not an empty one.
  const HostLight& Light(int32_t index) const { return lights_[index & 7]; }
  // Uses the same mask as Light, so one index names the same slot in both.
  bool LightEnabled(int32_t index) const { return lightOn_[index & 7]; }
  const HostMaterial& Material() const { return material_; }

  // --- IHostRenderDevice
  void GetCaps(HostCaps* out) override;
  bool CheckMultiSample(int32_t samples) override;
  int32_t TestCooperativeLevel() override;
  bool Reset(const HostPresentParams& params) override;
  bool BeginScene() override;
  bool EndScene() override;
  bool Present() override;
  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  bool SetViewport(const HostViewport& viewport) override;
  // To the compiler m is a plain pointer and the 16 is not checked: the caller must bring 16
  // floats, which make 64 bytes in the data block.
  bool SetTransform(int32_t which, const float m[16]) override;
  bool SetRenderState(int32_t state, uint32_t value) override;
  bool SetSamplerState(int32_t stage, int32_t type, uint32_t value) override;
  bool SetTextureStageState(int32_t stage, int32_t type, uint32_t value) override;
  bool SetTexture(int32_t stage, HostTexture* texture) override;
  HostTexture* CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, HostFormat format,
                             HostPool pool) override;
  void ReleaseTexture(HostTexture* texture) override;
  bool LockRect(HostTexture* texture, int32_t level, const HostRect* rect, HostLockedRect* out, uint32_t flags) override;
  bool UnlockRect(HostTexture* texture, int32_t level) override;
  bool AddDirtyRect(HostTexture* texture, const HostRect* rect) override;
  bool UpdateTexture(HostTexture* source, HostTexture* destination) override;
  bool PreLoad(HostTexture* texture) override;
  bool SetPriority(HostTexture* texture, uint32_t priority) override;
  HostSurface* GetSurfaceLevel(HostTexture* texture, int32_t level) override;
  HostSurface* CreateRenderTarget(int32_t width, int32_t height, HostFormat format, int32_t multiSample,
                                  bool lockable) override;
  HostSurface* CreateDepthStencilSurface(int32_t width, int32_t height, HostFormat format, int32_t multiSample) override;
  void AddRefSurface(HostSurface* surface) override;
  void ReleaseSurface(HostSurface* surface) override;
  HostSurface* GetRenderTarget(int32_t index) override;
  bool SetRenderTarget(int32_t index, HostSurface* surface) override;
  HostSurface* GetDepthStencilSurface() override;
  bool SetDepthStencilSurface(HostSurface* surface) override;
  HostSurface* GetBackBuffer() override;
  bool StretchRect(HostSurface* source, const HostRect* sourceRect, HostSurface* destination,
                   const HostRect* destinationRect, uint32_t filter) override;
  bool LockSurface(HostSurface* surface, HostLockedRect* out, uint32_t flags) override;
  bool UnlockSurface(HostSurface* surface) override;
  HostVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, HostPool pool) override;
  void ReleaseVertexBuffer(HostVertexBuffer* buffer) override;
  void* LockVertexBuffer(HostVertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) override;
  bool UnlockVertexBuffer(HostVertexBuffer* buffer) override;
  bool SetFVF(uint32_t fvf) override;
  bool SetStreamSource(HostVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) override;
  // Neither buffer nor stride is passed: the draw relies on what SetStreamSource was given before,
  // so the stream has to be set first.
  bool DrawPrimitive(int32_t kind, uint32_t startVertex, uint32_t primitiveCount) override;
  // There is no count: the array must close with the end marker, the one thing that tells where it
  // stops.
  HostVertexDeclaration* CreateVertexDeclaration(const HostVertexElement* elements) override;
  void ReleaseVertexDeclaration(HostVertexDeclaration* declaration) override;
  bool SetVertexDeclaration(HostVertexDeclaration* declaration) override;
  // The text goes into the caller's buffer, so messageSize must be its true size.
  HostShader* CreateShader(const char* vertexSource, const char* fragmentSource, const char* const* attributes,
                           int32_t attributeCount, char* message, int32_t messageSize, int32_t* failedStage) override;
  void ReleaseShader(HostShader* shader) override;
  int32_t GetShaderConstantCount(HostShader* shader, bool vertex) override;
  bool GetShaderConstant(HostShader* shader, bool vertex, int32_t index, HostShaderConstant* out) override;
  bool SetShader(HostShader* shader) override;
  bool SetShaderConstantF(bool vertex, uint32_t start, const float* values, uint32_t registers) override;
  bool SetShaderConstantI(bool vertex, uint32_t start, const int32_t* values, uint32_t registers) override;
  bool SetShaderConstantB(bool vertex, uint32_t start, const int32_t* values, uint32_t count) override;
  bool SetLight(int32_t index, const HostLight& light) override;
  bool LightEnable(int32_t index, bool on) override;
  bool SetMaterial(const HostMaterial& material) override;

 private:
  // Arguments left out are recorded as 0, so a log entry can't tell a missing argument from a zero
  // one. The record comes back by reference because the data offset and size are not among the
  // parameters and have to be filled in afterwards.
  HostRecordedCall& Add(HostRecordedOp op, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0,
                        int64_t a4 = 0, int64_t a5 = 0);
  uint32_t AddData(const void* bytes, uint32_t size);
  HostSurface* NewSurface(int32_t width, int32_t height, HostTexture* owner);

  HostRecordedCall* calls_ = nullptr;
  int32_t count_ = 0, capacity_ = 0;
  uint8_t* data_ = nullptr;
  // Sizes and record offsets are 32-bit, so all the data logged between two clears has to stay
  // below 4 GiB.
  uint32_t dataSize_ = 0, dataCapacity_ = 0;
  // Wider than the 32-bit values it holds, so -1 can mean "never given": a state set to 0xFFFFFFFF
  // reads back as 4294967295, not -1. It has no initializer here, unlike its neighbours, and
  // depends on the constructor for its start values.
  int64_t states_[HOST_RENDER_STATE_COUNT];
  // The sizes of this array and the next are repeated as plain numbers in BoundTexture and
  // CurrentTarget; change them together.
  HostTexture* bound_[8] = {};
  HostSurface* targets_[4] = {};
  HostSurface* depth_ = nullptr;
  HostSurface* backBuffer_ = nullptr;
  HostSurface* autoDepth_ = nullptr;
  HostVertexBuffer* stream_ = nullptr;
  uint32_t streamOffset_ = 0, streamStride_ = 0;
  HostViewport viewport_ = {};
  int32_t live_ = 0;
  HostShader* shader_ = nullptr;
  HostVertexDeclaration* declaration_ = nullptr;
  // Eight is tied to the & 7 in Light and LightEnabled, which works as a wrap only for a power of
  // two.
  HostLight lights_[8] = {};
  bool lightOn_[8] = {};
  HostMaterial material_ = {};
};
