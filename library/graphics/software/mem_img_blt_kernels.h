// The pixel loops of the software blits, one per combination of destination depth, source kind, blend mode,
// draw bright, blend image and transparency, produced from templates so that no setting is tested per pixel.
// The set-up functions (mem_img_blt.cpp, mem_img_blt_stretch.cpp) fill a job and pick the loop once per call.
#pragma once

#include "library/graphics/software/mem_img_pixel_ops16.h"
#include "library/graphics/software/mem_img_pixel_ops32.h"
#include "library/image/mem_img.h"
#include "library/image/mem_img_route.h"
#include "library/image/pixel_io.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// The settings a blit has decided on; each picks one specialised loop.
struct MEMIMG_BLIT_CHOICE {
  MemImgSourceKind kind;
  int mode;       // 0, 1, 2, 3, 4, 10 or 11 after the parameter short cuts
  bool bright;    // a draw-bright colour other than white
  bool blend;     // a blend image is read
  bool trans;     // the transparency test (the run-length path implies it)
};

// Pointers and sizes of one blit, worked out by the set-up. Row steps are whole pitches from row start to row
// start; the stretched loop's steps carry the mirroring's sign.
struct MEMIMG_BLIT_JOB {
  MEMIMG_PIXEL_CONTEXT pixel;
  const uint8_t* source;
  int64_t sourcePixelStep;
  int64_t sourceRowStep;
  uint8_t* dest;
  int64_t destRowStep;
  const uint8_t* blend;  // null without a blend image
  int64_t blendPixelStep;
  int64_t blendRowStep;
  int width, height;     // destination pixels drawn
  const uint8_t* runTable;
  // The stretched walk, in 16.16 fixed point: step ratios and start accumulators.
  int64_t ratioX, ratioY, accumX0, accumY;
  // The vector route's row functions, or null: the plain and run-table walks hand them whole rows and runs.
  const MEMIMG_SIMD_ROWS* simd;
};

// Entry points per destination depth (2 or 4 bytes): the plain loop, the run-table loop and the stretched loop.
void MemImgRunPlainBlit16(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice);
void MemImgRunPlainBlit32(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice);
void MemImgRunRunLengthBlit16(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice);
void MemImgRunRunLengthBlit32(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice);
void MemImgRunStretchedBlit16(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice);
void MemImgRunStretchedBlit32(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice);

namespace mem_img_blt {

// How one source pixel is drawn: not at all, by the formula without the alpha weight, or with it.
enum Decision { kSkip, kWithoutAlpha, kWithAlpha };

// One source kind at one destination depth: its pixel size, colour word, alpha and transparency key.
template <int DestBytes, MemImgSourceKind Kind>
struct Source {
  static constexpr int kBytes = Kind == MemImgSourceKind::Palette ? 1
                                : (Kind == MemImgSourceKind::Alpha || DestBytes == 4) ? 4
                                                                                      : 2;
  static uint32_t Color(const MEMIMG_PIXEL_CONTEXT& c, const uint8_t* p) {
    if constexpr (Kind == MemImgSourceKind::Palette) {
      return DestBytes == 2 ? ReadLe16(c.palette + 2 * p[0]) : ReadLe32(c.palette + 4 * p[0]);
    } else {
      return DestBytes == 2 ? ReadLe16(p) : ReadLe32(p);
    }
  }
  static uint32_t Alpha(const uint8_t* p) { return DestBytes == 2 ? p[2] : p[3]; }
  // The value compared with the transparent colour: the index byte, or the whole pixel word zero-extended.
  static uint32_t KeyValue(const uint8_t* p) {
    if constexpr (Kind == MemImgSourceKind::Palette) return p[0];
    return DestBytes == 2 ? ReadLe16(p) : ReadLe32(p);
  }
};

// The per-pixel operation of one combination.
template <int DestBytes, MemImgSourceKind Kind, int Mode, bool Bright, bool Blend>
struct Pixel {
  using Src = Source<DestBytes, Kind>;
  static constexpr bool kBlend = Blend;
  static constexpr bool kAlphaSource = Kind == MemImgSourceKind::Alpha;
  // Without transparency the plain loop's decision is the same for every pixel: the formula without alpha, or
  // for an alpha source the one with it except in the copy case.
  // The copy without bright or weights stores the source word as it is, when it has the destination's size.
  static constexpr bool kCopiesWords = Mode == 0 && !Bright && !Blend && Src::kBytes == DestBytes &&
                                       Kind != MemImgSourceKind::Palette;
  static constexpr bool kUniformAlpha = Kind == MemImgSourceKind::Alpha && !(Mode == 0 && !Bright && !Blend);

