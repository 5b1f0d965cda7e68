// The recording fake of Direct3D 11 and DXGI.
#include "platform/d3d11/fake/fake_device.h"

#include "platform/d3d11/fake/fake_com_object.h"
#include "platform/include/platform_modules.h"

#include <cstdio>
#include <sstream>
#include <type_traits>

namespace d3d11fake {
namespace {

// All fakes write here: call counts, trace lines, the descriptions objects were made with, and the
// count of live objects. Reset clears all of it but that count.
FAKE_RECORD record;
// Maps a method name and its call number, counted from 1, to the result that call gives; calls not
// listed give S_OK.
std::map<std::pair<std::string, int>, HRESULT> scripts;
// One adapter named Fake Adapter, whose one output covers 1920 by 1080 at the origin.
std::vector<FAKE_ADAPTER> DefaultAdapters() {
  return {FAKE_ADAPTER{u"Fake Adapter", 0, {FAKE_OUTPUT{RECT{0, 0, 1920, 1080}, 1}}}};
}
// The adapters that the factory hands out. FakeAdapter copies its entry, so later changes reach
// only adapters enumerated after them.
std::vector<FAKE_ADAPTER> adapters = DefaultAdapters();
// Per-format support bits that replace CheckFormatSupport's default.
std::map<DXGI_FORMAT, UINT> formatSupport;
// Quality levels per format and sample count, read by CheckMultisampleQualityLevels.
std::map<std::pair<DXGI_FORMAT, UINT>, UINT> multisampleLevels;

// Counts the call, writes its trace line and gives its scripted result.
HRESULT Call(const std::string& method, const std::string& arguments, bool hasResult = true) {
  // The count rises before the script is looked up, so the first call of a method is number 1.
  // Void methods are counted and may be scripted too, but their callers drop the result.
  const int n = ++record.counts[method];
  auto found = scripts.find({method, n});
  const HRESULT result = found == scripts.end() ? S_OK : found->second;
  std::string line = method;
  if (!arguments.empty()) line += " " + arguments;
  if (hasResult) {
    char hex[16];
    // A scripted E_OUTOFMEMORY on a CreateBuffer of 64 default-usage constant-buffer bytes writes
    // CreateBuffer 64 0 4 0 -> 0x8007000E. The buffer holds 0x, eight digits and the terminator.
    std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(result));
    line += std::string(" -> ") + hex;
  }
  record.trace.push_back(line);
  return result;
}

using fake_com::Args;

// Points the shared Object template at record.liveObjects, so every fake object made or destroyed
// moves that one count.
struct LiveCount {
  static int& Live() { return record.liveObjects; }
};
template <class Interface>
using Thing = fake_com::Object<Interface, LiveCount>;

// A fake that hands back the description it was made with, and nothing else.
template <class Interface, class Desc>
class Described final : public Thing<Interface> {
 public:
  explicit Described(const Desc& desc) : desc_(desc) {}
  void GetDesc(Desc* desc) override { *desc = desc_; }

 private:
  // Only a 2D texture answers its own interface id; every other described kind answers IUnknown
  // alone. The choice is fixed per instantiation at compile time.
  bool Answers(const GUID& id) const override {
    return std::is_same_v<Interface, ID3D11Texture2D> && IsEqualGUID(id, IID_ID3D11Texture2D);
  }
  Desc desc_;
};

// Holds a reference on its resource from construction to destruction, so a view keeps its texture
// alive after the caller has released the texture.
template <class Interface, class Desc>
class FakeView final : public Thing<Interface> {
 public:
  FakeView(ID3D11Resource* resource, const Desc& desc) : resource_(resource), desc_(desc) { resource_->AddRef(); }
  ~FakeView() override { resource_->Release(); }
  // Adds a reference for the caller before handing out the resource, so the caller must release
  // it.
  void GetResource(ID3D11Resource** resource) override {
    resource_->AddRef();
    *resource = resource_;
  }
  void GetDesc(Desc* desc) override { *desc = desc_; }

