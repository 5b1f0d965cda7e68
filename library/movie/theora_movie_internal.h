// What the decoder's source files share and nobody else needs.
#pragma once

#include "library/movie/theora_movie_decoder.h"

#define THEORA_LOCK(decoder) SectionLockEnterLiteral(&(decoder)->lock, __FILE__, __LINE__)
#define THEORA_UNLOCK(decoder) SectionLockLeave(&(decoder)->lock)

// Reads up to 4096 more bytes of the stream into the sync state; the bytes read (0 at the end).
int TheoraMovieReadBlock(THEORA_MOVIE_DECODER* decoder);
// Forgets the Ogg reading state and moves the stream to the first page entry, so that the next data frame read
// is that entry's first.
void TheoraMovieRestartStream(THEORA_MOVIE_DECODER* decoder);
// The stock entry holding that data frame, or -1. Under the lock.
int TheoraMovieFindStock(const THEORA_MOVIE_DECODER* decoder, int dataFrame);