  // Trans: the transparency flag; StretchRule: the stretched blit weighs an alpha source by its alpha also where
  // the plain blit copies the word (mode 0, white bright, no blend image, transparency off).
  template <bool Trans, bool StretchRule>
  static Decision Decide(const MEMIMG_PIXEL_CONTEXT& c, const uint8_t* s) {
    if constexpr (Kind == MemImgSourceKind::Alpha) {
      if constexpr (Trans) {
        const uint32_t a = Src::Alpha(s);
        return a == 0 ? kSkip : a == 255 ? kWithoutAlpha : kWithAlpha;
      } else if constexpr (Mode == 0 && !Bright && !Blend && !StretchRule) {
        return kWithoutAlpha;
      } else {
        return kWithAlpha;
      }
    } else {
      if constexpr (Trans) return Src::KeyValue(s) == c.keyColor ? kSkip : kWithoutAlpha;
      return kWithoutAlpha;
    }
  }

  template <bool UseAlpha>
  static void Apply(const MEMIMG_PIXEL_CONTEXT& c, const uint8_t* s, const uint8_t* b, uint8_t* d) {
    const uint32_t color = Src::Color(c, s);
    uint32_t a = 0;
    if constexpr (UseAlpha) a = Src::Alpha(s);
    uint32_t weight = 0;
    if constexpr (Blend) weight = c.blendTable[*b];
    if constexpr (DestBytes == 2) {
      WriteLe16(d, uint16_t(MemImgPixelOp16<Mode, Bright, Blend, UseAlpha>(c, color, a, weight, ReadLe16(d))));
    } else {
      WriteLe32(d, MemImgPixelOp32<Mode, Bright, Blend, UseAlpha>(c, color, a, weight, ReadLe32(d)));
    }
  }