 private:
  ID3D11Resource* resource_;
  Desc desc_;
};

// An object with nothing but reference counting, used for input layouts and shaders.
template <class Interface>
class Plain final : public Thing<Interface> {};

class FakeBuffer final : public Thing<ID3D11Buffer> {
 public:
  // The memory is ByteWidth zeroed bytes, and it is what Map hands out. A zero width gives an
  // empty vector.
  explicit FakeBuffer(const D3D11_BUFFER_DESC& desc) : desc_(desc), memory_(desc.ByteWidth) {}
  void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = desc_; }
  void* Memory() { return memory_.data(); }

 private:
  D3D11_BUFFER_DESC desc_;
  std::vector<uint8_t> memory_;
};

// Hands the new object out when the call succeeded, else drops it and leaves the out pointer null.
template <class T, class I>
HRESULT Give(HRESULT result, T* object, I** out) {
  // With no out pointer the object is dropped and a success reads as S_FALSE; a failure passes
  // through unchanged.
  if (!out) {
    object->Release();
    return result == S_OK ? S_FALSE : result;
  }
  // On a scripted failure, the object made by the caller is released, so a failed create leaves no
  // object in the live count.
  if (result != S_OK) {
    object->Release();
    *out = nullptr;
    return result;
  }
  *out = object;
  return result;
}

