// Images exchanged with Windows as device-independent bitmaps (a BITMAPINFO with its masks or colour table, and
// the pixel bits): a bitmap into a BASEIMAGE and back, GDI DIB sections made from a bitmap or straight from an
// image file, and the BMP loader's road for layouts it does not decode itself. Every GDI call goes through the
// library's function table.
#pragma once

#include "library/image/base_image.h"
#include "platform/include/win_gdi.h"

#include <cstddef>
#include <cstdint>

// Top-down 16-, 24- and 32-bit bitmaps (BI_RGB or BI_BITFIELDS) are described as they are: with copyFlag 1 the
// image gets its own copy (result 1), else it points at the caller's bits (result 0). Any other bitmap is drawn
// through GDI into a 24-bit copy (result 1). -1 on failure.
int ConvertDibToBaseImage(const BITMAPINFO* info, const void* bits, BASEIMAGE* image, int copyFlag);
// info must have room for the header and 256 colours. An 8-bit image without fullColorFlag gives an 8-bit
// bitmap with its palette, anything else a 24-bit one; rows top-down. 1 when *bits is a new allocation (the
// caller frees it), 0 when it is the image's own pixels, -1 on failure.
int ConvertBaseImageToDib(const BASEIMAGE* image, BITMAPINFO* info, void** bits, int copyFlag, int fullColorFlag);
// A DIB section holding the bitmap (mirrored left to right with mirrorFlag), in the layout wantedFormat asks
// for when given (a 32-bit wish for a 24-bit source is answered, and rewritten, as RGB8), or null.
HBITMAP CreateDIBGraph(const BITMAPINFO* info, const void* bits, int mirrorFlag, PIXELFORMAT* wantedFormat);
// The same from an image file (fromMemory 0) or a file image in memory, through the image loading frame.
HBITMAP CreateDIBGraphFromImage(const char16_t* path, const void* memoryImage, int32_t memorySize, int fromMemory,
                                int mirrorFlag, PIXELFORMAT* wantedFormat);
HBITMAP CreateDIBGraphFromFile(const char16_t* path, int mirrorFlag, PIXELFORMAT* wantedFormat);

// The BMP loader's conversion of layouts it does not decode: headerBlock is the file header followed by the
// 40-byte header with its masks or colours (zero-filled to 1068 bytes); the pixel data is drawn into a 24-bit
// top-down RGB8 image. With getFormatOnly only the format and size are filled (pitch 0). 0, or -1 when the data
// is shorter than the rows it must hold or the drawing fails.
int ConvertBmpThroughDevice(const uint8_t* headerBlock, size_t headerBytes, const uint8_t* pixelData,
                            size_t pixelBytes, int width, int height, int getFormatOnly, BASEIMAGE* image);
