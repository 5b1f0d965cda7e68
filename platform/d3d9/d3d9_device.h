// The Direct3D 9 device of the shim: Direct3D 9's state as set, sent to GL at each draw; its implicit swap chain
// whose back buffer Present blits into the window; the programs it links, cached by what they depend on.
#pragma once

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3d9_stages.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace d3d9 {

class Device;

// What the adapter and every device offer (the GL context's sizes; shader model 3.0, eight stages).
void FillCaps(D3DCAPS9* caps);
// Marks every device that exists now lost (the test hook).
void LoseAllDevices();
// Whether the device still exists: resources keep no reference to theirs (the back end releases them first).
bool DeviceAlive(const Device* device);

class SwapChain final : public IDirect3DSwapChain9 {
 public:
  explicit SwapChain(Device* device) : device_(device) {}
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion,
                  DWORD flags) override;
  HRESULT GetBackBuffer(UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;

 private:
  Device* device_;
};

// A linked program and the places of the uniforms the device sets.
struct LINKED_PROGRAM {
  GLuint program = 0;
  std::vector<std::string> inputs;
  GLint target = -1, halfPixel = -1, tfactor = -1, alphaRef = -1, alphaFunc = -1, textureMatrices = -1;
  // The values last given to the uniforms above: a draw sends only what changed, since every uniform sent makes
  // the driver take up the program's constants again.
  float sentTarget[2] = {-1, -1}, sentHalfPixel[2] = {-1, -1}, sentTfactor[4] = {-1, -1, -1, -1};
  float sentTextureMatrices[8][16] = {};
  GLint sentAlphaRef = -1, sentAlphaFunc = -1;
  bool textureMatricesSent = false;
};

// What the device last sent to GL: a draw sends only what differs from it, since llvmpipe takes up again (and a
// GPU driver validates again) whatever state a call names, even when the value is the same. Forget() sets every
// field to all one bits, which no value sent has, so that the next draw sends everything. Fields are 4 or 8 bytes
// wide and compared as bytes.
struct SENT_GL_STATE {
  struct ATTRIB {
    uint64_t offset;
    GLuint buffer, size, type, normalised, stride, enabled;
    float value[4];  // what a disabled input reads
  };
  GLuint program, vertexArray, arrayBuffer, elementBuffer, drawFramebuffer, activeUnit;
  GLuint colour[4][3];  // per attachment: image target, texture, level
  GLuint depth[3];      // attachment point, texture, 0
  GLuint drawBuffers[4];
  GLuint framebufferComplete;
  GLint viewport[4];
  float depthRange[2];
  GLuint scissorOn;
  GLint scissor[4];
  GLuint blendOn, blendFunc[4], blendEquation[2];
  float blendColour[4];
  GLuint depthOn, depthFunc, depthMask;
  GLuint stencilOn, stencilFront[6], stencilBack[6], stencilMask;
  GLuint cull[2];  // on, face
  GLuint polygonMode, colourMask;
  GLuint offsetOn;
  float offset[2];
  GLuint fixedSwitches;  // front face, provoking vertex, dither and sRGB, which never change
  GLuint units[16][3];   // per unit: the 2-D, cube and volume textures bound
  GLuint samplers[16];
  GLuint uniformBlocks[6][2];  // per constant block: the buffer bound and the offset of the range
  ATTRIB attribs[16];

  void Forget() { std::memset(this, 0xFF, sizeof(*this)); }
};

class Device final : public IDirect3DDevice9Ex {
 public:
  Device(const D3DPRESENT_PARAMETERS& parameters, HWND focusWindow);
  // Makes the back buffer and the automatic depth surface; false when GL cannot.
  bool Initialise();
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetSwapChain(UINT chain, IDirect3DSwapChain9** swapChain) override;
  HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT chain, UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  void SetGammaRamp(UINT, DWORD, const void*) override {}
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            HANDLE* shared) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                             BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const POINT* destinationPoint) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                      const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT SetDialogBoxMode(BOOL) override { return D3D_OK; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex,
                               UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
  HRESULT SetMaximumFrameLatency(UINT) override { return D3D_OK; }

  HRESULT PresentChain(const RECT* source, const RECT* destination, HWND window);
  HRESULT BackBuffer(IDirect3DSurface9** surface);
  const D3DPRESENT_PARAMETERS& Parameters() const { return parameters_; }
  void MarkLost() { lost_ = true; }
  // Programs linked so far (each distinct stage setting, alpha test and shade mode is one).
  size_t ProgramCount() const { return programs_.size(); }

 private:
  ~Device();
  struct STREAM {
    Ref<VertexBuffer> buffer;
    UINT offset = 0, stride = 0;
  };
  LINKED_PROGRAM* ChooseProgram(bool transformed, const std::vector<VERTEX_ELEMENT>& elements,
                                      std::string* error);
  // Chooses the program of the draw's state and which element feeds each of its inputs, when something it depends
  // on changed since the last draw; false (with why) when there is none.
  bool PrepareProgram(const std::vector<VERTEX_ELEMENT>& elements, std::string* error);
  // Forgets what was sent when GL's state may have moved under the device since its last draw.
  void CheckSentState();
  // The framebuffer of the targets and the depth surface; false when it is not complete.
  bool ApplyFramebuffer(UINT width, UINT height, bool* depthUsable);
  void ApplyTextures();
  void ApplyInputs(const std::vector<VERTEX_ELEMENT>& elements, const STREAM* streams, GLuint upBuffer,
                   UINT upStride);
  GLuint CompileCached(const std::string& key, gl::ShaderStage stage, const std::vector<std::string>& inputs,
                       const std::string& body, std::string* error);
  // The shader compiled under the key, 0 when there is none yet.
  GLuint CachedShader(const std::string& key) const;
  // The elements of the declaration or FVF set (the device's own vector: valid until the next draw).
  bool ElementsOfDraw(const std::vector<VERTEX_ELEMENT>** elements, std::string* error);
  void ApplyRenderStates(bool transformed, bool exactViewport, UINT targetWidth, UINT targetHeight, bool depthUsable);
  void ApplySampler(DWORD sampler);
  void ApplyConstants();
  // Sets the program's uniforms that differ from what it was last given; viewWidth is the GL viewport's width for
  // pre-transformed vertices (the target's, or the power of two covering it), else the target's.
  void SendUniforms(LINKED_PROGRAM* program, bool transformed, UINT viewWidth, UINT targetHeight);
  bool TargetSize(UINT* width, UINT* height) const;
  // The index buffer of an indexed draw: indices of the type from offset bytes into the buffer, vertex n of them
  // read at baseVertex + n.
  struct DRAW_INDICES {
    GLuint buffer;
    GLenum type;
    uintptr_t offset;
    GLint baseVertex;
  };
  // The draw with the state as set (CheckSentState done); INVALIDCALL (logged once) for what the shim does not draw.
  // With upBuffer, stream 0 is that buffer with vertices upStride bytes apart.
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const DRAW_INDICES* indices, UINT startVertex,
               const std::vector<VERTEX_ELEMENT>& elements, const STREAM* streams, GLuint upBuffer, UINT upStride);
  // Copies the bytes of a draw from memory into the stream buffer at a multiple of unit bytes (a vertex or an
  // index), so that the draw finds them at element *first of the buffer, which it returns. The buffer is written
  // at advancing places, in quarters: with GL_ARB_buffer_storage it stays mapped and is written in place, each
  // quarter fenced behind the draw that follows its leaving and written again only once that is done (constant
  // copies in a quarter left are copied again into the next, so that no later draw reads it); without, the bytes
  // go up through glBufferSubData, which GL orders after the draws reading the place. No GL call a draw makes
  // then has the driver allocate. A piece never spans two quarters, so StreamReserve makes the buffer large enough
  // for the largest piece of a draw before its first piece is written.
  void StreamReserve(size_t bytes);
  // Fences the quarters left since the last draw, behind everything sent so far.
  void FenceLeftQuarters();
  GLuint StreamUpload(const void* data, size_t bytes, UINT unit, UINT* first);
  HRESULT Fail(const std::string& why);

  ULONG references_ = 1;
  D3DPRESENT_PARAMETERS parameters_;
  HWND focusWindow_;
  bool lost_ = false;
  bool inScene_ = false;
  SwapChain swapChain_{this};
  std::shared_ptr<IMAGE_STORE> backBuffer_;
  std::array<Ref<Surface>, 4> targets_;
  Ref<Surface> depth_;
  DWORD renderStates_[kD3D9RenderStateCount] = {};
  DWORD stageStates_[kStages][kD3D9StageStateCount] = {};
  DWORD samplerStates_[16][kD3D9SamplerStateCount] = {};
  uint32_t samplersDirty_ = 0xFFFF;
  std::array<Ref<IDirect3DBaseTexture9>, 16> textures_;
  std::array<IMAGE_STORE*, 16> textureStores_{};  // the stores of textures_, looked up once at SetTexture
  std::array<Ref<IDirect3DBaseTexture9>, 4> vertexTextures_;
  std::array<STREAM, 16> streams_;
  Ref<IndexBuffer> indices_;
  Ref<VertexDeclaration> declaration_;
  DWORD fvf_ = 0;
  Ref<VertexShader> vertexShader_;
  Ref<PixelShader> pixelShader_;
  std::vector<float> vsFloat_ = std::vector<float>(256 * 4), psFloat_ = std::vector<float>(224 * 4);
  std::vector<int32_t> vsInt_ = std::vector<int32_t>(16 * 4), psInt_ = std::vector<int32_t>(16 * 4),
                       vsBool_ = std::vector<int32_t>(16 * 4), psBool_ = std::vector<int32_t>(16 * 4);
  // Per constant buffer (vs float, int, bool, ps float, int, bool): the registers set since the last upload, as a
  // range of bytes; an empty range (first >= last) when none.
  std::array<std::pair<size_t, size_t>, 6> constantsDirty_{};
  // With a mapped stream buffer, each block's registers are copied whole into it when they change and the block
  // bound to that copy (a buffer the driver would otherwise allocate for at each upload); kNoCopy: none yet.
  static constexpr size_t kNoCopy = ~size_t{0};
  std::array<size_t, 6> constantCopies_{kNoCopy, kNoCopy, kNoCopy, kNoCopy, kNoCopy, kNoCopy};
  D3DVIEWPORT9 viewport_{};
  RECT scissor_{};
  std::map<DWORD, D3DMATRIX> transforms_;
  D3DMATERIAL9 material_{};
  std::map<DWORD, D3DLIGHT9> lights_;
  std::map<DWORD, bool> lightsOn_;

  GLuint vertexArray_ = 0, drawFramebuffer_ = 0;
  std::array<GLuint, 6> constantBuffers_{};
  std::array<GLuint, 16> samplers_{};
  std::unordered_map<std::string, GLuint> shaders_;
  std::unordered_map<std::string, LINKED_PROGRAM> programs_;
  // Scratch of the draws, kept so that their capacity is reused: the cache keys, the FVF's elements and the
  // inputs of the pre-transformed vertex stage.
  std::string vsKey_, psKey_, programKey_;
  std::vector<VERTEX_ELEMENT> fvfElements_;
  DWORD fvfOfElements_ = 0;
  std::vector<std::string> transformedInputs_;
  std::vector<RECT> clearParts_;  // the rectangles of a clear
  struct WINDOW_IMAGE {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
  };
  std::map<HWND, WINDOW_IMAGE> windowImages_;
  SENT_GL_STATE sent_;
  uint64_t sentGeneration_ = 0, sentTextureGeneration_ = 0;
  struct STREAM_BUFFER {
    GLuint name = 0;
    uint8_t* mapped = nullptr;  // the persistent mapping, or null
    size_t size = 0, offset = 0, quarter = 0;
    std::array<GLsync, 4> fences{};
    // Quarters left whose fence waits for the draw that took the last piece written (made after that draw).
    uint32_t unfenced = 0;
  };
  STREAM_BUFFER stream_;
  // The program of the last draw, valid while programDirty_ is false, and the element of each of its inputs (-1:
  // none, it reads Direct3D's default).
  bool programDirty_ = true;
  LINKED_PROGRAM* drawProgram_ = nullptr;
  bool transformed_ = false;
  std::array<int, 16> inputElements_{};
  // What each input of the program reads when no element feeds it: Direct3D's defaults (COLOR0 white, COLOR1
  // transparent black, the rest 0, 0, 0, 1).
  std::array<std::array<float, 4>, 16> inputDefaults_{};
  uint64_t serials_ = 1;
};

}  // namespace d3d9