// Each context method only counts and traces its call. Nothing bound is kept, so a test reads its
// effects only from the trace.
class FakeContext final : public Thing<ID3D11DeviceContext> {
 public:
  void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const*) override {
    Call("VSSetConstantBuffers", Args({start, count}), false);
  }
  void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const*) override {
    Call("PSSetShaderResources", Args({start, count}), false);
  }
  void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override {
    Call("PSSetShader", shader ? "shader" : "null", false);
  }
  void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const*) override {
    Call("PSSetSamplers", Args({start, count}), false);
  }
  void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override {
    Call("VSSetShader", shader ? "shader" : "null", false);
  }
  void DrawIndexed(UINT count, UINT start, INT base) override { Call("DrawIndexed", Args({count, start, base}), false); }
  void Draw(UINT count, UINT start) override { Call("Draw", Args({count, start}), false); }
  HRESULT Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) override {
    // The mapped struct is cleared first, so a failed map or a resource that is not a FakeBuffer
    // gives null data. For a 256-byte buffer both pitches read 256, and the pointer is the
    // buffer's own memory, which keeps its contents between maps.
    const HRESULT r = Call("Map", Args({sub, type, flags}));
    if (mapped) *mapped = {};
    auto* buffer = dynamic_cast<FakeBuffer*>(resource);
    if (r == S_OK && mapped && buffer) {
      D3D11_BUFFER_DESC d;
      buffer->GetDesc(&d);
      *mapped = {buffer->Memory(), d.ByteWidth, d.ByteWidth};
    }
    return r;
  }
  void Unmap(ID3D11Resource*, UINT sub) override { Call("Unmap", Args({sub}), false); }
  void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const*) override {
    Call("PSSetConstantBuffers", Args({start, count}), false);
  }
  void IASetInputLayout(ID3D11InputLayout* layout) override { Call("IASetInputLayout", layout ? "layout" : "null", false); }
  void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const*, const UINT* strides, const UINT*) override {
    // Only the first stride is traced; with no strides or a count of 0 it traces 0.
    Call("IASetVertexBuffers", Args({start, count, strides && count ? strides[0] : 0}), false);
  }
  void IASetIndexBuffer(ID3D11Buffer*, DXGI_FORMAT format, UINT offset) override {
    Call("IASetIndexBuffer", Args({format, offset}), false);
  }
  void GSSetShader(ID3D11GeometryShader* s, ID3D11ClassInstance* const*, UINT) override {
    Call("GSSetShader", s ? "shader" : "null", false);
  }
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override { Call("IASetPrimitiveTopology", Args({t}), false); }
  void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const*, ID3D11DepthStencilView* depth) override {
    // The count is followed by depth when a depth view is bound, as in OMSetRenderTargets 1 depth.
    Call("OMSetRenderTargets", Args({count}) + (depth ? " depth" : ""), false);
  }
  void OMSetBlendState(ID3D11BlendState* s, const float*, UINT mask) override {
    Call("OMSetBlendState", std::string(s ? "state " : "null ") + std::to_string(mask), false);
  }
  void OMSetDepthStencilState(ID3D11DepthStencilState* s, UINT ref) override {
    Call("OMSetDepthStencilState", std::string(s ? "state " : "null ") + std::to_string(ref), false);
  }
  void RSSetState(ID3D11RasterizerState* s) override { Call("RSSetState", s ? "state" : "null", false); }
  // Only the first viewport is traced, its floats cut toward zero. A viewport at 0.5,0 of size
  // 800.75 by 600 traces RSSetViewports 1 0 0 800 600.
  void RSSetViewports(UINT count, const D3D11_VIEWPORT* v) override {
    Call("RSSetViewports", count && v ? Args({count, static_cast<long long>(v->TopLeftX), static_cast<long long>(v->TopLeftY),
                                              static_cast<long long>(v->Width), static_cast<long long>(v->Height)})
                                      : Args({count}),
         false);
  }
  void RSSetScissorRects(UINT count, const D3D11_RECT* r) override {
    Call("RSSetScissorRects", count && r ? Args({count, r->left, r->top, r->right, r->bottom}) : Args({count}), false);
  }
  void CopyResource(ID3D11Resource*, ID3D11Resource*) override { Call("CopyResource", "", false); }
  void CopySubresourceRegion(ID3D11Resource*, UINT d, UINT x, UINT y, UINT z, ID3D11Resource*, UINT s,
                             const D3D11_BOX* box) override {
    Call("CopySubresourceRegion",
         Args({d, x, y, z, s}) + (box ? " " + Args({box->left, box->top, box->front, box->right, box->bottom, box->back}) : ""),
         false);
  }
  void UpdateSubresource(ID3D11Resource*, UINT sub, const D3D11_BOX* box, const void*, UINT row, UINT depth) override {
    // The update is recorded before its trace line, with an empty box when none was passed; the
    // depth pitch reaches only the trace.
    record.updates.push_back(FAKE_UPDATE{sub, box != nullptr, box ? *box : D3D11_BOX{}, row});
    Call("UpdateSubresource", Args({sub, row, depth}) + (box ? " box" : ""), false);
  }
  void ClearRenderTargetView(ID3D11RenderTargetView*, const float c[4]) override {
    // Colours trace as rounded bytes: 0.5 gives 128 and 1.0 gives 255. A null colour traces no
    // arguments.
    Call("ClearRenderTargetView", c ? Args({static_cast<long long>(c[0] * 255 + 0.5f), static_cast<long long>(c[1] * 255 + 0.5f),
                                            static_cast<long long>(c[2] * 255 + 0.5f), static_cast<long long>(c[3] * 255 + 0.5f)})
                                    : "",
         false);
  }
  void ClearDepthStencilView(ID3D11DepthStencilView*, UINT flags, float depth, uint8_t stencil) override {
    // Depth traces in thousandths, so 1.0 is 1000 and 0.25 is 250.
    Call("ClearDepthStencilView", Args({flags, static_cast<long long>(depth * 1000), stencil}), false);
  }
  void ResolveSubresource(ID3D11Resource*, UINT d, ID3D11Resource*, UINT s, DXGI_FORMAT f) override {
    Call("ResolveSubresource", Args({d, s, f}), false);
  }
  void HSSetShader(ID3D11HullShader* s, ID3D11ClassInstance* const*, UINT) override {
    Call("HSSetShader", s ? "shader" : "null", false);
  }
  void DSSetShader(ID3D11DomainShader* s, ID3D11ClassInstance* const*, UINT) override {
    Call("DSSetShader", s ? "shader" : "null", false);
  }
  void CSSetShader(ID3D11ComputeShader* s, ID3D11ClassInstance* const*, UINT) override {
    Call("CSSetShader", s ? "shader" : "null", false);
  }
  void ClearState() override { Call("ClearState", "", false); }
  void Flush() override { Call("Flush", "", false); }
};

