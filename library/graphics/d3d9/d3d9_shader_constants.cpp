// The Direct3D 9 shader constant sets.
#include "library/graphics/d3d9/d3d9_shader_constants.h"

#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/graphics_api.h"

#include <algorithm>
#include <cstring>

// The back end's single set of shader constant registers: the sets, which set owns each register,
// and a copy of what was last sent.
D3D9_SHADER_CONSTANT_INFO D3D9ShaderConstants{};

namespace {

// One register file of the device.
struct D3D9_CONSTANT_KIND_INFO {
  int registerCount;
  int unitSize;
  HRESULT (*send)(UINT start, const void* data, UINT count);
};

// Indexed by kind: vertex float, int and bool, then pixel float, int and bool. Float and int
// registers take 16 bytes (four values) and bool registers take 4. Each send casts the bytes to
// the typed device call.
const D3D9_CONSTANT_KIND_INFO kKinds[D3D9_CONSTANT_KIND_COUNT] = {
    {256, 16,
     [](UINT s, const void* d, UINT n) { return D3D9Api_Device_SetVertexShaderConstantF(s, static_cast<const float*>(d), n); }},
    {16, 16,
     [](UINT s, const void* d, UINT n) { return D3D9Api_Device_SetVertexShaderConstantI(s, static_cast<const int*>(d), n); }},
    {16, 4,
     [](UINT s, const void* d, UINT n) { return D3D9Api_Device_SetVertexShaderConstantB(s, static_cast<const BOOL*>(d), n); }},
    {224, 16,
     [](UINT s, const void* d, UINT n) { return D3D9Api_Device_SetPixelShaderConstantF(s, static_cast<const float*>(d), n); }},
    {16, 16,
     [](UINT s, const void* d, UINT n) { return D3D9Api_Device_SetPixelShaderConstantI(s, static_cast<const int*>(d), n); }},
    {16, 4,
     [](UINT s, const void* d, UINT n) { return D3D9Api_Device_SetPixelShaderConstantB(s, static_cast<const BOOL*>(d), n); }},
};

bool ValidKind(int kind) { return kind >= 0 && kind < D3D9_CONSTANT_KIND_COUNT; }
bool ValidSet(int set) { return set >= 0 && set < D3D9_CONSTANT_SET_COUNT; }

// Cuts [start, start + count) to the kind's registers; false when nothing is left. Callers pass counts from code,
// but a register past the file would be written past the set's data or sent to a register the device lacks.
bool ClipRange(int kind, int& start, int& count) {
  if (!ValidKind(kind) || start < 0 || count <= 0) return false;
  const int limit = kKinds[kind].registerCount;
  if (start >= limit) return false;
  count = std::min(count, limit - start);
  return true;
}

// The owners' units of the range, zeros where no set owns a register.
void Gather(const D3D9_SHADER_CONSTANT_INFO* info, int kind, int start, int count, uint8_t* out) {
  const int unit = kKinds[kind].unitSize;
  std::memset(out, 0, static_cast<size_t>(count) * unit);
  for (int r = start; r < start + count; ++r) {
    const uint8_t owner = info->owners[kind][r];
    if (owner == D3D9_CONSTANT_NO_OWNER) continue;
    std::memcpy(out + (r - start) * unit, info->sets[kind][owner].data + r * unit, unit);
  }
}

// The applied copy mirrors what the device was sent, and Graphics_D3D9_ShaderConst_SendAllApplied
// resends it in full.
void KeepApplied(D3D9_SHADER_CONSTANT_INFO* info, int kind, int start, const void* data, int count) {
  const int unit = kKinds[kind].unitSize;
  std::memcpy(info->applied[kind].data + start * unit, data, static_cast<size_t>(count) * unit);
}

}  // namespace

int Graphics_D3D9_ShaderConst_RegisterCount(int kind) { return ValidKind(kind) ? kKinds[kind].registerCount : 0; }
int Graphics_D3D9_ShaderConst_UnitSize(int kind) { return ValidKind(kind) ? kKinds[kind].unitSize : 0; }

