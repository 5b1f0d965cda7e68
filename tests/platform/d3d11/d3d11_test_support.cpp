/*
 * Backs the ShimDevice fixture: SetUp switches the platform to the Direct3D 11 shim and creates a
 * hardware device and immediate context through the loaded d3d11.dll, and TearDown undoes this in
 * reverse. Every COM object a helper creates, apart from ReadBack's staging copy, goes through
 * Keep into held_ and lives until TearDown. A draw binds shaders with UseTexturedQuad or
 * UseColourQuad, sets a target with MakeTarget and SetViewport, calls DrawQuad, then reads pixels
 * with ReadBack. Most helpers record a failed call with EXPECT and carry on.
 */
#include "d3d11_test_support.h"

#include <unistd.h>

#include <cstring>

namespace {

// Passes POSITION0.xy through as the clip position with z 0 and w 1, and hands TEXCOORD0 on as
// zarv_tex0; its first line lists the two inputs the layout in UseTexturedQuad supplies.
const char kTexturedVs[] =
    "//zarv vs POSITION0 TEXCOORD0\n"
    "void main() {\n"
    "  SV_Position = vec4(POSITION0.xy, 0.0, 1.0);\n"
    "  zarv_tex0 = TEXCOORD0;\n"
    "}\n";
// Samples tex0, bound at slot 0 by PSSetShaderResources, at the co-ordinate the vertex shader
// passed on.
const char kTexturedPs[] =
    "//zarv ps\n"
    "uniform sampler2D tex0;\n"
    "void main() { SV_Target0 = texture(tex0, zarv_tex0.xy); }\n";
// Writes the vec4 of constant buffer slot 0, which UseColourQuad fills.
const char kColourPs[] =
    "//zarv ps\n"
    "CB0 { vec4 colour; };\n"
    "void main() { SV_Target0 = colour; }\n";

}  // namespace

void ShimDevice::SetUp() {
  // The shim is switched on before the loads, so both libraries come from it; TearDown switches it
  // off only after freeing them.
  PlatformUseDirect3D11Shim(true);
  d3d11_ = win::LoadLibraryA("d3d11.dll");
  dxgi_ = win::LoadLibraryA("dxgi.dll");
  ASSERT_NE(d3d11_, nullptr);
  ASSERT_NE(dxgi_, nullptr);
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(d3d11_, "D3D11CreateDevice"));
  ASSERT_NE(create, nullptr);
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  D3D_FEATURE_LEVEL level{};
  ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, levels, 2,
                   D3D11_SDK_VERSION, &device_, &level, &context_),
            S_OK);
  // 11_1 is listed first, but the shim is expected to grant 11_0.
  EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
}

void ShimDevice::TearDown() {
  // Releases in reverse order of Keep, so views and layouts made from a resource go before that
  // resource.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->Release();
  held_.clear();
  if (context_) context_->Release();
  if (device_) {
    // A count of 0 shows no helper left an extra reference on the device.
    EXPECT_EQ(device_->Release(), 0u);
  }
  if (window_) win::DestroyWindow(window_);
  if (!className_.empty()) win::UnregisterClassW(className_.c_str(), nullptr);
  win::FreeLibrary(d3d11_);
  win::FreeLibrary(dxgi_);
  PlatformUseDirect3D11Shim(false);
}

HWND ShimDevice::MakeWindow(int width, int height) {
  // The name ends in one letter from the process id, e.g. pid 1234 gives 1234 % 26 = 12, so 'M';
  // TearDown unregisters the class by this name.
  className_ = u"zarv d3d11 test " + std::u16string(1, static_cast<char16_t>(u'A' + getpid() % 26));
  WNDCLASSEXW wc{};
  wc.cbSize = 48;
  wc.lpfnWndProc = win::DefWindowProcW;
  wc.lpszClassName = className_.c_str();
  win::RegisterClassExW(&wc);
  window_ = win::CreateWindowExW(0, className_.c_str(), u"d3d11", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                 nullptr, nullptr, nullptr);
  return window_;
}

ID3D11RenderTargetView* ShimDevice::MakeTarget(UINT width, UINT height, DXGI_FORMAT format, ID3D11Texture2D** texture) {
  D3D11_TEXTURE2D_DESC d{width, height, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT,
                         D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ID3D11Texture2D* t = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&d, nullptr, &t), S_OK);
  // On failure nothing is kept and the caller's texture pointer is left untouched.
  if (!t) return nullptr;
  // Kept before the view is made, so it is released even if the view fails; the pointer handed
  // back through texture is borrowed from the fixture.
  Keep(t);
  ID3D11RenderTargetView* view = nullptr;
  EXPECT_EQ(device_->CreateRenderTargetView(t, nullptr, &view), S_OK);
  if (texture) *texture = t;
  return Keep(view);
}