// Owns one immediate context for its whole life, and GetImmediateContext adds a reference each
// time. The context holds nothing of the device, so a context that was handed out outlives it.
class FakeDevice final : public Thing<ID3D11Device> {
 public:
  FakeDevice() : context_(new FakeContext()) {}
  ~FakeDevice() override { context_->Release(); }
  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* d, const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer** out) override {
    // Each description is recorded before Call, so even a scripted failure leaves it in the
    // record. A null description is traced as null, and the object gets a zeroed one.
    if (d) record.buffers.push_back(*d);
    const HRESULT r = Call("CreateBuffer", d ? Args({d->ByteWidth, d->Usage, d->BindFlags, d->CPUAccessFlags}) : "null");
    return Give(r, new FakeBuffer(d ? *d : D3D11_BUFFER_DESC{}), out);
  }
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D** out) override {
    if (d) record.textures2D.push_back(*d);
    const HRESULT r = Call("CreateTexture2D", d ? Args({d->Width, d->Height, d->MipLevels, d->Format, d->Usage, d->BindFlags})
                                                : "null");
    return Give(r, new Described<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(d ? *d : D3D11_TEXTURE2D_DESC{}), out);
  }
  HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* d, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture3D** out) override {
    if (d) record.textures3D.push_back(*d);
    const HRESULT r = Call("CreateTexture3D", d ? Args({d->Width, d->Height, d->Depth, d->Format}) : "null");
    return Give(r, new Described<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>(d ? *d : D3D11_TEXTURE3D_DESC{}), out);
  }
  HRESULT CreateShaderResourceView(ID3D11Resource* res, const D3D11_SHADER_RESOURCE_VIEW_DESC* d,
                                   ID3D11ShaderResourceView** out) override {
    // The call is counted and traced before the null-resource check. A null resource still takes a
    // call number and then gives E_INVALIDARG.
    const HRESULT r = Call("CreateShaderResourceView", d ? Args({d->Format, d->ViewDimension}) : "null");
    if (!res) return E_INVALIDARG;
    return Give(r, new FakeView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>(
                       res, d ? *d : D3D11_SHADER_RESOURCE_VIEW_DESC{}), out);
  }
  HRESULT CreateRenderTargetView(ID3D11Resource* res, const D3D11_RENDER_TARGET_VIEW_DESC* d,
                                 ID3D11RenderTargetView** out) override {
    const HRESULT r = Call("CreateRenderTargetView", d ? Args({d->Format, d->ViewDimension}) : "null");
    if (!res) return E_INVALIDARG;
    return Give(r, new FakeView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>(
                       res, d ? *d : D3D11_RENDER_TARGET_VIEW_DESC{}), out);
  }
  HRESULT CreateDepthStencilView(ID3D11Resource* res, const D3D11_DEPTH_STENCIL_VIEW_DESC* d,
                                 ID3D11DepthStencilView** out) override {
    const HRESULT r = Call("CreateDepthStencilView", d ? Args({d->Format, d->ViewDimension}) : "null");
    if (!res) return E_INVALIDARG;
    return Give(r, new FakeView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>(
                       res, d ? *d : D3D11_DEPTH_STENCIL_VIEW_DESC{}), out);
  }
  HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT count, const void*, SIZE_T size,
                            ID3D11InputLayout** out) override {
    return Give(Call("CreateInputLayout", Args({count, static_cast<long long>(size)})), new Plain<ID3D11InputLayout>(), out);
  }
  HRESULT CreateVertexShader(const void*, SIZE_T size, ID3D11ClassLinkage*, ID3D11VertexShader** out) override {
    return Give(Call("CreateVertexShader", Args({static_cast<long long>(size)})), new Plain<ID3D11VertexShader>(), out);
  }
  HRESULT CreateGeometryShader(const void*, SIZE_T size, ID3D11ClassLinkage*, ID3D11GeometryShader** out) override {
    return Give(Call("CreateGeometryShader", Args({static_cast<long long>(size)})), new Plain<ID3D11GeometryShader>(), out);
  }
  HRESULT CreatePixelShader(const void*, SIZE_T size, ID3D11ClassLinkage*, ID3D11PixelShader** out) override {
    return Give(Call("CreatePixelShader", Args({static_cast<long long>(size)})), new Plain<ID3D11PixelShader>(), out);
  }
  HRESULT CreateBlendState(const D3D11_BLEND_DESC* d, ID3D11BlendState** out) override {
    if (d) record.blendStates.push_back(*d);
    // With a null description, the fields of a zeroed render target 0 are traced instead of null.
    const auto& rt = d ? d->RenderTarget[0] : D3D11_RENDER_TARGET_BLEND_DESC{};
    const HRESULT r = Call("CreateBlendState", Args({rt.BlendEnable, rt.SrcBlend, rt.DestBlend, rt.BlendOp,
                                                     rt.SrcBlendAlpha, rt.DestBlendAlpha, rt.BlendOpAlpha}));
    return Give(r, new Described<ID3D11BlendState, D3D11_BLEND_DESC>(d ? *d : D3D11_BLEND_DESC{}), out);
  }
  HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** out) override {
    if (d) record.depthStencilStates.push_back(*d);
    const HRESULT r = Call("CreateDepthStencilState", d ? Args({d->DepthEnable, d->DepthWriteMask, d->DepthFunc}) : "null");
    return Give(r, new Described<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>(d ? *d : D3D11_DEPTH_STENCIL_DESC{}),
                out);
  }
  HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* d, ID3D11RasterizerState** out) override {
    if (d) record.rasterizerStates.push_back(*d);
    const HRESULT r = Call("CreateRasterizerState", d ? Args({d->FillMode, d->CullMode}) : "null");
    return Give(r, new Described<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>(d ? *d : D3D11_RASTERIZER_DESC{}), out);
  }
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** out) override {
    if (d) record.samplers.push_back(*d);
    const HRESULT r = Call("CreateSamplerState", d ? Args({d->Filter, d->AddressU, d->AddressV, d->AddressW}) : "null");
    return Give(r, new Described<ID3D11SamplerState, D3D11_SAMPLER_DESC>(d ? *d : D3D11_SAMPLER_DESC{}), out);
  }
  HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** out) override {
    return Give(Call("CreateDeferredContext", Args({flags})), new FakeContext(), out);
  }
  HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override {
    HRESULT r = Call("CheckFormatSupport", Args({format}));
    UINT bits = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    auto set = formatSupport.find(format);
    if (set != formatSupport.end()) bits = set->second;
    // Without a SetFormatSupport entry, the bits are 2D texture, render target and depth stencil.
    // An entry of 0 turns success into E_FAIL, and support reads 0 on any failure.
    if (r == S_OK && bits == 0) r = E_FAIL;
    if (support) *support = r == S_OK ? bits : 0;
    return r;
  }
  HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT count, UINT* levels) override {
    const HRESULT r = Call("CheckMultisampleQualityLevels", Args({format, count}));
    auto set = multisampleLevels.find({format, count});
    // Unset pairs give 1 level for a single sample and 0 otherwise, so a count of 4 gives 0 until
    // SetMultisampleLevels names it. A failed call gives 0.
    if (levels) *levels = r != S_OK ? 0 : set != multisampleLevels.end() ? set->second : count == 1 ? 1 : 0;
    return r;
  }
  D3D_FEATURE_LEVEL GetFeatureLevel() override {
    Call("GetFeatureLevel", "", false);
    // Always level 11_0, the same level that D3D11CreateDevice reports.
    return D3D_FEATURE_LEVEL_11_0;
  }
  void GetImmediateContext(ID3D11DeviceContext** context) override {
    Call("GetImmediateContext", "", false);
    context_->AddRef();
    *context = context_;
  }

 private:
  FakeContext* context_;
};

