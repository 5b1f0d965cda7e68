// The row functions of one vector route, written once over the route's operations V (4 pixels of 32 bits, or 8 of
// 16 bits, a vector for SSE2; twice that for AVX2). Included by mem_img_rows_sse2.cpp and mem_img_rows_avx2.cpp
// inside a namespace of their own, with V declared and the route's instruction set switched on, so that no function
// here is shared between routes. Every step is the scalar formula of mem_img_pixel_ops32.h or mem_img_pixel_ops16.h
// on 16-bit channel lanes, where each intermediate value provably fits, or on the whole pixel words where the
// scalar code works on words. The weights are the blend image's (through the blend table), the source alpha, or
// both multiplied: n of them, as the scalar formulas count them.
// No include guard: each route includes it once.

using W = typename V::W;

// The per-call constants, set up once a row.
struct Constants {
  W zero, one16, param16, inverse16, bright16, keep, key;
};

inline Constants MakeConstants(const MEMIMG_SIMD_ARGS& a) {
  Constants k;
  k.zero = V::Zero();
  k.one16 = V::Set16(1);
  k.param16 = V::Set16(int16_t(a.param));
  k.inverse16 = V::Set16(int16_t(256 - a.param));
  // Lanes blue, green, red, byte 3 of each pixel; byte 3 of a bright colour is no colour and reads 0.
  k.bright16 = V::Set16x4(int16_t(a.bright & 255), int16_t(a.bright >> 8 & 255), int16_t(a.bright >> 16 & 255), 0);
  k.keep = V::Set32(int32_t(0xFF000000u));
  k.key = V::Set32(int32_t(a.keyColor));
  return k;
}

// x / 255 rounded down for 0 <= x <= 255 * 255: the table rows' p * v / 255.
inline W Div255(W one16, W x) { return V::Srli16(V::Add16(V::Add16(x, V::Srli16(x, 8)), one16), 8); }

// (d * 2^16 + (s - d) * w) >> 16 for channels s, d and a weight w below 2^16, as 16-bit halves of the products.
inline W MixWide(W zero, W one16, W s, W d, W w) {
  const W sLow = V::Mullo16(s, w), dLow = V::Mullo16(d, w);
  const W x = V::Sub16(V::Add16(d, V::Mulhi16u(s, w)), V::Mulhi16u(d, w));
  // The low halves borrow one from the high ones where s * w's is the smaller.
  const W noBorrow = V::CmpEq16(V::Subs16u(dLow, sLow), zero);
  return V::Sub16(V::Sub16(x, one16), noBorrow);
}

// base + floor((x - y) * f1 * f2 / 2^Shift) for small non-negative x and y, where |x - y| * f1 and f2 are below
// 2^16 and Shift is at least 16: the product's magnitude as two 16-bit halves, rounded away from base below it
// unless the division is exact (the scalar formulas' floor of a sum that is never negative).
template <int Shift>
inline W Toward(W zero, W x, W y, W base, W f1, W f2) {
  const W u = V::Mullo16(V::Sub16(V::Max16(x, y), V::Min16(x, y)), f1);
  const W high = V::Mulhi16u(u, f2), low = V::Mullo16(u, f2);
  const W q = V::Srli16(high, Shift - 16);
  W exact = V::CmpEq16(low, zero);
  if constexpr (Shift > 16) exact = V::And(exact, V::CmpEq16(V::And(high, V::Set16((1 << (Shift - 16)) - 1)), zero));
  const W below = V::Add16(V::Sub16(base, q), V::Xor(exact, V::Ones()));
  return V::Select(V::CmpGt16(x, y), V::Add16(base, q), below);
}

// ---- 32-bit destinations: two halves of a vector's pixels, 4 lanes each (blue, green, red, byte 3) ------------