std::vector<uint8_t> ShimDevice::ReadBack(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC d;
  texture->GetDesc(&d);
  d.MipLevels = 1;
  d.Usage = D3D11_USAGE_STAGING;
  d.BindFlags = 0;
  d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D* staging = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&d, nullptr, &staging), S_OK);
  if (!staging) return {};
  context_->CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(context_->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  const uint8_t* p = static_cast<const uint8_t*>(mapped.pData);
  // Copies DepthPitch bytes, which spans every row at the RowPitch the map reports rather than
  // width times four.
  std::vector<uint8_t> bytes(p, p + static_cast<size_t>(mapped.DepthPitch));
  context_->Unmap(staging, 0);
  // Released here, not kept, so repeated reads add nothing to held_.
  staging->Release();
  return bytes;
}

ID3D11Buffer* ShimDevice::MakeVertices(const std::vector<float>& floats) {
  // Four bytes a float: DrawQuad's 16 floats give 64 bytes.
  D3D11_BUFFER_DESC d{static_cast<UINT>(floats.size() * sizeof(float)), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER,
                      0, 0, 0};
  D3D11_SUBRESOURCE_DATA data{floats.data(), 0, 0};
  ID3D11Buffer* buffer = nullptr;
  EXPECT_EQ(device_->CreateBuffer(&d, &data, &buffer), S_OK);
  return Keep(buffer);
}

ID3D11Buffer* ShimDevice::MakeConstants(const float* values, UINT floatCount) {
  // UseColourQuad's 4 floats give 16 bytes, one vec4.
  D3D11_BUFFER_DESC d{floatCount * 4, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
  D3D11_SUBRESOURCE_DATA data{values, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  EXPECT_EQ(device_->CreateBuffer(&d, &data, &buffer), S_OK);
  return Keep(buffer);
}

ID3D11Texture2D* ShimDevice::DrawTwoTexelsAcrossEightPixels(uint8_t a, uint8_t b) {
  // Alpha is 0xFF; a and b sit in the low byte, which for R8G8B8A8 on a little-endian host is the
  // red channel.
  const uint32_t texels[2] = {0xFF000000u | a, 0xFF000000u | b};
  D3D11_TEXTURE2D_DESC d{2, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                         D3D11_BIND_SHADER_RESOURCE, 0, 0};
  // Row pitch 8 is two texels of four bytes.
  D3D11_SUBRESOURCE_DATA data{texels, 8, 0};
  ID3D11Texture2D* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&d, &data, &texture), S_OK);
  ID3D11ShaderResourceView* srv = nullptr;
  EXPECT_EQ(device_->CreateShaderResourceView(Keep(texture), nullptr, &srv), S_OK);
  Keep(srv);
  ID3D11Texture2D* target = nullptr;
  // Nothing is drawn here; the caller draws, e.g. with DrawQuad, and reads the returned texture
  // back.
  ID3D11RenderTargetView* view = MakeTarget(8, 1, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
  UseTexturedQuad();
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(8, 1);
  context_->PSSetShaderResources(0, 1, &srv);
  return target;
}

void ShimDevice::UseTexturedQuad() {
  ID3D11VertexShader* vs = nullptr;
  ID3D11PixelShader* ps = nullptr;
  // The length leaves out the terminating NUL; an ASSERT failure returns from this function with
  // nothing bound.
  ASSERT_EQ(device_->CreateVertexShader(kTexturedVs, sizeof(kTexturedVs) - 1, nullptr, &vs), S_OK);
  ASSERT_EQ(device_->CreatePixelShader(kTexturedPs, sizeof(kTexturedPs) - 1, nullptr, &ps), S_OK);
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  ID3D11InputLayout* layout = nullptr;
  ASSERT_EQ(device_->CreateInputLayout(elements, 2, kTexturedVs, sizeof(kTexturedVs) - 1, &layout), S_OK);
  context_->VSSetShader(Keep(vs), nullptr, 0);
  context_->PSSetShader(Keep(ps), nullptr, 0);
  context_->IASetInputLayout(Keep(layout));
  context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

void ShimDevice::UseColourQuad(const float colour[4]) {
  // Keeps the vertex shader, layout and topology of the textured setup and replaces only the pixel
  // shader.
  UseTexturedQuad();
  ID3D11PixelShader* ps = nullptr;
  ASSERT_EQ(device_->CreatePixelShader(kColourPs, sizeof(kColourPs) - 1, nullptr, &ps), S_OK);
  context_->PSSetShader(Keep(ps), nullptr, 0);
  ID3D11Buffer* constants = MakeConstants(colour, 4);
  context_->PSSetConstantBuffers(0, 1, &constants);
}

void ShimDevice::DrawQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  // Strip order: top-left, top-right, bottom-left, bottom-right (y up in NDC, v down in the texture).
  ID3D11Buffer* vertices = MakeVertices({x0, y1, u0, v0, x1, y1, u1, v0, x0, y0, u0, v1, x1, y0, u1, v1});
  // 16 bytes a vertex: x, y, u, v. A new buffer is made and kept on each call.
  const UINT stride = 16, offset = 0;
  context_->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context_->Draw(4, 0);
}

void ShimDevice::SetViewport(UINT width, UINT height) {
  const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  context_->RSSetViewports(1, &viewport);
}