class FakeOutput final : public Thing<IDXGIOutput1> {
 public:
  // The default matches the single output of the default adapter; GetContainingOutput uses it.
  explicit FakeOutput(const FAKE_OUTPUT& output = FAKE_OUTPUT{RECT{0, 0, 1920, 1080}, 1}, int number = 0)
      : output_(output), number_(number) {}
  HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
    const HRESULT r = Call("Output.GetDesc", "");
    if (desc) {
      *desc = {};
      // Number 0 gives the name \\.\DISPLAY1, built the same way as the shim's Output.
      const std::string name = "\\\\.\\DISPLAY" + std::to_string(number_ + 1);
      for (size_t i = 0; i < name.size(); ++i) desc->DeviceName[i] = static_cast<char16_t>(name[i]);
      desc->DesktopCoordinates = output_.desktop;
      desc->AttachedToDesktop = output_.attached;
    }
    return r;
  }
  HRESULT WaitForVBlank() override { return Call("Output.WaitForVBlank", ""); }

 private:
  FAKE_OUTPUT output_;
  int number_;
  // Beyond IUnknown, only IDXGIOutput1 is answered.
  bool Answers(const GUID& id) const override { return IsEqualGUID(id, IID_IDXGIOutput1); }
};

class FakeSwapChain final : public Thing<IDXGISwapChain1> {
 public:
  explicit FakeSwapChain(const DXGI_SWAP_CHAIN_DESC& desc) : desc_(desc) {}
  HRESULT Present(UINT interval, UINT flags) override { return Call("Present", Args({interval, flags})); }
  HRESULT GetBuffer(UINT buffer, const GUID&, void** surface) override {
    // Call runs before the null check, so the call is counted and traced even with a null surface.
    const HRESULT r = Call("GetBuffer", Args({buffer}));
    if (!surface) return E_INVALIDARG;
    *surface = nullptr;
    if (r != S_OK) return r;
    // Each GetBuffer makes a new texture from the current buffer size and format, so two calls
    // give two objects, not one shared buffer.
    D3D11_TEXTURE2D_DESC d{desc_.BufferDesc.Width, desc_.BufferDesc.Height, 1, 1, desc_.BufferDesc.Format, {1, 0},
                           D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    *surface = static_cast<ID3D11Texture2D*>(new Described<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(d));
    return r;
  }
  HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override {
    return Call("SetFullscreenState", Args({fullscreen}));
  }
  HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override {
    const HRESULT r = Call("SwapChain.GetDesc", "");
    if (desc) *desc = desc_;
    return r;
  }
  HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override {
    const HRESULT r = Call("ResizeBuffers", Args({count, width, height, format, flags}));
    // Only width and height follow a successful resize; count, format and flags stay as they were
    // made.
    if (r == S_OK) desc_.BufferDesc.Width = width, desc_.BufferDesc.Height = height;
    return r;
  }
  HRESULT GetContainingOutput(IDXGIOutput** output) override {
    const HRESULT r = Call("GetContainingOutput", "");
    if (!output) return E_INVALIDARG;
    *output = r == S_OK ? new FakeOutput() : nullptr;
    return r;
  }

 private:
  bool Answers(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGISwapChain) || IsEqualGUID(id, IID_IDXGISwapChain1);
  }
  DXGI_SWAP_CHAIN_DESC desc_;
};