// One half of a colour blend: s and d unpacked channels; a the source alpha and b the blend weight in every lane
// of their pixel (read only when the formula takes them). Returns the unpacked result; byte 3's lane is replaced
// later.
template <int Mode, bool UseAlpha, bool UseBlend>
inline W BlendHalf(const Constants& k, W s, W d, W a, W b) {
  constexpr int n = int(UseAlpha) + int(UseBlend);
  // The one weight, or both multiplied (at most 255 * 255).
  W w = k.zero;
  if constexpr (n == 1) w = UseAlpha ? a : b;
  if constexpr (n == 2) w = V::Mullo16(a, b);
  if constexpr (Mode == 0) {
    static_assert(n > 0);
    // n = 1: d * 256 + (s - d) * w = d * (256 - w) + s * w, at most 255 * 256.
    if constexpr (n == 1) return V::Srli16(V::Add16(V::Mullo16(d, V::Sub16(V::Set16(256), w)), V::Mullo16(s, w)), 8);
    return MixWide(k.zero, k.one16, s, d, w);
  } else if constexpr (Mode == 1 || Mode == 10 || Mode == 11) {
    if constexpr (Mode == 11) s = V::Srli16(V::Mullo16(s, d), 8);
    if constexpr (n == 1) return MixWide(k.zero, k.one16, s, d, V::Mullo16(w, k.param16));
    if constexpr (n == 2) return Toward<24>(k.zero, s, d, d, k.param16, w);
    // d * 256 + (m - d) * P = d * (256 - P) + m * P, at most 255 * 256.
    return V::Srli16(V::Add16(V::Mullo16(d, k.inverse16), V::Mullo16(s, k.param16)), 8);
  } else if constexpr (Mode == 2 || Mode == 3) {
    // The term added or taken away: s * P / 255 by the table, s * w * P >> 16 with one weight, s * A * W * P >> 24
    // with both (s * A and W * P each below 2^16).
    if constexpr (n == 1) return V::Mulhi16u(V::Mullo16(s, w), k.param16);
    if constexpr (n == 2) return V::Srli16(V::Mulhi16u(V::Mullo16(s, a), V::Mullo16(b, k.param16)), 8);
    return Div255(k.one16, V::Mullo16(s, k.param16));
  } else {
    static_assert(Mode == 4);
    if constexpr (n == 1) return V::Mulhi16u(V::Mullo16(s, d), w);
    if constexpr (n == 2) return V::Srli16(V::Mulhi16u(V::Mullo16(s, d), w), 8);
    return V::Srli16(V::Mullo16(s, d), 8);
  }
}

// The packed add and subtract of the scalar code on whole words; the term's byte 3 is no colour.
template <int Mode>
inline W AddOrSubtract(W t, W d) {
  if constexpr (Mode == 2) {
    // Bits 8, 16 and 24 of the guarded word sum are the carries out of blue, green and red: a channel that
    // carries saturates (the byte-wise saturating add), and each carry lands in the lowest bit of the byte above.
    const W guard = V::Set32(0x00FEFEFF);
    const W tg = V::And(t, guard), dg = V::And(d, guard);
    const W carries = V::And(V::Add32(tg, dg), V::Set32(0x01010100));
    return V::Or(V::Or(V::Adds8u(tg, dg), carries), V::And(V::Or(t, d), V::Set32(0x00010100)));
  } else {
    // The term's byte 3 is no colour: it is left out with the guard bits.
    const W x = V::Sub32(V::Or(d, V::Set32(0x01010100)), V::And(t, V::Set32(0x00FEFEFF)));
    const W c = V::And(x, V::Set32(0x01010100));
    return V::And(V::Sub32(c, V::Srli32(c, 8)), x);
  }
}

