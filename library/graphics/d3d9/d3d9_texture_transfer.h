// Images from memory into a graph's textures on Direct3D 9. Default-pool textures cannot be locked, so the pixels
// go through system-memory surfaces and textures of the caches (or a managed texture is locked directly); block
// compressed images whose format the texture shares are copied as they are, everything else is converted.
#pragma once

#include "platform/include/win_d3d9.h"

struct BASEIMAGE;
struct GRAPH_ORIG_DATA;
struct PIXELFORMAT;

// The source rectangle of the image to (destX, destY) of the graph: of every texture of its image (perTexture 1)
// or of the tiles the graph shows. blendImage: the alpha comes from the image's red (a blend image);
// transparentColour: the graph's transparent colour turns transparent where the texture has alpha and no alpha
// image is given. asyncFlag non-null: called by a loader thread (device work runs on the main thread). 0, or -1.
int Graphics_D3D9_Texture_BltImage(const RECT* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int blendImage, int transparentColour, int perTexture,
                                   void* asyncFlag);
// Level 0 of a texture (every face of a cube): the source rectangle to the destination rectangle. The texel column
// and row beyond the used size repeat the image's edge, so that filtering at the edge reads no stale texels.
// throughMemory: through a cache surface of the texture's size and UpdateSurface, else by locking the texture.
// A block-compressed texture takes only an image of its own format covering it whole: -1 otherwise. 0, or -1.
int Graphics_D3D9_Texture_TransferImage(GRAPH_ORIG_DATA* orig, const RECT* sourceRect, const RECT* destRect,
                                        int throughMemory, IDirect3DBaseTexture9* texture, int textureWidth,
                                        int textureHeight, int usedWidth, int usedHeight, const BASEIMAGE* image,
                                        const BASEIMAGE* alphaImage, const PIXELFORMAT* format, int blendImage,
                                        int transparentColour, void* asyncFlag);
// Every mip level: the image's own levels when they fit the texture exactly (same format, same sizes), else level
// 0 converted and each further level halved from the one before. 0, or -1.
int Graphics_D3D9_Texture_TransferMipImage(GRAPH_ORIG_DATA* orig, const RECT* sourceRect, const RECT* destRect,
                                           int throughMemory, IDirect3DBaseTexture9* texture, int textureWidth,
                                           int textureHeight, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                           const PIXELFORMAT* format, int blendImage, int transparentColour,
                                           void* asyncFlag);
// Whether the image (and the alpha image) must be decoded before it reaches the graph: a compressed kind the
// texture does not share, or BC7 which no texture here takes (device graphs), or any compressed kind (other
// graphs). A negative kind gives 0.
int Graphics_D3D9_Texture_CheckCompressedFormat(GRAPH_ORIG_DATA* orig, int imageKind, int* decode, int alphaKind,
                                                int* alphaDecode);

// The Direct3D format of a block-compressed pixel kind (DXT1 to DXT5), D3DFMT_UNKNOWN for others; and back.
D3DFORMAT Graphics_D3D9_DxtFormatOfKind(int kind);
int Graphics_D3D9_DxtKindOfFormat(D3DFORMAT format);