// The owners table is bytes, so the memset writes D3D9_CONSTANT_NO_OWNER into every entry. The
// zeroed mask leaves every set disabled.
int Graphics_D3D9_ShaderConst_Initialize(D3D9_SHADER_CONSTANT_INFO* info) {
  std::memset(info, 0, sizeof *info);
  std::memset(info->owners, D3D9_CONSTANT_NO_OWNER, sizeof info->owners);
  for (int kind = 0; kind < D3D9_CONSTANT_KIND_COUNT; ++kind) {
    for (int set = 0; set < D3D9_CONSTANT_SET_COUNT; ++set) {
      info->sets[kind][set].registerCount = kKinds[kind].registerCount;
      info->sets[kind][set].unitSize = kKinds[kind].unitSize;
    }
    info->applied[kind].registerCount = kKinds[kind].registerCount;
    info->applied[kind].unitSize = kKinds[kind].unitSize;
  }
  return 0;
}

// The values are stored whether or not the set is enabled, but only an enabled set takes ownership
// and uploads. A mark of 1 also adds the range to the set's range list, which ApplySets rebuilds
// ownership from. The return value is always null.
void* Graphics_D3D9_ShaderConst_Write(D3D9_SHADER_CONSTANT_INFO* info, int kind, int set, int start,
                                      const void* data, int count, int mark) {
  if (!ValidSet(set) || data == nullptr || !ClipRange(kind, start, count)) return nullptr;
  D3D9_SHADER_CONSTANT_SET& target = info->sets[kind][set];
  if (mark == 1) Graphics_D3D9_ShaderConst_UpdateRangeList(&target, 1, start, count);
  const int unit = kKinds[kind].unitSize;
  std::memcpy(target.data + start * unit, data, static_cast<size_t>(count) * unit);
  const bool enabled = info->enabled[set] != 0;
  bool higherOwner = false;
  for (int r = start; r < start + count; ++r) {
    info->used[kind][set][r] = 1;
    if (!enabled) continue;
    uint8_t& owner = info->owners[kind][r];
    // The higher set number wins: a register held by a higher set stays with it, and the upload
    // then gathers from the owners instead of sending this set's data.
    if (owner == D3D9_CONSTANT_NO_OWNER || owner <= set) {
      owner = static_cast<uint8_t>(set);
    } else {
      higherOwner = true;
    }
  }
  if (enabled) Graphics_D3D9_ShaderConst_Upload(info, kind, start, higherOwner ? nullptr : data, count);
  return nullptr;
}

// Each register this set owned passes to the highest lower enabled set that uses it. If any
// register changed hands, the whole range is gathered and resent, with registers left unowned sent
// as zero.
int Graphics_D3D9_ShaderConst_ReleaseRange(D3D9_SHADER_CONSTANT_INFO* info, int kind, int set, int start, int count) {
  if (!ValidSet(set) || !ClipRange(kind, start, count)) return 0;
  Graphics_D3D9_ShaderConst_UpdateRangeList(&info->sets[kind][set], 0, start, count);
  bool newOwner = false;
  for (int r = start; r < start + count; ++r) {
    info->used[kind][set][r] = 0;
    uint8_t& owner = info->owners[kind][r];
    if (owner != set) continue;
    // Only an enabled set may take the register over: a disabled one's values must not reach the device, and
    // while the mask stays the same nothing else would give the register back to an enabled set.
    owner = D3D9_CONSTANT_NO_OWNER;
    for (int lower = set - 1; lower >= 0; --lower) {
      if (info->used[kind][lower][r] && info->enabled[lower]) {
        owner = static_cast<uint8_t>(lower);
        newOwner = true;
        break;
      }
    }
  }
  if (newOwner) Graphics_D3D9_ShaderConst_Upload(info, kind, start, nullptr, count);
  return 0;
}

