// The base video renderer of the DirectShow base classes.
#include "platform/include/dshow_base_classes.h"

// The pin is named "In" and shares the filter's lock. It keeps the renderer so it can pass type
// checks and samples on to it.
D_CRendererInputPin::D_CRendererInputPin(D_CBaseVideoRenderer* renderer, D_CCritSec* lock)
    : D_CBaseInputPin(renderer, lock, u"In"), renderer_(renderer) {}

HRESULT D_CRendererInputPin::CheckMediaType(const D_CMediaType* type) { return renderer_->CheckMediaType(type); }

// The base pin records the type first, so the renderer only hears of a type the base accepted.
HRESULT D_CRendererInputPin::SetMediaType(const D_CMediaType* type) {
  const HRESULT r = D_CBaseInputPin::SetMediaType(type);
  if (FAILED(r)) return r;
  return renderer_->SetMediaType(type);
}

// Only S_OK from the base lets the sample through. Any other result, success codes included, is
// returned without rendering.
HRESULT D_CRendererInputPin::Receive(IMediaSample* sample) {
  const HRESULT r = D_CBaseInputPin::Receive(sample);
  if (r != S_OK) return r;
  return renderer_->DoRenderSample(sample);
}

// The filter and its input pin both use rendererLock_. When result is given, it is always set to
// S_OK.
D_CBaseVideoRenderer::D_CBaseVideoRenderer(const GUID& classId, const char16_t* name, IUnknown* outer,
                                           HRESULT* result)
    : D_CBaseFilter(name, outer, &rendererLock_, classId), inputPin_(this, &rendererLock_) {
  if (result) *result = S_OK;
}

D_CBaseVideoRenderer::~D_CBaseVideoRenderer() = default;