// Full: the parameter is 255, whose table row is the identity (255 * v / 255 = v), so add and subtract take the
// source word as their term. bw: each pixel's blend weight in all four of its bytes.
template <int Mode, bool Bright, bool UseAlpha, bool UseBlend, bool Full>
inline W Blend(const Constants& k, W s, W d, W bw) {
  constexpr bool weighed = UseAlpha || UseBlend;
  if constexpr (Mode == 0 && !Bright && !weighed) return s;
  if constexpr ((Mode == 2 || Mode == 3) && Full && !Bright && !weighed) return AddOrSubtract<Mode>(s, d);
  W sLow, sHigh;
  {
    const W colour = Mode == 10 ? V::Xor(s, V::Ones()) : s;
    sLow = V::UnpackLo8(colour, k.zero);
    sHigh = V::UnpackHi8(colour, k.zero);
  }
  W aLow = k.zero, aHigh = k.zero, bLow = k.zero, bHigh = k.zero;
  if constexpr (UseAlpha) {
    aLow = V::BroadcastLane3(V::UnpackLo8(s, k.zero));
    aHigh = V::BroadcastLane3(V::UnpackHi8(s, k.zero));
  }
  if constexpr (UseBlend) {
    bLow = V::UnpackLo8(bw, k.zero);
    bHigh = V::UnpackHi8(bw, k.zero);
  }
  if constexpr (Bright) {
    sLow = Div255(k.one16, V::Mullo16(sLow, k.bright16));
    sHigh = Div255(k.one16, V::Mullo16(sHigh, k.bright16));
  }
  if constexpr (Mode == 0 && !weighed) {
    return V::Or(V::And(d, k.keep), V::AndNot(k.keep, V::PackUs16(sLow, sHigh)));
  } else {
    const W dLow = V::UnpackLo8(d, k.zero), dHigh = V::UnpackHi8(d, k.zero);
    const W t = V::PackUs16(BlendHalf<Mode, UseAlpha, UseBlend>(k, sLow, dLow, aLow, bLow),
                            BlendHalf<Mode, UseAlpha, UseBlend>(k, sHigh, dHigh, aHigh, bHigh));
    if constexpr (Mode == 2 || Mode == 3) {
      return AddOrSubtract<Mode>(t, d);
    } else {
      return V::Or(V::And(d, k.keep), V::AndNot(k.keep, t));
    }
  }
}

template <int Mode, bool Bright, int Kind, bool UseBlend, bool Full>
inline W Decide(const Constants& k, W s, W d, W bw) {
  if constexpr (Kind == MEMIMG_ROW_OPAQUE) {
    return Blend<Mode, Bright, false, UseBlend, Full>(k, s, d, bw);
  } else if constexpr (Kind == MEMIMG_ROW_ALPHA) {
    return Blend<Mode, Bright, true, UseBlend, Full>(k, s, d, bw);
  } else if constexpr (Kind == MEMIMG_ROW_KEY) {
    return V::Select(V::CmpEq32(s, k.key), d, Blend<Mode, Bright, false, UseBlend, Full>(k, s, d, bw));
  } else {
    const W a = V::Srli32(s, 24);
    const W opaque = Blend<Mode, Bright, false, UseBlend, Full>(k, s, d, bw);
    const W weighed =
        V::Select(V::CmpEq32(a, V::Set32(255)), opaque, Blend<Mode, Bright, true, UseBlend, Full>(k, s, d, bw));
    if constexpr (Kind == MEMIMG_ROW_ALPHA_FULL) return weighed;
    return V::Select(V::CmpEq32(a, k.zero), d, weighed);
  }
}

// A short row's words (fewer than a vector), one fixed-size copy each.
template <int Bytes>
inline void CopyWords(uint8_t* to, const uint8_t* from, int words) {
  for (int i = 0; i < words; ++i) std::memcpy(to + Bytes * i, from + Bytes * i, Bytes);
}

