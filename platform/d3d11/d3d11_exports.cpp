// The export lists of "d3d11.dll" and "dxgi.dll" (see platform/registry/module_registry.cpp for why they are not
// among the default modules).
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"

PLATFORM_DEFINE_EXPORTS(D3D11DeviceExports, PLATFORM_EXPORT_FN(D3D11CreateDevice));
PLATFORM_DEFINE_EXPORTS(DxgiFactoryExports, PLATFORM_EXPORT_FN(CreateDXGIFactory),
                        PLATFORM_EXPORT_FN(CreateDXGIFactory1), PLATFORM_EXPORT_FN(CreateDXGIFactory2));

