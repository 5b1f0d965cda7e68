// Whether a block-compressed source image can go into a graph's Direct3D 11 texture as it is, or must be decoded
// first.
#pragma once

struct GRAPH_ORIG_DATA;

// The compression kind (1 DXT1 to 5 DXT5, 6 BC7, 7 BC7 sRGB) needs conversion for the image's texture: 1 unless
// the texture's format holds that kind (DXT2 and DXT4 never do); 0 for other kinds. An image without a device
// texture needs conversion for every compressed kind. The alpha kind (negative: none, 0) is judged alike. Each
// result is written only when its pointer is given; gives 0.
int Graphics_D3D11_Texture_CheckCompressedFormat(const GRAPH_ORIG_DATA* image, int kind, int* needsConversion,
                                                 int alphaKind, int* alphaNeedsConversion);
// The need of one kind against the texture format (DXGI_FORMAT_UNKNOWN when the image has no device texture).
int Graphics_D3D11_CompressedKindNeedsConversion(int kind, int textureFormat);