template <int Mode, bool Bright, int Kind, bool UseBlend, bool Full>
void Rows(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, const uint8_t* b, uint8_t* d, int count) {
  const Constants k = MakeConstants(args);
  constexpr int lanes = V::kPixels;
  const auto at = [&](const uint8_t* source, const uint8_t* blend, const uint8_t* dest) {
    return Decide<Mode, Bright, Kind, UseBlend, Full>(k, V::Load(source), V::Load(dest),
                                                      UseBlend ? V::Weights32(args.blendTable, blend) : k.zero);
  };
  if (count >= lanes) {
    // The last vector's pixels, from the destination as it was, stored after the others: where it overlaps the
    // vector before it, it writes the same results again.
    const int lastX = count - lanes;
    const W last = at(s + 4 * lastX, UseBlend ? b + lastX : b, d + 4 * lastX);
    for (int x = 0; x < lastX; x += lanes) V::Store(d + 4 * x, at(s + 4 * x, UseBlend ? b + x : b, d + 4 * x));
    V::Store(d + 4 * lastX, last);
    return;
  }
  // A row shorter than a vector goes through one of its own, so that nothing past the row is read or written.
  alignas(32) uint8_t sourceTail[4 * lanes] = {}, destTail[4 * lanes] = {}, blendTail[lanes] = {};
  CopyWords<4>(sourceTail, s, count);
  CopyWords<4>(destTail, d, count);
  if constexpr (UseBlend) CopyWords<1>(blendTail, b, count);
  V::Store(destTail, at(sourceTail, blendTail, destTail));
  CopyWords<4>(d, destTail, count);
}

template <int Mode, bool Bright, int Kind, bool UseBlend>
void Row(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, const uint8_t* b, uint8_t* d, int count) {
  if constexpr (Mode == 2 || Mode == 3) {
    if (args.param == 255) {
      Rows<Mode, Bright, Kind, UseBlend, true>(args, s, b, d, count);
      return;
    }
  }
  Rows<Mode, Bright, Kind, UseBlend, false>(args, s, b, d, count);
}

template <int Mode, bool Bright, bool UseBlend>
MemImgSimdRow RowFor(int kind) {
  switch (kind) {
    case MEMIMG_ROW_OPAQUE:
      // The plain copy is the caller's memcpy.
      if constexpr (Mode == 0 && !Bright && !UseBlend) return nullptr;
      return &Row<Mode, Bright, MEMIMG_ROW_OPAQUE, UseBlend>;
    case MEMIMG_ROW_ALPHA: return &Row<Mode, Bright, MEMIMG_ROW_ALPHA, UseBlend>;
    case MEMIMG_ROW_KEY: return &Row<Mode, Bright, MEMIMG_ROW_KEY, UseBlend>;
    case MEMIMG_ROW_ALPHA_TEST: return &Row<Mode, Bright, MEMIMG_ROW_ALPHA_TEST, UseBlend>;
    case MEMIMG_ROW_ALPHA_FULL:
      // Only the multiply draws a texel of alpha 0 differently from skipping it.
      if constexpr (Mode == 4) return &Row<Mode, Bright, MEMIMG_ROW_ALPHA_FULL, UseBlend>;
      return nullptr;
    default: return nullptr;
  }
}

template <int Mode>
MemImgSimdRow RowFor(bool bright, bool blend, int kind) {
  if (blend) return bright ? RowFor<Mode, true, true>(kind) : RowFor<Mode, false, true>(kind);
  return bright ? RowFor<Mode, true, false>(kind) : RowFor<Mode, false, false>(kind);
}

inline MemImgSimdRow Table(int mode, bool bright, bool blend, int kind) {
  switch (mode) {
    case 0: return RowFor<0>(bright, blend, kind);
    case 1: return RowFor<1>(bright, blend, kind);
    case 2: return RowFor<2>(bright, blend, kind);
    case 3: return RowFor<3>(bright, blend, kind);
    case 4: return RowFor<4>(bright, blend, kind);
    case 10: return RowFor<10>(bright, blend, kind);
    case 11: return RowFor<11>(bright, blend, kind);
    default: return nullptr;
  }
}