class FakeAdapter final : public Thing<IDXGIAdapter4> {
 public:
  explicit FakeAdapter(const FAKE_ADAPTER& adapter) : adapter_(adapter) {}
  HRESULT EnumOutputs(UINT n, IDXGIOutput** out) override {
    // An index past the outputs gives DXGI_ERROR_NOT_FOUND without Call. The trace therefore shows
    // only indexes that exist, and only those can be scripted.
    const HRESULT r = n < adapter_.outputs.size() ? Call("EnumOutputs", Args({n})) : DXGI_ERROR_NOT_FOUND;
    if (!out) return E_INVALIDARG;
    *out = r == S_OK ? new FakeOutput(adapter_.outputs[n], static_cast<int>(n)) : nullptr;
    return r;
  }
  HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
    const HRESULT r = Call("Adapter.GetDesc", "");
    if (desc) {
      *desc = {};
      // At most 127 units are copied, leaving the last slot zero.
      for (size_t i = 0; i < adapter_.description.size() && i < 127; ++i) desc->Description[i] = adapter_.description[i];
      desc->DedicatedVideoMemory = adapter_.dedicatedVideoMemory;
    }
    return r;
  }

 private:
  FAKE_ADAPTER adapter_;
  bool Answers(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGIAdapter) || IsEqualGUID(id, IID_IDXGIAdapter1) ||
           IsEqualGUID(id, IID_IDXGIAdapter2) || IsEqualGUID(id, IID_IDXGIAdapter3) ||
           IsEqualGUID(id, IID_IDXGIAdapter4);
  }
};

