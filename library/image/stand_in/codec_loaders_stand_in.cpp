// Stand-ins for the loaders over libjpeg, libpng and libtiff and for the platform's imaging loader: until they
// are built each refuses every image, so the frame hands the data on to the next entry of its table.
#include "library/image/image_loaders.h"

int LoadJpegImage(STREAM_DATA*, BASEIMAGE*, int) { return -1; }
int LoadPngImageLib(STREAM_DATA*, BASEIMAGE*, int) { return -1; }
int LoadTiffImage(STREAM_DATA*, BASEIMAGE*, int) { return -1; }
int LoadWicImage(STREAM_DATA*, BASEIMAGE*, int) { return -1; }