// ---- R5G6B5 destinations: one pixel a 16-bit lane, each channel in a vector of its own ----------------------

struct Constants16 {
  W zero, one16, param16, brightRed, brightGreen, brightBlue, key, green, blue, alphaMask;
};

inline Constants16 MakeConstants16(const MEMIMG_SIMD_ARGS& a) {
  Constants16 k;
  k.zero = V::Zero();
  k.one16 = V::Set16(1);
  k.param16 = V::Set16(int16_t(a.param));
  k.brightRed = V::Set16(int16_t(a.bright >> 16 & 255));
  k.brightGreen = V::Set16(int16_t(a.bright >> 8 & 255));
  k.brightBlue = V::Set16(int16_t(a.bright & 255));
  k.key = V::Set16(int16_t(a.keyColor & 0xFFFF));
  k.green = V::Set16(63);
  k.blue = V::Set16(31);
  k.alphaMask = V::Set32(255);
  return k;
}

inline W Pack565(W r, W g, W b) { return V::Or(V::Or(V::Slli16(r, 11), V::Slli16(g, 5)), b); }

// d + P * (s - d) / 255 with the division rounding toward zero, as the signed table row gives it.
inline W MixSigned(const Constants16& k, W s, W d) {
  const W step = Div255(k.one16, V::Mullo16(V::Sub16(V::Max16(s, d), V::Min16(s, d)), k.param16));
  return V::Select(V::CmpGt16(s, d), V::Add16(d, step), V::Sub16(d, step));
}

// The packed add and subtract of the scalar code, whose red carry or borrow leaves the 16 bits: it is found as
// the 16-bit sum's wrap instead.
template <int Mode>
inline W AddOrSubtract16(const Constants16& k, W t, W d) {
  const W guard = V::Set16(int16_t(0xF7DF)), lowBits = V::Set16(0x0820), red = V::Set16(int16_t(0xF800));
  if constexpr (Mode == 2) {
    const W tg = V::And(t, guard);
    const W x = V::Add16(tg, V::And(d, guard));
    const W c = V::And(x, lowBits);
    const W redCarry = V::Xor(V::CmpEq16(V::Subs16u(tg, x), k.zero), V::Ones());
    return V::Or(V::Or(V::Or(V::Sub16(c, V::Srli16(c, 5)), x), V::And(V::Or(d, t), lowBits)), V::And(redCarry, red));
  } else {
    const W tg = V::And(t, guard), dg = V::Or(d, lowBits);
    const W x = V::Sub16(dg, tg);
    const W c = V::And(x, lowBits);
    const W redKept = V::CmpEq16(V::Subs16u(tg, dg), k.zero);
    return V::And(V::Or(V::Sub16(c, V::Srli16(c, 5)), V::And(redKept, red)), x);
  }
}

// (f * w) >> Shift for Shift 13 or 14 and a product below 2^32, from its 16-bit halves.
template <int Shift>
inline W ShiftedProduct(W f, W w) {
  return V::Or(V::Slli16(V::Mulhi16u(f, w), 16 - Shift), V::Srli16(V::Mullo16(f, w), Shift));
}