class FakeFactory final : public Thing<IDXGIFactory6> {
 public:
  HRESULT EnumAdapters(UINT n, IDXGIAdapter** out) override {
    // Like EnumOutputs, an index past the list skips Call and gives DXGI_ERROR_NOT_FOUND.
    const HRESULT r = n < adapters.size() ? Call("EnumAdapters", Args({n})) : DXGI_ERROR_NOT_FOUND;
    if (!out) return E_INVALIDARG;
    *out = r == S_OK ? new FakeAdapter(adapters[n]) : nullptr;
    return r;
  }
  HRESULT EnumAdapterByGpuPreference(UINT n, DXGI_GPU_PREFERENCE p, const GUID& id, void** out) override {
    // The preference is traced but does not change which adapter is chosen.
    const HRESULT r = n < adapters.size() ? Call("EnumAdapterByGpuPreference", Args({n, p})) : DXGI_ERROR_NOT_FOUND;
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (r != S_OK) return r;
    auto* adapter = new FakeAdapter(adapters[n]);
    const HRESULT q = adapter->QueryInterface(id, out);
    adapter->Release();
    return q;
  }
  HRESULT MakeWindowAssociation(HWND, UINT flags) override { return Call("MakeWindowAssociation", Args({flags})); }
  HRESULT CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC* d, IDXGISwapChain** out) override {
    // The description is recorded before the call, so a scripted failure still leaves it in the
    // record.
    if (d) record.swapChains.push_back(*d);
    const HRESULT r = Call("CreateSwapChain", d ? Args({d->BufferDesc.Width, d->BufferDesc.Height, d->BufferDesc.Format,
                                                        d->BufferCount, d->Windowed})
                                                : "null");
    return Give(r, new FakeSwapChain(d ? *d : DXGI_SWAP_CHAIN_DESC{}), out);
  }
  HRESULT CreateSwapChainForHwnd(IUnknown*, HWND window, const DXGI_SWAP_CHAIN_DESC1* d,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* f, IDXGIOutput*, IDXGISwapChain1** out) override {
    // The DESC1 fields are folded into the older description, which is recorded even when d is
    // null. Windowed is 1 unless a fullscreen description says otherwise.
    DXGI_SWAP_CHAIN_DESC desc{};
    if (d) {
      desc.BufferDesc.Width = d->Width, desc.BufferDesc.Height = d->Height, desc.BufferDesc.Format = d->Format;
      desc.SampleDesc = d->SampleDesc, desc.BufferUsage = d->BufferUsage, desc.BufferCount = d->BufferCount;
      desc.SwapEffect = d->SwapEffect, desc.Flags = d->Flags;
    }
    desc.OutputWindow = window;
    desc.Windowed = f ? f->Windowed : 1;
    record.swapChains.push_back(desc);
    const HRESULT r = Call("CreateSwapChainForHwnd", d ? Args({d->Width, d->Height, d->Format, d->BufferCount}) : "null");
    return Give(r, new FakeSwapChain(desc), out);
  }

 private:
  bool Answers(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGIFactory) || IsEqualGUID(id, IID_IDXGIFactory1) ||
           IsEqualGUID(id, IID_IDXGIFactory2) || IsEqualGUID(id, IID_IDXGIFactory6);
  }
};

// The entry point's name is the traced method, so each of the three factory functions has its own
// call numbers. A scripted failure returns before any factory is made.
HRESULT MakeFactory(const char* entry, const GUID& id, void** out) {
  const HRESULT r = Call(entry, "");
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (r != S_OK) return r;
  auto* factory = new FakeFactory();
  const HRESULT q = factory->QueryInterface(id, out);
  factory->Release();
  return q;
}

}  // namespace
}  // namespace d3d11fake