// The mask is cut to one bit per set, and an unchanged mask does nothing. Ownership is rebuilt
// from the enabled sets' range lists in ascending order, so a higher set overwrites a lower one.
int Graphics_D3D9_ShaderConst_ApplySets(D3D9_SHADER_CONSTANT_INFO* info, int mask) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  mask &= (1 << D3D9_CONSTANT_SET_COUNT) - 1;
  if (mask == info->enabledMask) return 0;
  info->enabledMask = mask;
  for (int set = 0; set < D3D9_CONSTANT_SET_COUNT; ++set) info->enabled[set] = (mask >> set) & 1;

  uint8_t owners[D3D9_CONSTANT_KIND_COUNT][D3D9_CONSTANT_MAX_REGISTERS];
  std::memset(owners, D3D9_CONSTANT_NO_OWNER, sizeof owners);
  for (int set = 0; set < D3D9_CONSTANT_SET_COUNT; ++set) {
    if (!info->enabled[set]) continue;
    for (int kind = 0; kind < D3D9_CONSTANT_KIND_COUNT; ++kind) {
      const D3D9_SHADER_CONSTANT_SET& s = info->sets[kind][set];
      for (int i = 0; i < s.rangeCount; ++i) {
        const int end = std::min<int>(s.ranges[i].end, kKinds[kind].registerCount);
        for (int r = s.ranges[i].start; r < end; ++r) owners[kind][r] = static_cast<uint8_t>(set);
      }
    }
  }
  // Runs of registers whose new owner exists and differs from the current one, found before the table changes.
  struct RUN {
    int kind, start, count;
  };
  // A run needs at least one register followed by a break, so each kind holds at most half its
  // registers' worth of runs, plus one for an odd count.
  RUN runs[D3D9_CONSTANT_KIND_COUNT * D3D9_CONSTANT_MAX_REGISTERS / 2 + D3D9_CONSTANT_KIND_COUNT];
  int runCount = 0;
  for (int kind = 0; kind < D3D9_CONSTANT_KIND_COUNT; ++kind) {
    for (int r = 0; r < kKinds[kind].registerCount;) {
      // Registers that lose every owner are not sent, so the device keeps their last values.
      if (owners[kind][r] == D3D9_CONSTANT_NO_OWNER || owners[kind][r] == info->owners[kind][r]) {
        ++r;
        continue;
      }
      const int start = r;
      while (r < kKinds[kind].registerCount && owners[kind][r] != D3D9_CONSTANT_NO_OWNER &&
             owners[kind][r] != info->owners[kind][r]) {
        ++r;
      }
      runs[runCount++] = RUN{kind, start, r - start};
    }
  }
  // The table is replaced before gathering, so Gather reads the new owners.
  std::memcpy(info->owners, owners, sizeof owners);
  uint8_t units[D3D9_CONSTANT_MAX_REGISTERS * D3D9_CONSTANT_UNIT_BYTES];
  for (int i = 0; i < runCount; ++i) {
    const RUN& run = runs[i];
    Gather(info, run.kind, run.start, run.count, units);
    kKinds[run.kind].send(static_cast<UINT>(run.start), units, static_cast<UINT>(run.count));
    KeepApplied(info, run.kind, run.start, units, run.count);
  }
  return 0;
}

// A null data pointer gathers the values from the owners. The applied copy is updated even when
// shaders are unavailable and nothing is sent.
int Graphics_D3D9_ShaderConst_Upload(D3D9_SHADER_CONSTANT_INFO* info, int kind, int start, const void* data,
                                     int count) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (!ClipRange(kind, start, count)) return 0;
  uint8_t units[D3D9_CONSTANT_MAX_REGISTERS * D3D9_CONSTANT_UNIT_BYTES];
  if (data == nullptr) {
    Gather(info, kind, start, count, units);
    data = units;
  }
  if (GraphicsShadersAvailable) kKinds[kind].send(static_cast<UINT>(start), data, static_cast<UINT>(count));
  KeepApplied(info, kind, start, data, count);
  return 0;
}