// s the colour words, a the alpha and b the blend weight of each pixel (read only when the formula takes them).
template <int Mode, bool Bright, bool UseAlpha, bool UseBlend, bool Full>
inline W Blend16(const Constants16& k, W s, W d, W a, W b) {
  constexpr int n = int(UseAlpha) + int(UseBlend);
  if constexpr (Mode == 0 && !Bright && n == 0) return s;
  if constexpr ((Mode == 2 || Mode == 3) && Full && !Bright && n == 0) return AddOrSubtract16<Mode>(k, s, d);
  // Add and subtract scale by the alpha before the bright when alpha is the only weight.
  constexpr bool alphaFirst = (Mode == 2 || Mode == 3) && UseAlpha && !UseBlend && Bright;
  W w = k.zero;
  if constexpr (n == 1) w = UseAlpha ? a : b;
  if constexpr (n == 2) w = V::Mullo16(a, b);
  const W colour = Mode == 10 ? V::Xor(s, V::Ones()) : s;
  W sr = V::Srli16(colour, 11), sg = V::And(V::Srli16(colour, 5), k.green), sb = V::And(colour, k.blue);
  if constexpr (Bright && !alphaFirst) {
    sr = Div255(k.one16, V::Mullo16(sr, k.brightRed));
    sg = Div255(k.one16, V::Mullo16(sg, k.brightGreen));
    sb = Div255(k.one16, V::Mullo16(sb, k.brightBlue));
  }
  const W dr = V::Srli16(d, 11), dg = V::And(V::Srli16(d, 5), k.green), db = V::And(d, k.blue);
  // The mix toward x by the weights and P: the signed table without weights, then 16 and 24 bits of fraction.
  const auto mixParam = [&](W x, W dc) {
    if constexpr (n == 0) return MixSigned(k, x, dc);
    else if constexpr (n == 1) return MixWide(k.zero, k.one16, x, dc, V::Mullo16(w, k.param16));
    else return Toward<24>(k.zero, x, dc, dc, k.param16, w);
  };
  if constexpr (Mode == 0) {
    if constexpr (n == 0) return Pack565(sr, sg, sb);
    if constexpr (n == 1) {
      const W inverse = V::Sub16(V::Set16(256), w);
      const auto mix = [&](W x, W dc) { return V::Srli16(V::Add16(V::Mullo16(dc, inverse), V::Mullo16(x, w)), 8); };
      return Pack565(mix(sr, dr), mix(sg, dg), mix(sb, db));
    }
    return Pack565(MixWide(k.zero, k.one16, sr, dr, w), MixWide(k.zero, k.one16, sg, dg, w),
                   MixWide(k.zero, k.one16, sb, db, w));
  } else if constexpr (Mode == 1 || Mode == 10) {
    return Pack565(mixParam(sr, dr), mixParam(sg, dg), mixParam(sb, db));
  } else if constexpr (Mode == 11) {
    const W mr = V::Srli16(V::Mullo16(sr, dr), 5), mb = V::Srli16(V::Mullo16(sb, db), 5);
    if constexpr (UseAlpha && !UseBlend && !Bright) {
      // Green keeps five more fraction bits of its product in this one combination: the scalar
      // ((dg << 21) + ((sg * dg >> 1) - 32 * dg) * A * P) >> 21.
      const W gf = V::Srli16(V::Mullo16(sg, dg), 1);
      const W g = Toward<21>(k.zero, gf, V::Slli16(dg, 5), dg, k.one16, V::Mullo16(a, k.param16));
      return Pack565(mixParam(mr, dr), g, mixParam(mb, db));
    }
    const W mg = V::Srli16(V::Mullo16(sg, dg), 6);
    return Pack565(mixParam(mr, dr), mixParam(mg, dg), mixParam(mb, db));
  } else if constexpr (Mode == 4) {
    const W pr = V::Mullo16(sr, dr), pg = V::Mullo16(sg, dg), pb = V::Mullo16(sb, db);
    if constexpr (n == 0) return Pack565(V::Srli16(pr, 5), V::Srli16(pg, 6), V::Srli16(pb, 5));
    if constexpr (n == 1) {
      return Pack565(ShiftedProduct<13>(pr, w), ShiftedProduct<14>(pg, w), ShiftedProduct<13>(pb, w));
    }
    return Pack565(V::Srli16(V::Mulhi16u(pr, w), 5), V::Srli16(V::Mulhi16u(pg, w), 6),
                   V::Srli16(V::Mulhi16u(pb, w), 5));
  } else {
    static_assert(Mode == 2 || Mode == 3);
    // The field scaled by the weights, then by the table row of P.
    const auto term = [&](W f, W brightness) {
      W x = f;
      if constexpr (alphaFirst) {
        x = Div255(k.one16, V::Mullo16(V::Srli16(V::Mullo16(f, a), 8), brightness));
      } else if constexpr (n == 1) {
        x = V::Srli16(V::Mullo16(f, w), 8);
      } else if constexpr (n == 2) {
        x = V::Mulhi16u(f, w);
      }
      return Div255(k.one16, V::Mullo16(x, k.param16));
    };
    const W t = Pack565(term(sr, k.brightRed), term(sg, k.brightGreen), term(sb, k.brightBlue));
    return AddOrSubtract16<Mode>(k, t, d);
  }
}

