// The 32-bit row functions of one vector route, written once over the route's operations V (4 pixels a vector
// for SSE2, 8 for AVX2). Included by mem_img_rows_sse2.cpp and mem_img_rows_avx2.cpp inside a namespace of their
// own, with V declared and the route's instruction set switched on, so that no function here is shared between
// routes. Every step is the scalar formula of mem_img_pixel_ops32.h on 16-bit channel lanes, where each
// intermediate value provably fits, or on the whole pixel words where the scalar code works on words.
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
inline W Div255(const Constants& k, W x) { return V::Srli16(V::Add16(V::Add16(x, V::Srli16(x, 8)), k.one16), 8); }

// (d * 2^16 + (s - d) * w) >> 16 for channels s, d and a weight w below 2^16, as 16-bit halves of the products.
inline W MixWide(const Constants& k, W s, W d, W w) {
  const W sLow = V::Mullo16(s, w), dLow = V::Mullo16(d, w);
  const W x = V::Sub16(V::Add16(d, V::Mulhi16u(s, w)), V::Mulhi16u(d, w));
  // The low halves borrow one from the high ones where s * w's is the smaller.
  const W noBorrow = V::CmpEq16(V::Subs16u(dLow, sLow), k.zero);
  return V::Sub16(V::Sub16(x, k.one16), noBorrow);
}