// The fake's entry points, exported under the real names.
namespace win::fake {

HRESULT D3D11CreateDevice(IDXGIAdapter*, D3D_DRIVER_TYPE type, HMODULE, UINT flags, const D3D_FEATURE_LEVEL* levels,
                          UINT levelCount, UINT sdk, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
  // Traces the driver type, flags, level count, SDK version and the first requested level, or 0
  // when none was given.
  const HRESULT r = d3d11fake::Call("D3D11CreateDevice", d3d11fake::Args({type, flags, levelCount, sdk,
                                                                          levels && levelCount ? levels[0] : 0}));
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  if (r != S_OK) return r;
  if (level) *level = D3D_FEATURE_LEVEL_11_0;
  auto* made = new d3d11fake::FakeDevice();
  // The context is fetched through GetImmediateContext, so asking for it adds a
  // GetImmediateContext line after the D3D11CreateDevice line.
  if (context) made->GetImmediateContext(context);
  if (device) *device = made;
  else made->Release();
  return r;
}
HRESULT CreateDXGIFactory(const GUID& id, void** out) { return d3d11fake::MakeFactory("CreateDXGIFactory", id, out); }
HRESULT CreateDXGIFactory1(const GUID& id, void** out) { return d3d11fake::MakeFactory("CreateDXGIFactory1", id, out); }
// The flags are accepted and ignored.
HRESULT CreateDXGIFactory2(UINT, const GUID& id, void** out) {
  return d3d11fake::MakeFactory("CreateDXGIFactory2", id, out);
}

}  // namespace win::fake

namespace {
const PLATFORM_EXPORT kFakeD3D11[] = {
    {"D3D11CreateDevice", reinterpret_cast<FARPROC>(&win::fake::D3D11CreateDevice)}};
const PLATFORM_EXPORT kFakeDxgi[] = {
    {"CreateDXGIFactory", reinterpret_cast<FARPROC>(&win::fake::CreateDXGIFactory)},
    {"CreateDXGIFactory1", reinterpret_cast<FARPROC>(&win::fake::CreateDXGIFactory1)},
    {"CreateDXGIFactory2", reinterpret_cast<FARPROC>(&win::fake::CreateDXGIFactory2)}};
// The counts 1 and 3 match the lengths of the two tables above.
const PLATFORM_EXPORT_LIST kFakeD3D11List{kFakeD3D11, 1};
const PLATFORM_EXPORT_LIST kFakeDxgiList{kFakeDxgi, 3};
}  // namespace

namespace d3d11fake {

// Registers the tables as the test exports of d3d11.dll and dxgi.dll; Uninstall passes null for
// both.
void Install() {
  PlatformSetTestExports("d3d11.dll", &kFakeD3D11List);
  PlatformSetTestExports("dxgi.dll", &kFakeDxgiList);
}

void Uninstall() {
  PlatformSetTestExports("d3d11.dll", nullptr);
  PlatformSetTestExports("dxgi.dll", nullptr);
}

void Reset() {
  // The live count survives Reset because objects made before it still lower the count when
  // released; zeroing it would let their releases drive it below 0.
  const int live = record.liveObjects;
  record = FAKE_RECORD{};
  record.liveObjects = live;
  scripts.clear();
  // Scripts, adapters and capability overrides all return to their defaults, so a test sees the
  // single default adapter again.
  adapters = DefaultAdapters();
  formatSupport.clear();
  multisampleLevels.clear();
}

// Adapters enumerated before this call keep the entries they copied.
void SetAdapters(const std::vector<FAKE_ADAPTER>& list) { adapters = list; }
void SetFormatSupport(DXGI_FORMAT format, UINT support) { formatSupport[format] = support; }
void SetMultisampleLevels(DXGI_FORMAT format, UINT sampleCount, UINT levels) {
  multisampleLevels[{format, sampleCount}] = levels;
}

// A second call for the same method and number replaces the first. Numbers count from 1 since the
// last Reset.
void FailCall(const std::string& method, int nth, HRESULT result) { scripts[{method, nth}] = result; }

const FAKE_RECORD& Record() { return record; }

std::string TraceText() {
  std::string text;
  // Each line ends with a newline, and an empty trace gives an empty string.
  for (const std::string& line : record.trace) text += line + "\n";
  return text;
}

}  // namespace d3d11fake
