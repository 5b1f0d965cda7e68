// The fixed-function texture-stage programs, generated from their rules. A stage that holds the blend texture
// reads coordinate set 0 and one that holds the drawn texture reads set 1 when a blend texture is used (the blend
// vertex format puts the blend coordinates first), else set 0.
#include "library/graphics/d3d9/d3d9_blend.h"

#include <array>
#include <vector>

namespace {

// Which texture a stage samples; MakeBlock reads it only to choose the coordinate set, and
// NO_TEXTURE and BLEND_TEXTURE both get set 0.
enum STAGE_TEXTURE { NO_TEXTURE, DRAWN_TEXTURE, BLEND_TEXTURE };

// One texture-stage operation: a D3DTOP value and two D3DTA arguments, each narrowed to int16_t
// when MakeBlock copies it into a D3D9_STAGE_SETUP entry.
struct OP {
  int op, arg1, arg2;
};

struct STAGE {
  STAGE_TEXTURE holds;
  OP colour, alpha;
};

// INV and AREP are modifier bits ORed into an argument; for example TEX | INV is the complement of
// the texture and DIF | AREP is the diffuse alpha copied into all colour channels.
constexpr int TEX = D3DTA_TEXTURE, DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, TF = D3DTA_TFACTOR, SPEC = D3DTA_SPECULAR;
constexpr int INV = D3DTA_COMPLEMENT, AREP = D3DTA_ALPHAREPLICATE;

// The unused argument of a select names the current value, which every stage has.
OP Select1(int x) { return {D3DTOP_SELECTARG1, x, CUR}; }
OP Select2(int x) { return {D3DTOP_SELECTARG2, CUR, x}; }
OP Modulate(int x, int y) { return {D3DTOP_MODULATE, x, y}; }
OP Op(int op, int x, int y) { return {op, x, y}; }

// The drawn colour of a kind at the stage that holds the drawn texture.
OP DrawnColour(int kind, bool a, bool b) {
  // Kinds 3 and 6 ignore a and b. For kinds 4 and 5, a takes precedence over b. For example, kind
  // 5 with a false and b true gives Modulate(TEX | INV, DIF | AREP).
  switch (kind) {
    case 0:
    case 1:
      return a ? Modulate(TEX, DIF) : Select1(TEX);
    case 2:
      return a ? Modulate(TEX | INV, DIF) : Select1(TEX | INV);
    case 3:
    case 6:
      return Op(D3DTOP_MODULATE4X, TEX, DIF);
    case 4:
    case 5: {
      const int t = kind == 5 ? TEX | INV : TEX;
      if (a) return Modulate(t, DIF);
      if (b) return Modulate(t, DIF | AREP);
      return Select1(t);
    }
  }
  // Any kind outside 0 to 6 selects the texture unchanged.
  return Select1(TEX);
}

// The premultiplying stage and where it is appended by default.
const STAGE kPremultiply{NO_TEXTURE, Modulate(CUR, DIF | AREP), Select1(CUR)};
// For example, kind 6 with b true gives true whatever a is, while kind 4 needs both a and b.
bool PremultiplyApplies(int kind, bool a, bool b) { return ((kind == 4 || kind == 5) && a && b) || (kind == 6 && b); }

// Slot 0 programs, which have a single textured stage. With h 0 the alpha is only the diffuse
// alpha; otherwise it is the texture alpha, modulated by diffuse when b is set.
std::vector<STAGE> NoBlendTexture(int kind, bool a, bool b, int h) {
  std::vector<STAGE> p;
  const OP alpha = h == 0 ? Select2(DIF) : b ? Modulate(TEX, DIF) : Select1(TEX);
  p.push_back({DRAWN_TEXTURE, DrawnColour(kind, a, b), alpha});
  // Kind 1 adds a stage that blends the current colour with the texture factor, weighted by the
  // current alpha.
  if (kind == 1) p.push_back({NO_TEXTURE, Op(D3DTOP_BLENDCURRENTALPHA, CUR, TF), Select1(CUR)});
  if (PremultiplyApplies(kind, a, b)) p.push_back(kPremultiply);
  return p;
}

// Stage 0 loads the blend texture into the current value, so that every later stage combines the
// drawn texture with it.
std::vector<STAGE> CrossFade(int kind, bool a, bool b) {
  std::vector<STAGE> p;
  p.push_back({BLEND_TEXTURE, Select1(TEX), Select1(TEX)});
  // Kinds 3 and 6 do the mix in three stages: subtract the drawn texture from the blend, scale by
  // the factor, then add the drawn texture back. A last stage applies the diffuse colour at four
  // times strength.
  if (kind == 3 || kind == 6) {
    const OP subtract = Op(D3DTOP_SUBTRACT, CUR, TEX), add = Op(D3DTOP_ADD, CUR, TEX);
    // The factor's colour bytes are white: the colour takes the factor alpha, so that it is mixed as the alpha.
    const OP factor = Modulate(CUR, TF | AREP), factorAlpha = Modulate(CUR, TF);
    p.push_back({DRAWN_TEXTURE, subtract, subtract});
    p.push_back({NO_TEXTURE, factor, factorAlpha});
    p.push_back({DRAWN_TEXTURE, add, add});
    p.push_back({NO_TEXTURE, Op(D3DTOP_MODULATE4X, CUR, DIF), Modulate(CUR, DIF)});
  } else {
    // BLENDFACTORALPHA weights arg1 (the blend texture) by the factor alpha and arg2 (the drawn
    // texture) by one minus it.
    const OP mix = Op(D3DTOP_BLENDFACTORALPHA, CUR, TEX);
    p.push_back({DRAWN_TEXTURE, mix, mix});
    if (kind == 0 && (a || b)) p.push_back({NO_TEXTURE, Modulate(CUR, DIF), Modulate(CUR, DIF)});
    if (kind == 2) p.push_back({NO_TEXTURE, Modulate(CUR | INV, DIF), Modulate(CUR, DIF)});
    if (kind == 4 && a) p.push_back({NO_TEXTURE, Modulate(CUR, DIF), Modulate(CUR, DIF)});
    if (kind == 4 && !a && b) p.push_back({NO_TEXTURE, Modulate(CUR, DIF | AREP), Modulate(CUR, DIF)});
    if (kind == 5) {
      const OP colour = b && !a ? Modulate(CUR | INV, DIF | AREP) : Modulate(CUR | INV, DIF);
      p.push_back({NO_TEXTURE, colour, Modulate(CUR, DIF)});
    }
  }
  if (PremultiplyApplies(kind, a, b)) p.push_back(kPremultiply);
  return p;
}

// Stage 0 holds the blend texture but passes the diffuse colour through; only its alpha uses the
// texture, as texture plus factor. With h 1 an extra stage multiplies that alpha by the specular
// alpha.
std::vector<STAGE> Rule(int kind, bool a, bool b, int h) {
  std::vector<STAGE> p;
  p.push_back({BLEND_TEXTURE, Select2(DIF), Op(D3DTOP_ADD, TEX, TF)});
  if (h == 1) p.push_back({NO_TEXTURE, Select1(CUR), Modulate(SPEC, CUR)});
  p.push_back({DRAWN_TEXTURE, DrawnColour(kind, a, b), h == 0 ? Modulate(CUR, DIF) : Modulate(TEX, CUR)});
  const bool premultiply = PremultiplyApplies(kind, a, b);
  // When b is set and h is nonzero, one closing stage both premultiplies (if that applies) and
  // modulates the alpha by diffuse, so kPremultiply is not appended as a separate stage.
  if (b && h != 0) {
    p.push_back({NO_TEXTURE, premultiply ? Modulate(CUR, DIF | AREP) : Select1(CUR), Modulate(DIF, CUR)});
  } else if (premultiply) {
    p.push_back(kPremultiply);
  }
  return p;
}

// The drawn texture comes first here and the blend texture second, where it modulates only the
// alpha. For kinds 3 and 6 with neither a nor b, the four-times diffuse step is folded into that
// second stage and the program ends there.
std::vector<STAGE> AlphaMask(int kind, bool a, bool b) {
  std::vector<STAGE> p;
  p.push_back({DRAWN_TEXTURE, kind == 4 && b ? Modulate(TEX, DIF | AREP) : Select1(TEX), Select1(TEX)});
  if ((kind == 3 || kind == 6) && !a && !b) {
    p.push_back({BLEND_TEXTURE, Op(D3DTOP_MODULATE4X, CUR, DIF), Modulate(CUR, TEX)});
    return p;
  }
  p.push_back({BLEND_TEXTURE, Select1(CUR), Modulate(CUR, TEX)});
  if ((kind == 0 || kind == 4) && (a || b)) p.push_back({NO_TEXTURE, Modulate(CUR, DIF), Modulate(CUR, DIF)});
  if (kind == 2 || kind == 5) p.push_back({NO_TEXTURE, Modulate(CUR | INV, DIF), Modulate(CUR, DIF)});
  if (kind == 3 || kind == 6) p.push_back({NO_TEXTURE, Op(D3DTOP_MODULATE4X, CUR, DIF), Modulate(CUR, DIF)});
  // This premultiply test is separate from PremultiplyApplies: it is kind 5 or 6 with b set.
  if ((kind == 5 || kind == 6) && b) p.push_back(kPremultiply);
  return p;
}

// Slot 0 needs no blend texture, slot 1 is a cross-fade, slot 2 is a rule, and any other slot is
// an alpha mask. Kind 1 with a blend slot has no stages.
std::vector<STAGE> Program(int kind, int slot, bool a, bool b, int h) {
  if (slot == 0) return NoBlendTexture(kind, a, b, h);
  if (kind == 1) return {};
  if (slot == 1) return CrossFade(kind, a, b);
  if (slot == 2) return Rule(kind, a, b, h);
  return AlphaMask(kind, a, b);
}

int16_t S16(int v) { return static_cast<int16_t>(v); }

using BLOCK = std::array<D3D9_STAGE_SETUP, 16>;

// Lays the program out as one entry per stage, then a disabling entry, then filler entries. The
// longest program built here has six stages (a kind 6 cross-fade with b set), so the disabling
// entry always fits.
BLOCK MakeBlock(int kind, int slot, bool a, bool b, int h) {
  BLOCK block{};
  const std::vector<STAGE> p = Program(kind, slot, a, b, h);
  for (size_t i = 0; i < p.size(); ++i) {
    const STAGE& s = p[i];
    D3D9_STAGE_SETUP& e = block[i];
    e.texture = 0;
    // Only a drawn-texture stage in a program that also uses a blend texture reads coordinate set
    // 1.
    e.texCoordIndex = s.holds == DRAWN_TEXTURE && slot != 0 ? 1 : 0;
    e.resultToTemp = 0;
    e.colourOp = S16(s.colour.op), e.colourArg1 = S16(s.colour.arg1), e.colourArg2 = S16(s.colour.arg2);
    e.alphaOp = S16(s.alpha.op), e.alphaArg1 = S16(s.alpha.arg1), e.alphaArg2 = S16(s.alpha.arg2);
  }
  if (p.size() < block.size()) {
    D3D9_STAGE_SETUP& end = block[p.size()];
    end.texture = 0;
    end.texCoordIndex = end.resultToTemp = -1;
    end.alphaArg1 = end.alphaArg2 = end.colourArg1 = end.colourArg2 = -1;
    end.alphaOp = end.colourOp = D3DTOP_DISABLE;
  }
  // The entries after the disabling one are never read; they leave everything unchanged.
  for (size_t i = p.size() + 1; i < block.size(); ++i) {
    block[i] = {0, -1, -1, -1, -1, -1, -1, -1, -1};
  }
  // The stage count takes the place of entry 0's zero texture field. For an empty program (kind 1
  // with a blend slot) it is 0, and entry 0 is the disabling one.
  block[0].texture = static_cast<intptr_t>(p.size());
  return block;
}

// Built once on first use. The loops cover 7 × 4 × 2 × 2 × 3 = 336 combinations, so
// D3D9_FIXED_STAGE_BLOCKS must be at least 336.
const std::vector<BLOCK>& Table() {
  static const std::vector<BLOCK> table = [] {
    std::vector<BLOCK> t(D3D9_FIXED_STAGE_BLOCKS);
    for (int kind = 0; kind < 7; ++kind) {
      for (int slot = 0; slot < 4; ++slot) {
        for (int a = 0; a < 2; ++a) {
          for (int b = 0; b < 2; ++b) {
            for (int h = 0; h < 3; ++h) {
              t[Graphics_D3D9_FixedStageBlockIndex(kind, slot, a, b, h)] = MakeBlock(kind, slot, a, b, h);
            }
          }
        }
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

int Graphics_D3D9_FixedStageBlockIndex(int kind, int slot, int a, int b, int h) {
  // Mixed-radix index: kind × 48 + slot × 12 + a × 6 + b × 3 + h. For example, kind 2, slot 1, a
  // 1, b 0, h 2 gives 96 + 12 + 6 + 0 + 2 = 116. The arguments are not range-checked here.
  return (((kind * 4 + slot) * 2 + a) * 2 + b) * 3 + h;
}

const D3D9_STAGE_SETUP* Graphics_D3D9_FixedStageBlock(int index) {
  // An out-of-range index gives nullptr. Otherwise the result points at 16 entries of a static
  // table, so it stays valid for the rest of the run.
  if (index < 0 || index >= D3D9_FIXED_STAGE_BLOCKS) return nullptr;
  return Table()[static_cast<size_t>(index)].data();
}
