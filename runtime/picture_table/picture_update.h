// The per-frame picture update over the live table, and the table-wide parts of the picture effect command.
#pragma once

#include <cstdint>

// Updates every picture once, in number order, and drops those erased with nothing left in their delay queue;
// then prunes the released files.
void UpdatePictures();
// The picture effect command over the pictures numbered from..to (from <= to): kind 15 copies picture a onto
// every number of the range, 16 moves it there, 1001 and 1002 switch mask drawing on and off, any other kind is
// the picture effect of that kind.
void ApplyEffectToPictures(const int32_t& from, const int32_t& to, const int32_t& kind, const int32_t& a,
                           const int32_t& b, const int32_t& c, const int32_t& d);
// Copies picture `source` onto every number from..to; with eraseSource the source is erased first (a move).
void CopyPictures(const int32_t& from, const int32_t& to, const int32_t& source, bool eraseSource);