template <int Mode, bool Bright, int Kind, bool UseBlend, bool Full>
inline W Draw16(const Constants16& k, W s, W a, W d, W b) {
  if constexpr (Kind == MEMIMG_ROW_OPAQUE) {
    return Blend16<Mode, Bright, false, UseBlend, Full>(k, s, d, a, b);
  } else if constexpr (Kind == MEMIMG_ROW_ALPHA) {
    return Blend16<Mode, Bright, true, UseBlend, Full>(k, s, d, a, b);
  } else if constexpr (Kind == MEMIMG_ROW_KEY) {
    return V::Select(V::CmpEq16(s, k.key), d, Blend16<Mode, Bright, false, UseBlend, Full>(k, s, d, a, b));
  } else {
    const W opaque = Blend16<Mode, Bright, false, UseBlend, Full>(k, s, d, a, b);
    const W weighed =
        V::Select(V::CmpEq16(a, V::Set16(255)), opaque, Blend16<Mode, Bright, true, UseBlend, Full>(k, s, d, a, b));
    if constexpr (Kind == MEMIMG_ROW_ALPHA_FULL) return weighed;
    return V::Select(V::CmpEq16(a, k.zero), d, weighed);
  }
}

// Key: the transparent colour is tested (a colour above 16 bits is never met, and the caller draws all). Wide:
// the source's texels are four bytes, the colour in the low two and the alpha in the third.
template <int Mode, bool Bright, int Kind, bool UseBlend, bool Wide, bool Full>
void Rows16(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, const uint8_t* b, uint8_t* d, int count) {
  const Constants16 k = MakeConstants16(args);
  constexpr int lanes = 2 * V::kPixels;
  constexpr int sourceBytes = Wide ? 4 : 2;
  const auto at = [&](const uint8_t* source, const uint8_t* blend, const uint8_t* dest) {
    W colour, alpha = k.zero, weights = k.zero;
    if constexpr (Wide) {
      const W first = V::Load(source), second = V::Load(source + 4 * V::kPixels);
      colour = V::Narrow32(first, second);
      alpha = V::Narrow32(V::And(V::Srli32(first, 16), k.alphaMask), V::And(V::Srli32(second, 16), k.alphaMask));
    } else {
      colour = V::Load(source);
    }
    if constexpr (UseBlend) weights = V::Weights16(args.blendTable, blend);
    return Draw16<Mode, Bright, Kind, UseBlend, Full>(k, colour, alpha, V::Load(dest), weights);
  };
  if (count >= lanes) {
    // As the 32-bit rows: the last vector from the destination as it was, stored last.
    const int lastX = count - lanes;
    const W last = at(s + sourceBytes * lastX, UseBlend ? b + lastX : b, d + 2 * lastX);
    for (int x = 0; x < lastX; x += lanes) {
      V::Store(d + 2 * x, at(s + sourceBytes * x, UseBlend ? b + x : b, d + 2 * x));
    }
    V::Store(d + 2 * lastX, last);
    return;
  }
  alignas(32) uint8_t sourceTail[sourceBytes * lanes] = {}, destTail[2 * lanes] = {}, blendTail[lanes] = {};
  CopyWords<sourceBytes>(sourceTail, s, count);
  CopyWords<2>(destTail, d, count);
  if constexpr (UseBlend) CopyWords<1>(blendTail, b, count);
  V::Store(destTail, at(sourceTail, blendTail, destTail));
  CopyWords<2>(d, destTail, count);
}