  static void Draw(Decision how, const MEMIMG_PIXEL_CONTEXT& c, const uint8_t* s, const uint8_t* b, uint8_t* d) {
    if constexpr (Kind == MemImgSourceKind::Alpha) {
      if (how == kWithAlpha) {
        Apply<true>(c, s, b, d);
        return;
      }
    }
    Apply<false>(c, s, b, d);
  }
};

// The vector route's function for rows of this kind, or null. Rows of a direct-colour source have them, with
// and without a blend image: words of the destination's size, or four-byte texels of a 16-bit source with alpha
// (the set-up leaves job.simd null where the route has none).
template <class P, int DestBytes>
MemImgSimdRow SimdRow(const MEMIMG_BLIT_JOB& job, int kind) {
  if constexpr (P::Src::kBytes != 1) {
    return job.simd != nullptr ? job.simd->row[kind] : nullptr;
  } else {
    return nullptr;
  }
}

// The vector route's row for a paletted source, whose words are its palette entries: drawn without alpha, the
// transparent index skipped by the caller.
template <class P, int DestBytes>
MemImgSimdRow PaletteRow(const MEMIMG_BLIT_JOB& job) {
  if constexpr (P::Src::kBytes == 1) {
    return job.simd != nullptr ? job.simd->row[MEMIMG_ROW_OPAQUE] : nullptr;
  } else {
    return nullptr;
  }
}

// Hands a row function the words of source pixels (palette entries looked up; other texels as they are) and
// their blend bytes, a piece at a time and in runs that leave out the pixels whose transparency test fails.
// next(s, b) steps both to the next pixel's.
template <class P, bool Trans, int DestBytes, class Next>
void DrawPicked(const MEMIMG_BLIT_JOB& job, MemImgSimdRow row, const uint8_t* s, const uint8_t* b, uint8_t* d,
                int width, Next next) {
  constexpr int kPiece = 256;
  constexpr int kWordBytes = P::Src::kBytes == 1 ? DestBytes : P::Src::kBytes;
  uint8_t words[kPiece * kWordBytes];
  uint8_t blends[P::kBlend ? kPiece : 1];
  int start = 0, count = 0;
  for (int x = 0; x < width; ++x) {
    const bool skip = Trans && P::Src::KeyValue(s) == job.pixel.keyColor;
    if (skip || count == kPiece) {
      if (count > 0) row(job.simd->args, words, blends, d + start * DestBytes, count);
      count = 0;
    }
    if (!skip) {
      if (count == 0) start = x;
      if constexpr (P::Src::kBytes != 1) {
        std::memcpy(words + kWordBytes * count, s, kWordBytes);
      } else {
        const uint32_t word = P::Src::Color(job.pixel, s);
        if constexpr (DestBytes == 2) WriteLe16(words + 2 * count, uint16_t(word));
        else WriteLe32(words + 4 * count, word);
      }
      if constexpr (P::kBlend) blends[count] = *b;
      ++count;
    }
    if (x + 1 < width) next(s, b);
  }
  if (count > 0) row(job.simd->args, words, blends, d + start * DestBytes, count);
}

template <class P, bool Trans, int DestBytes>
void PlainLoop(const MEMIMG_BLIT_JOB& job) {
  // Locals, not the job's fields: the destination is written through byte pointers, which could alias the job,
  // and a bound read again after every store keeps the loops from being vectorised.
  const int width = job.width;
  const MEMIMG_PIXEL_CONTEXT context = job.pixel;
  const uint8_t* sourceRow = job.source;
  const uint8_t* blendRow = job.blend;
  uint8_t* destRow = job.dest;
  const MemImgSimdRow row = SimdRow<P, DestBytes>(
      job, Trans ? (P::kAlphaSource ? MEMIMG_ROW_ALPHA_TEST : MEMIMG_ROW_KEY)
                 : (P::kUniformAlpha ? MEMIMG_ROW_ALPHA : MEMIMG_ROW_OPAQUE));
  const MemImgSimdRow paletteRow = PaletteRow<P, DestBytes>(job);
  for (int y = 0; y < job.height; ++y) {
    const uint8_t* s = sourceRow;
    const uint8_t* b = blendRow;
    uint8_t* d = destRow;
    if (paletteRow != nullptr) {
      DrawPicked<P, Trans, DestBytes>(job, paletteRow, s, b, d, width, [](const uint8_t*& p, const uint8_t*& q) {
        ++p;
        ++q;
      });
    } else if constexpr (!Trans && P::kCopiesWords) {
      const size_t bytes = size_t(width) * DestBytes;
      // A row that overlaps itself (an image drawn onto itself) keeps the pixel-by-pixel order's result.
      const uintptr_t from = reinterpret_cast<uintptr_t>(s), to = reinterpret_cast<uintptr_t>(d);
      if (to + bytes <= from || from + bytes <= to) {
        std::memcpy(d, s, bytes);
      } else {
        for (int x = 0; x < width; ++x) P::template Apply<false>(context, s + x * DestBytes, b, d + x * DestBytes);
      }
    } else if (row != nullptr) {
      row(job.simd->args, s, b, d, width);
    } else if constexpr (!Trans) {
      // Without transparency every pixel of the combination takes the same formula: no decision in the loop.
      for (int x = 0; x < width; ++x) {
        P::template Apply<P::kUniformAlpha>(context, s + x * P::Src::kBytes, b + (P::kBlend ? x : 0),
                                            d + x * DestBytes);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const Decision how = P::template Decide<Trans, false>(context, s);
        if (how != kSkip) P::Draw(how, context, s, b, d);
        s += P::Src::kBytes;
        d += DestBytes;
        if constexpr (P::kBlend) ++b;
      }
    }
    if (y + 1 == job.height) break;
    sourceRow += job.sourceRowStep;
    destRow += job.destRowStep;
    if constexpr (P::kBlend) blendRow += job.blendRowStep;
  }
}

// Walks the run table: skip runs cost one addition per pointer, drawn runs have no transparency test. A run is
// cut at the row's end, so a table that does not fit the image cannot carry the walk past a row.
template <class P, int DestBytes>
void RunLengthLoop(const MEMIMG_BLIT_JOB& job) {
  constexpr int sourceBytes = P::Src::kBytes;
  const uint8_t* run = job.runTable;
  const uint8_t* sourceRow = job.source;
  const uint8_t* blendRow = job.blend;
  uint8_t* destRow = job.dest;
  for (int y = 0; y < job.height; ++y) {
    const uint8_t* s = sourceRow;
    const uint8_t* b = blendRow;
    uint8_t* d = destRow;
    int left = job.width;
    for (;;) {
      const uint32_t entry = *run++;
      const uint32_t type = entry >> 6;
      if (type == 3) break;
      int count = int(entry & 63) + 1;
      if (count > left) count = left;
      left -= count;
      if (type == 0) {
        s += count * sourceBytes;
        d += count * DestBytes;
        if constexpr (P::kBlend) b += count;
        continue;
      }
      // Partly transparent runs of an alpha source weigh by each pixel's alpha; every other run draws as opaque.
      const bool weighed = P::kAlphaSource && type == 2;
      if (const MemImgSimdRow row = PaletteRow<P, DestBytes>(job)) {
        DrawPicked<P, false, DestBytes>(job, row, s, b, d, count, [](const uint8_t*& p, const uint8_t*& q) {
          ++p;
          ++q;
        });
        s += count * sourceBytes;
        d += count * DestBytes;
        if constexpr (P::kBlend) b += count;
        continue;
      }
      if (const MemImgSimdRow row = SimdRow<P, DestBytes>(job, weighed ? MEMIMG_ROW_ALPHA : MEMIMG_ROW_OPAQUE)) {
        row(job.simd->args, s, b, d, count);
        s += count * sourceBytes;
        d += count * DestBytes;
        if constexpr (P::kBlend) b += count;
        continue;
      }
      auto drawRun = [&]<bool UseAlpha>() {
        for (int i = 0; i < count; ++i) {
          P::template Apply<UseAlpha>(job.pixel, s, b, d);
          s += sourceBytes;
          d += DestBytes;
          if constexpr (P::kBlend) ++b;
        }
      };
      if (weighed) {
        drawRun.template operator()<P::kAlphaSource>();
      } else {
        drawRun.template operator()<false>();
      }
    }
    if (y + 1 == job.height) break;
    sourceRow += job.sourceRowStep;
    destRow += job.destRowStep;
    if constexpr (P::kBlend) blendRow += job.blendRowStep;
  }
}

// Nearest-pixel selection by 16.16 accumulators: each source pixel's decision is made once and kept for every
// destination pixel it covers; the destination runs left to right, the source with the mirroring's sign.
template <class P, bool Trans, int DestBytes>
void StretchedLoop(const MEMIMG_BLIT_JOB& job) {
  constexpr int64_t kOne = 65536;
  const uint8_t* sourceRow = job.source;
  const uint8_t* blendRow = job.blend;
  uint8_t* destRow = job.dest;
  int64_t accumY = job.accumY;
  // The stretched rule: an alpha source without transparency is always weighed by its alpha.
  MemImgSimdRow row = SimdRow<P, DestBytes>(
      job, Trans ? (P::kAlphaSource ? MEMIMG_ROW_ALPHA_TEST : MEMIMG_ROW_KEY)
                 : (P::kAlphaSource ? MEMIMG_ROW_ALPHA : MEMIMG_ROW_OPAQUE));
  // A paletted source's transparent index is skipped while its words are picked.
  constexpr bool kPickTrans = Trans && P::Src::kBytes == 1;
  if (row == nullptr) row = PaletteRow<P, DestBytes>(job);
  for (int y = 0; y < job.height; ++y) {
    int64_t accumX = job.accumX0;
    const uint8_t* s = sourceRow;
    const uint8_t* b = blendRow;
    uint8_t* d = destRow;
    int left = job.width;
    if (row != nullptr) {
      // The row's source words, picked by the same walk, in pieces that the vector rows draw.
      DrawPicked<P, kPickTrans, DestBytes>(job, row, s, b, d, left, [&](const uint8_t*& p, const uint8_t*& q) {
        accumX -= kOne;
        while (accumX <= 0) {
          accumX += job.ratioX;
          p += job.sourcePixelStep;
          if constexpr (P::kBlend) q += job.blendPixelStep;
        }
      });
      goto rowEnd;
    }
    for (;;) {
      const Decision how = P::template Decide<Trans, true>(job.pixel, s);
      if (how == kSkip) {
        do {
          d += DestBytes;
          if (--left == 0) goto rowEnd;
          accumX -= kOne;
        } while (accumX > 0);
      } else {
        for (;;) {
          P::Draw(how, job.pixel, s, b, d);
          d += DestBytes;
          if (--left == 0) goto rowEnd;
          accumX -= kOne;
          if (accumX <= 0) break;
        }
      }
      do {
        accumX += job.ratioX;
        s += job.sourcePixelStep;
        if constexpr (P::kBlend) b += job.blendPixelStep;
      } while (accumX <= 0);
    }
  rowEnd:
    if (y + 1 == job.height) break;
    destRow += job.destRowStep;
    accumY -= kOne;
    while (accumY <= 0) {
      accumY += job.ratioY;
      sourceRow += job.sourceRowStep;
      if constexpr (P::kBlend) blendRow += job.blendRowStep;
    }
  }
}

// Calls run.template operator()<Kind, Mode, Bright, Blend, Trans>() for the choice's combination.
template <class Run>
void ForCombination(const MEMIMG_BLIT_CHOICE& c, Run&& run) {
  auto withBool = [](bool v, auto&& f) {
    if (v) f(std::true_type{});
    else f(std::false_type{});
  };
  auto withKind = [&](auto&& f) {
    switch (c.kind) {
      case MemImgSourceKind::Plain: f(std::integral_constant<MemImgSourceKind, MemImgSourceKind::Plain>{}); break;
      case MemImgSourceKind::Alpha: f(std::integral_constant<MemImgSourceKind, MemImgSourceKind::Alpha>{}); break;
      case MemImgSourceKind::Palette:
        f(std::integral_constant<MemImgSourceKind, MemImgSourceKind::Palette>{});
        break;
    }
  };
  auto withMode = [&](auto&& f) {
    switch (c.mode) {
      case 0: f(std::integral_constant<int, 0>{}); break;
      case 1: f(std::integral_constant<int, 1>{}); break;
      case 2: f(std::integral_constant<int, 2>{}); break;
      case 3: f(std::integral_constant<int, 3>{}); break;
      case 4: f(std::integral_constant<int, 4>{}); break;
      case 10: f(std::integral_constant<int, 10>{}); break;
      case 11: f(std::integral_constant<int, 11>{}); break;
      default: break;
    }
  };
  withKind([&](auto kind) {
    withMode([&](auto mode) {
      withBool(c.bright, [&](auto bright) {
        withBool(c.blend, [&](auto blend) {
          withBool(c.trans, [&](auto trans) {
            run.template operator()<decltype(kind)::value, decltype(mode)::value, decltype(bright)::value,
                                    decltype(blend)::value, decltype(trans)::value>();
          });
        });
      });
    });
  });
}

// The three walks over every combination at one destination depth; each depth's source file instantiates them.
template <int DestBytes>
void PlainBlit(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  ForCombination(choice, [&]<MemImgSourceKind Kind, int Mode, bool Bright, bool Blend, bool Trans>() {
    PlainLoop<Pixel<DestBytes, Kind, Mode, Bright, Blend>, Trans, DestBytes>(job);
  });
}

template <int DestBytes>
void RunLengthBlit(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  MEMIMG_BLIT_CHOICE c = choice;
  c.trans = true;
  ForCombination(c, [&]<MemImgSourceKind Kind, int Mode, bool Bright, bool Blend, bool Trans>() {
    if constexpr (Trans) RunLengthLoop<Pixel<DestBytes, Kind, Mode, Bright, Blend>, DestBytes>(job);
  });
}

template <int DestBytes>
void StretchedBlit(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  ForCombination(choice, [&]<MemImgSourceKind Kind, int Mode, bool Bright, bool Blend, bool Trans>() {
    StretchedLoop<Pixel<DestBytes, Kind, Mode, Bright, Blend>, Trans, DestBytes>(job);
  });
}

}  // namespace mem_img_blt

// The choice and table rows of a blit from the renderer's state and the source; false when the mode and
// parameter draw nothing (modes 5 to 9 and above 11, modes 1 to 3 at parameter 0). Mode 1 at 255 becomes 0.
bool MemImgChooseBlit(const MEMIMG_DATA* source, bool blend, bool trans, MEMIMG_BLIT_CHOICE* choice,
                      MEMIMG_PIXEL_CONTEXT* context);
// What the vector route's rows of a blit are picked by, and what they are given.
MEMIMG_SIMD_PICK MemImgBlitSimdPick(const MEMIMG_BLIT_CHOICE& choice, int destBytes);
MEMIMG_SIMD_ARGS MemImgBlitSimdArgs(const MEMIMG_PIXEL_CONTEXT& pixel);
// Whether the source and destination bytes of a blit of pixelBytes a pixel may overlap: an image drawn onto
// itself keeps the pixel-by-pixel order's result only in the scalar loops.
bool MemImgBlitOverlaps(const MEMIMG_BLIT_JOB& job, int pixelBytes);
// The rectangle clipped to the draw area and to the destination image, which the draw area should lie in.
void MemImgClipToDrawArea(RECT* rect, const MEMIMG* dest);