// One half of the pixels (2 or 4 pixels, 4 lanes each) of a colour blend: s and d unpacked channels, a the source
// alpha in every lane of its pixel. Returns the unpacked result; byte 3's lane is replaced later.
template <int Mode, bool UseAlpha>
inline W BlendHalf(const Constants& k, W s, W d, W a) {
  if constexpr (Mode == 0) {
    static_assert(UseAlpha);
    // d * 256 + (s - d) * a = d * (256 - a) + s * a, at most 255 * 256.
    return V::Srli16(V::Add16(V::Mullo16(d, V::Sub16(V::Set16(256), a)), V::Mullo16(s, a)), 8);
  } else if constexpr (Mode == 1 || Mode == 10 || Mode == 11) {
    if constexpr (Mode == 11) s = V::Srli16(V::Mullo16(s, d), 8);
    if constexpr (UseAlpha) return MixWide(k, s, d, V::Mullo16(a, k.param16));
    if constexpr (Mode == 11) {
      // d * 256 + (m - d) * P = d * (256 - P) + m * P, at most 255 * 256.
      return V::Srli16(V::Add16(V::Mullo16(d, k.inverse16), V::Mullo16(s, k.param16)), 8);
    }
    return V::Srli16(V::Add16(V::Mullo16(d, k.inverse16), V::Mullo16(s, k.param16)), 8);
  } else if constexpr (Mode == 2 || Mode == 3) {
    // The term added or taken away: s * P / 255 by the table, or s * a * P >> 16 with the alpha.
    if constexpr (UseAlpha) return V::Mulhi16u(V::Mullo16(s, a), k.param16);
    return Div255(k, V::Mullo16(s, k.param16));
  } else {
    static_assert(Mode == 4);
    if constexpr (UseAlpha) return V::Mulhi16u(V::Mullo16(s, d), a);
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
// source word as their term.
template <int Mode, bool Bright, bool UseAlpha, bool Full>
inline W Blend(const Constants& k, W s, W d) {
  if constexpr (Mode == 0 && !Bright && !UseAlpha) return s;
  if constexpr ((Mode == 2 || Mode == 3) && Full && !Bright && !UseAlpha) return AddOrSubtract<Mode>(s, d);
  W a = k.zero;
  W sLow, sHigh;
  {
    const W colour = Mode == 10 ? V::Xor(s, V::Ones()) : s;
    sLow = V::UnpackLo8(colour, k.zero);
    sHigh = V::UnpackHi8(colour, k.zero);
  }
  W aLow = a, aHigh = a;
  if constexpr (UseAlpha) {
    aLow = V::BroadcastLane3(V::UnpackLo8(s, k.zero));
    aHigh = V::BroadcastLane3(V::UnpackHi8(s, k.zero));
  }
  if constexpr (Bright) {
    sLow = Div255(k, V::Mullo16(sLow, k.bright16));
    sHigh = Div255(k, V::Mullo16(sHigh, k.bright16));
  }
  if constexpr (Mode == 0 && !UseAlpha) {
    return V::Or(V::And(d, k.keep), V::AndNot(k.keep, V::PackUs16(sLow, sHigh)));
  } else {
    const W dLow = V::UnpackLo8(d, k.zero), dHigh = V::UnpackHi8(d, k.zero);
    const W t = V::PackUs16(BlendHalf<Mode, UseAlpha>(k, sLow, dLow, aLow),
                            BlendHalf<Mode, UseAlpha>(k, sHigh, dHigh, aHigh));
    if constexpr (Mode == 2 || Mode == 3) {
      return AddOrSubtract<Mode>(t, d);
    } else {
      return V::Or(V::And(d, k.keep), V::AndNot(k.keep, t));
    }
  }
}

template <int Mode, bool Bright, int Kind, bool Full>
inline W Decide(const Constants& k, W s, W d) {
  if constexpr (Kind == MEMIMG_ROW_OPAQUE) {
    return Blend<Mode, Bright, false, Full>(k, s, d);
  } else if constexpr (Kind == MEMIMG_ROW_ALPHA) {
    return Blend<Mode, Bright, true, Full>(k, s, d);
  } else if constexpr (Kind == MEMIMG_ROW_KEY) {
    return V::Select(V::CmpEq32(s, k.key), d, Blend<Mode, Bright, false, Full>(k, s, d));
  } else {
    const W a = V::Srli32(s, 24);
    const W opaque = Blend<Mode, Bright, false, Full>(k, s, d);
    const W weighed = Blend<Mode, Bright, true, Full>(k, s, d);
    return V::Select(V::CmpEq32(a, k.zero), d, V::Select(V::CmpEq32(a, V::Set32(255)), opaque, weighed));
  }
}

// A short row's words (fewer than a vector), one fixed-size copy each.
template <int Bytes>
inline void CopyWords(uint8_t* to, const uint8_t* from, int words) {
  for (int i = 0; i < words; ++i) std::memcpy(to + Bytes * i, from + Bytes * i, Bytes);
}

template <int Mode, bool Bright, int Kind, bool Full>
void Rows(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, uint8_t* d, int count) {
  const Constants k = MakeConstants(args);
  constexpr int lanes = V::kPixels;
  if (count >= lanes) {
    // The last vector's pixels, from the destination as it was, stored after the others: where it overlaps the
    // vector before it, it writes the same results again.
    const int lastX = count - lanes;
    int x = 0;
    const W last = Decide<Mode, Bright, Kind, Full>(k, V::Load(s + 4 * lastX), V::Load(d + 4 * lastX));
    for (; x < lastX; x += lanes) {
      V::Store(d + 4 * x, Decide<Mode, Bright, Kind, Full>(k, V::Load(s + 4 * x), V::Load(d + 4 * x)));
    }
    V::Store(d + 4 * lastX, last);
    return;
  }
  // A row shorter than a vector goes through one of its own, so that nothing past the row is read or written.
  alignas(32) uint8_t sourceTail[4 * lanes] = {}, destTail[4 * lanes] = {};
  CopyWords<4>(sourceTail, s, count);
  CopyWords<4>(destTail, d, count);
  V::Store(destTail, Decide<Mode, Bright, Kind, Full>(k, V::Load(sourceTail), V::Load(destTail)));
  CopyWords<4>(d, destTail, count);
}

template <int Mode, bool Bright, int Kind>
void Row(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, uint8_t* d, int count) {
  if constexpr (Mode == 2 || Mode == 3) {
    if (args.param == 255) {
      Rows<Mode, Bright, Kind, true>(args, s, d, count);
      return;
    }
  }
  Rows<Mode, Bright, Kind, false>(args, s, d, count);
}

template <int Mode, bool Bright>
MemImgSimdRow RowFor(int kind) {
  switch (kind) {
    case MEMIMG_ROW_OPAQUE:
      // The plain copy is the caller's memcpy.
      if constexpr (Mode == 0 && !Bright) return nullptr;
      return &Row<Mode, Bright, MEMIMG_ROW_OPAQUE>;
    case MEMIMG_ROW_ALPHA: return &Row<Mode, Bright, MEMIMG_ROW_ALPHA>;
    case MEMIMG_ROW_KEY: return &Row<Mode, Bright, MEMIMG_ROW_KEY>;
    case MEMIMG_ROW_ALPHA_TEST: return &Row<Mode, Bright, MEMIMG_ROW_ALPHA_TEST>;
    default: return nullptr;
  }
}

template <int Mode>
MemImgSimdRow RowFor(bool bright, int kind) {
  return bright ? RowFor<Mode, true>(kind) : RowFor<Mode, false>(kind);
}

inline MemImgSimdRow Table(int mode, bool bright, int kind) {
  switch (mode) {
    case 0: return RowFor<0>(bright, kind);
    case 1: return RowFor<1>(bright, kind);
    case 2: return RowFor<2>(bright, kind);
    case 3: return RowFor<3>(bright, kind);
    case 4: return RowFor<4>(bright, kind);
    case 10: return RowFor<10>(bright, kind);
    case 11: return RowFor<11>(bright, kind);
    default: return nullptr;
  }
}

// ---- R5G6B5 destinations: one pixel a 16-bit lane, each channel in a vector of its own ----------------------

struct Constants16 {
  W zero, one16, param16, brightRed, brightGreen, brightBlue, key, green, blue;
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
  return k;
}

inline W Div255(const Constants16& k, W x) { return V::Srli16(V::Add16(V::Add16(x, V::Srli16(x, 8)), k.one16), 8); }

inline W Pack565(W r, W g, W b) { return V::Or(V::Or(V::Slli16(r, 11), V::Slli16(g, 5)), b); }

// d + P * (s - d) / 255 with the division rounding toward zero, as the signed table row gives it.
inline W MixSigned(const Constants16& k, W s, W d) {
  const W step = Div255(k, V::Mullo16(V::Sub16(V::Max16(s, d), V::Min16(s, d)), k.param16));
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

template <int Mode, bool Bright, bool Full>
inline W Blend16(const Constants16& k, W s, W d) {
  if constexpr (Mode == 0 && !Bright) return s;
  if constexpr ((Mode == 2 || Mode == 3) && Full && !Bright) return AddOrSubtract16<Mode>(k, s, d);
  const W colour = Mode == 10 ? V::Xor(s, V::Ones()) : s;
  W sr = V::Srli16(colour, 11), sg = V::And(V::Srli16(colour, 5), k.green), sb = V::And(colour, k.blue);
  if constexpr (Bright) {
    sr = Div255(k, V::Mullo16(sr, k.brightRed));
    sg = Div255(k, V::Mullo16(sg, k.brightGreen));
    sb = Div255(k, V::Mullo16(sb, k.brightBlue));
  }
  const W dr = V::Srli16(d, 11), dg = V::And(V::Srli16(d, 5), k.green), db = V::And(d, k.blue);
  if constexpr (Mode == 0) {
    return Pack565(sr, sg, sb);
  } else if constexpr (Mode == 1 || Mode == 10) {
    return Pack565(MixSigned(k, sr, dr), MixSigned(k, sg, dg), MixSigned(k, sb, db));
  } else if constexpr (Mode == 11) {
    const W mr = V::Srli16(V::Mullo16(sr, dr), 5), mg = V::Srli16(V::Mullo16(sg, dg), 6);
    const W mb = V::Srli16(V::Mullo16(sb, db), 5);
    return Pack565(MixSigned(k, mr, dr), MixSigned(k, mg, dg), MixSigned(k, mb, db));
  } else if constexpr (Mode == 4) {
    return Pack565(V::Srli16(V::Mullo16(sr, dr), 5), V::Srli16(V::Mullo16(sg, dg), 6),
                   V::Srli16(V::Mullo16(sb, db), 5));
  } else {
    static_assert(Mode == 2 || Mode == 3);
    const W t = Pack565(Div255(k, V::Mullo16(sr, k.param16)), Div255(k, V::Mullo16(sg, k.param16)),
                        Div255(k, V::Mullo16(sb, k.param16)));
    return AddOrSubtract16<Mode>(k, t, d);
  }
}

template <int Mode, bool Bright, bool Key, bool Full>
inline W Draw16(const Constants16& k, W s, W d) {
  const W result = Blend16<Mode, Bright, Full>(k, s, d);
  if constexpr (Key) return V::Select(V::CmpEq16(s, k.key), d, result);
  return result;
}

// Key: the transparent colour is tested (a colour above 16 bits is never met, and the caller draws all).
template <int Mode, bool Bright, bool Key, bool Full>
void Rows16(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, uint8_t* d, int count) {
  const Constants16 k = MakeConstants16(args);
  constexpr int lanes = 2 * V::kPixels;
  if (count >= lanes) {
    // As the 32-bit rows: the last vector from the destination as it was, stored last.
    const int lastX = count - lanes;
    int x = 0;
    const W last = Draw16<Mode, Bright, Key, Full>(k, V::Load(s + 2 * lastX), V::Load(d + 2 * lastX));
    for (; x < lastX; x += lanes) {
      V::Store(d + 2 * x, Draw16<Mode, Bright, Key, Full>(k, V::Load(s + 2 * x), V::Load(d + 2 * x)));
    }
    V::Store(d + 2 * lastX, last);
    return;
  }
  alignas(32) uint8_t sourceTail[2 * lanes] = {}, destTail[2 * lanes] = {};
  CopyWords<2>(sourceTail, s, count);
  CopyWords<2>(destTail, d, count);
  V::Store(destTail, Draw16<Mode, Bright, Key, Full>(k, V::Load(sourceTail), V::Load(destTail)));
  CopyWords<2>(d, destTail, count);
}

template <int Mode, bool Bright, int Kind>
void Row16(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, uint8_t* d, int count) {
  constexpr bool key = Kind == MEMIMG_ROW_KEY;
  if (key && args.keyColor > 0xFFFF) {
    Row16<Mode, Bright, MEMIMG_ROW_OPAQUE>(args, s, d, count);
  } else if ((Mode == 2 || Mode == 3) && args.param == 255) {
    Rows16<Mode, Bright, key, true>(args, s, d, count);
  } else {
    Rows16<Mode, Bright, key, false>(args, s, d, count);
  }
}

template <int Mode>
MemImgSimdRow Row16For(bool bright, int kind) {
  if (kind == MEMIMG_ROW_OPAQUE) {
    // The plain copy is the caller's memcpy.
    if (Mode == 0 && !bright) return nullptr;
    return bright ? &Row16<Mode, true, MEMIMG_ROW_OPAQUE> : &Row16<Mode, false, MEMIMG_ROW_OPAQUE>;
  }
  if (kind == MEMIMG_ROW_KEY) return bright ? &Row16<Mode, true, MEMIMG_ROW_KEY> : &Row16<Mode, false, MEMIMG_ROW_KEY>;
  // A 16-bit alpha source's words are four bytes: the scalar loops draw them.
  return nullptr;
}

inline MemImgSimdRow Table16(int mode, bool bright, int kind) {
  switch (mode) {
    case 0: return Row16For<0>(bright, kind);
    case 1: return Row16For<1>(bright, kind);
    case 2: return Row16For<2>(bright, kind);
    case 3: return Row16For<3>(bright, kind);
    case 4: return Row16For<4>(bright, kind);
    case 10: return Row16For<10>(bright, kind);
    case 11: return Row16For<11>(bright, kind);
    default: return nullptr;
  }
}