template <int Mode, bool Bright, int Kind, bool UseBlend, bool Wide>
void Row16(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, const uint8_t* b, uint8_t* d, int count) {
  if constexpr (Kind == MEMIMG_ROW_KEY) {
    if (args.keyColor > 0xFFFF) {
      Row16<Mode, Bright, MEMIMG_ROW_OPAQUE, UseBlend, Wide>(args, s, b, d, count);
      return;
    }
  }
  if ((Mode == 2 || Mode == 3) && args.param == 255) {
    Rows16<Mode, Bright, Kind, UseBlend, Wide, true>(args, s, b, d, count);
  } else {
    Rows16<Mode, Bright, Kind, UseBlend, Wide, false>(args, s, b, d, count);
  }
}

template <int Mode, bool Bright, bool UseBlend, bool Wide>
MemImgSimdRow Row16For(int kind) {
  switch (kind) {
    case MEMIMG_ROW_OPAQUE:
      // The plain copy is the caller's memcpy.
      if constexpr (Mode == 0 && !Bright && !UseBlend && !Wide) return nullptr;
      return &Row16<Mode, Bright, MEMIMG_ROW_OPAQUE, UseBlend, Wide>;
    case MEMIMG_ROW_KEY:
      // A source with alpha is never tested by colour.
      if constexpr (Wide) return nullptr;
      return &Row16<Mode, Bright, MEMIMG_ROW_KEY, UseBlend, Wide>;
    case MEMIMG_ROW_ALPHA:
    case MEMIMG_ROW_ALPHA_TEST:
    case MEMIMG_ROW_ALPHA_FULL:
      // Only a source of four-byte texels has alpha; only the multiply draws an alpha of 0 unlike a skip.
      if constexpr (!Wide) {
        return nullptr;
      } else {
        if (kind == MEMIMG_ROW_ALPHA) return &Row16<Mode, Bright, MEMIMG_ROW_ALPHA, UseBlend, Wide>;
        if (kind == MEMIMG_ROW_ALPHA_TEST) return &Row16<Mode, Bright, MEMIMG_ROW_ALPHA_TEST, UseBlend, Wide>;
        if constexpr (Mode == 4) return &Row16<Mode, Bright, MEMIMG_ROW_ALPHA_FULL, UseBlend, Wide>;
        return nullptr;
      }
    default: return nullptr;
  }
}

template <int Mode>
MemImgSimdRow Row16For(bool bright, bool blend, bool wide, int kind) {
  if (wide) {
    if (blend) return bright ? Row16For<Mode, true, true, true>(kind) : Row16For<Mode, false, true, true>(kind);
    return bright ? Row16For<Mode, true, false, true>(kind) : Row16For<Mode, false, false, true>(kind);
  }
  if (blend) return bright ? Row16For<Mode, true, true, false>(kind) : Row16For<Mode, false, true, false>(kind);
  return bright ? Row16For<Mode, true, false, false>(kind) : Row16For<Mode, false, false, false>(kind);
}

inline MemImgSimdRow Table16(int mode, bool bright, bool blend, bool wide, int kind) {
  switch (mode) {
    case 0: return Row16For<0>(bright, blend, wide, kind);
    case 1: return Row16For<1>(bright, blend, wide, kind);
    case 2: return Row16For<2>(bright, blend, wide, kind);
    case 3: return Row16For<3>(bright, blend, wide, kind);
    case 4: return Row16For<4>(bright, blend, wide, kind);
    case 10: return Row16For<10>(bright, blend, wide, kind);
    case 11: return Row16For<11>(bright, blend, wide, kind);
    default: return nullptr;
  }
}