// The list holds sorted, disjoint half-open ranges, with ends capped at 0xFFFF to fit 16 bits. For
// example, [0,4) and [10,12) plus 4..6 give [0,6) and [10,12), since touching ranges merge.
// Removing [3,5) from [0,10) leaves [0,3) and [5,10).
int Graphics_D3D9_ShaderConst_UpdateRangeList(D3D9_SHADER_CONSTANT_SET* set, int add, int start, int count) {
  if (count <= 0 || start < 0) return 0;
  const int end = std::min(start + count, 0xFFFF);
  // The new list is built aside, so that a list that would grow too long is left as it was.
  D3D9_CONSTANT_RANGE list[D3D9_CONSTANT_MAX_RANGES + 2];
  int n = 0;
  if (add) {
    int mergedStart = start, mergedEnd = end;
    bool placed = false;
    for (int i = 0; i < set->rangeCount; ++i) {
      const D3D9_CONSTANT_RANGE r = set->ranges[i];
      if (r.end < start) {
        list[n++] = r;
      } else if (r.start > end) {
        if (!placed) list[n++] = D3D9_CONSTANT_RANGE{static_cast<uint16_t>(mergedStart), static_cast<uint16_t>(mergedEnd)};
        placed = true;
        if (n > D3D9_CONSTANT_MAX_RANGES) break;
        list[n++] = r;
      } else {
        // Touching or overlapping: one range with the new one.
        mergedStart = std::min<int>(mergedStart, r.start);
        mergedEnd = std::max<int>(mergedEnd, r.end);
      }
      if (n > D3D9_CONSTANT_MAX_RANGES) break;
    }
    if (!placed && n <= D3D9_CONSTANT_MAX_RANGES) {
      list[n++] = D3D9_CONSTANT_RANGE{static_cast<uint16_t>(mergedStart), static_cast<uint16_t>(mergedEnd)};
    }
  } else {
    for (int i = 0; i < set->rangeCount && n <= D3D9_CONSTANT_MAX_RANGES; ++i) {
      const D3D9_CONSTANT_RANGE r = set->ranges[i];
      if (r.end <= start || r.start >= end) {
        list[n++] = r;
        continue;
      }
      if (r.start < start) list[n++] = D3D9_CONSTANT_RANGE{r.start, static_cast<uint16_t>(start)};
      if (r.end > end && n <= D3D9_CONSTANT_MAX_RANGES) {
        list[n++] = D3D9_CONSTANT_RANGE{static_cast<uint16_t>(end), r.end};
      }
    }
  }
  // On overflow the change is logged and dropped; the set keeps its old list and -1 is returned.
  if (n > D3D9_CONSTANT_MAX_RANGES) {
    LogWriteFormatUTF16LE(add ? u"シェーダー定数の使用範囲が %d 個を越えるため、レジスタ %d から %d 個の範囲を追加しませんでした"
                              : u"シェーダー定数の使用範囲が %d 個を越えるため、レジスタ %d から %d 個の範囲を削除しませんでした",
                          D3D9_CONSTANT_MAX_RANGES, start, count);
    return -1;
  }
  std::memcpy(set->ranges, list, sizeof(D3D9_CONSTANT_RANGE) * n);
  set->rangeCount = n;
  return 0;
}

// Every register of every kind is sent from the applied copy, without the shader-availability
// check that Upload makes.
int Graphics_D3D9_ShaderConst_SendAllApplied(D3D9_SHADER_CONSTANT_INFO* info) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  for (int kind = 0; kind < D3D9_CONSTANT_KIND_COUNT; ++kind) {
    kKinds[kind].send(0, info->applied[kind].data, static_cast<UINT>(kKinds[kind].registerCount));
  }
  return 0;
}
