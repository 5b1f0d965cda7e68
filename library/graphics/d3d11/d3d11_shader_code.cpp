// Expanding the shader packs and the light-combination class tables.
#include "library/graphics/d3d11/d3d11_shader_code.h"

#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_base64.h"
#include "library/file/archive_lz.h"
#include "library/file/archive_reader.h"
#include "library/graphics/shader_pack_text.h"

#include <cstring>

// The one shared state of every pack: zero-initialised, so each expanded flag starts at 0 and each
// block pointer and table entry starts null until an expand function fills it.
D3D11_SHADER_CODE_STATE D3D11ShaderCode{};
VFA_ARCHIVE D3D11FilterArchive{};

namespace {

D3D11_SHADER_CODE_STATE& C = D3D11ShaderCode;

// One flag per pack: its text is decoded in place once per process and stays decoded.
SHADER_PACK_TEXT baseText{D3D11BaseShaderPack, &D3D11BaseShaderPackLength, 0, 0};
SHADER_PACK_TEXT normal3DText{D3D11Normal3DShaderPack, &D3D11Normal3DShaderPackLength, 0, 0};
SHADER_PACK_TEXT modelBaseText{D3D11ModelBaseShaderPack, &D3D11ModelBaseShaderPackLength, 0, 0};
SHADER_PACK_TEXT modelText{D3D11ModelShaderPack, &D3D11ModelShaderPackLength, 0, 0};
SHADER_PACK_TEXT filterText{D3D11FilterShaderPack, &D3D11FilterShaderPackLength, 0, 0};
SHADER_PACK_TEXT channelMixText{D3D11ChannelMixShaderPack, &D3D11ChannelMixShaderPackLength, 0, 0};

// The precompiled channel selections, which the filters can do without: their flag says whether they came.
void ExpandChannelMix() {
  // Filled in by ExpandShaderPack with the expanded block's byte count, which bounds the table
  // read below.
  uint64_t size = 0;
  C.ChannelMixBlock = ExpandShaderPack(channelMixText, &size);
  C.ChannelMixPresent =
      C.ChannelMixBlock && D3D11_ReadShaderTable(C.ChannelMixBlock, size, D3D11_CHANNEL_MIX_PACK_ENTRIES, C.ChannelMix)
          ? 1
          : 0;
  // The table's entries point into the block itself, so when the table cannot be read the block is
  // released and every entry is zeroed, leaving none that points into freed memory.
  if (!C.ChannelMixPresent) {
    FreeShaderPackBlock(C.ChannelMixBlock);
    std::memset(C.ChannelMix, 0, sizeof(C.ChannelMix));
  }
}

// The lock of the 3-D and model packs, whose expansion a loader thread may ask for.
LOCK_RECORD& ShaderLock() {
  // A function-local static is built on first call, and C++ makes that first construction
  // thread-safe, so the lock is initialised even when a loader thread is the first to reach it.
  struct HOLDER {
    LOCK_RECORD lock{};
    HOLDER() { SectionLockInitialize(&lock); }
  };
  static HOLDER holder;
  return holder.lock;
}

// Fills the three class tables with 4^6 = 4096, 4^3 = 64 and 3^3 = 27 entries, the sizes of their
// arrays; both Graphics_D3D11_ShaderCode_Expand and Graphics_D3D11_ShaderCode_Normal3DExpand call
// it.
void BuildClassTables() {
  D3D11_BuildLightClassTable(6, 3, C.SixLightClass);
  D3D11_BuildLightClassTable(3, 3, C.ThreeLightClass);
  D3D11_BuildLightClassTable(3, 2, C.ThreeKindClass);
}

}  // namespace

// The entries are pointers into `block`, not copies, so they stay valid only while the block is
// kept; every caller zeroes its table when it frees the block. Example: count 2 with bytes 03 00
// 00 00 then three code bytes gives entry 0 = block + 4, size 3, and entry 1 empty.
bool D3D11_ReadShaderTable(const uint8_t* block, uint64_t size, int count, D3D11_SHADER_CODE* entries) {
  // Done in 64 bits, so the header length cannot overflow an int for a large count.
  const uint64_t sizesEnd = static_cast<uint64_t>(count) * 2;
  if (!block || size < sizesEnd) return false;
  uint64_t at = sizesEnd;
  for (int i = 0; i < count; ++i) {
    const uint64_t n = block[2 * i] | static_cast<uint64_t>(block[2 * i + 1]) << 8;
    // `at` never passes `size`: the header check starts it at or below `size`, and each step adds
    // only an n that fits. So `size - at` cannot wrap.
    if (n > size - at) return false;
    entries[i] = n ? D3D11_SHADER_CODE{block + at, static_cast<SIZE_T>(n)} : D3D11_SHADER_CODE{nullptr, 0};
    at += n;
  }
  return true;
}

int Graphics_D3D11_ShaderCode_Expand() {
  // Once done, the call only returns 1, so the getters below can call it on every request.
  if (C.BaseExpanded) return 1;
  uint64_t baseSize = 0, modelBaseSize = 0, filterSize = 0;
  C.BaseBlock = ExpandShaderPack(baseText, &baseSize);
  // Each pack is expanded only when the one before it succeeded, so a non-null filter block means
  // all three blocks exist.
  if (C.BaseBlock) C.ModelBaseBlock = ExpandShaderPack(modelBaseText, &modelBaseSize);
  if (C.ModelBaseBlock) C.FilterBlock = ExpandShaderPack(filterText, &filterSize);
  bool ok = C.FilterBlock && D3D11_ReadShaderTable(C.BaseBlock, baseSize, D3D11_BASE_PACK_ENTRIES, C.Base) &&
            D3D11_ReadShaderTable(C.ModelBaseBlock, modelBaseSize, D3D11_MODEL_BASE_PACK_ENTRIES, C.ModelBase);
  if (ok) {
    // The filter archive reads its files straight from the expanded filter block, so it is opened
    // only after that block exists and the tables read.
    Archive_Clear(&D3D11FilterArchive);
    ok = Archive_OpenFromMemory(&D3D11FilterArchive, C.FilterBlock, filterSize, 0, 0, nullptr, u"") == 0;
  }
  if (!ok) {
    // All three go together.
    FreeShaderPackBlock(C.BaseBlock);
    FreeShaderPackBlock(C.ModelBaseBlock);
    FreeShaderPackBlock(C.FilterBlock);
    std::memset(C.Base, 0, sizeof(C.Base));
    std::memset(C.ModelBase, 0, sizeof(C.ModelBase));
    return 0;
  }
  C.FilterSize = filterSize;
  // The channel-mix pack and the class tables come only after the base set succeeds. BaseExpanded
  // is set last, so a failure before it leaves the expansion to be tried again.
  ExpandChannelMix();
  BuildClassTables();
  C.BaseExpanded = 1;
  return 1;
}

// Always returns 1. It can run with nothing expanded, because it frees and zeroes each block and
// table whether or not it was filled.
int Graphics_D3D11_ShaderCode_Free() {
  FreeShaderPackBlock(C.BaseBlock);
  // The archive is closed before the filter block it reads from is freed.
  if (C.FilterBlock) Archive_CloseAndClear(&D3D11FilterArchive);
  FreeShaderPackBlock(C.FilterBlock);
  FreeShaderPackBlock(C.ModelBaseBlock);
  FreeShaderPackBlock(C.ChannelMixBlock);
  std::memset(C.Base, 0, sizeof(C.Base));
  std::memset(C.ModelBase, 0, sizeof(C.ModelBase));
  std::memset(C.ChannelMix, 0, sizeof(C.ChannelMix));
  C.ChannelMixPresent = 0;
  C.BaseExpanded = 0;
  // The 3-D and model blocks go too: the library's end frees every tracked block, so one kept past it would be
  // read after it was freed by the next start in the same process.
  LOCK_RECORD& lock = ShaderLock();
  // Taken so a loader thread cannot be part-way through expanding the 3-D or model pack while
  // those blocks are freed.
  SectionLockEnterLiteral(&lock, __FILE__, __LINE__);
  FreeShaderPackBlock(C.Normal3DBlock);
  FreeShaderPackBlock(C.ModelBlock);
  std::memset(C.Normal3D, 0, sizeof(C.Normal3D));
  std::memset(C.Model, 0, sizeof(C.Model));
  C.ModelSize = 0;
  C.Normal3DExpanded = C.ModelExpanded = 0;
  SectionLockLeave(&lock);
  return 1;
}

// 1 when the pack is already expanded or expands now; 0 on failure, which leaves Normal3DExpanded
// at 0 so a later call tries again.
int Graphics_D3D11_ShaderCode_Normal3DExpand() {
  LOCK_RECORD& lock = ShaderLock();
  SectionLockEnterLiteral(&lock, __FILE__, __LINE__);
  int result = 1;
  if (!C.Normal3DExpanded) {
    uint64_t size = 0;
    C.Normal3DBlock = ExpandShaderPack(normal3DText, &size);
    if (!C.Normal3DBlock ||
        !D3D11_ReadShaderTable(C.Normal3DBlock, size, D3D11_NORMAL3D_PACK_ENTRIES, C.Normal3D)) {
      FreeShaderPackBlock(C.Normal3DBlock);
      std::memset(C.Normal3D, 0, sizeof(C.Normal3D));
      result = 0;
    } else {
      // The 3-D selection reads the class tables even when the base pack was not expanded in this process.
      BuildClassTables();
      C.Normal3DExpanded = 1;
    }
  }
  SectionLockLeave(&lock);
  return result;
}

int Graphics_D3D11_ShaderCode_ModelExpand() {
  LOCK_RECORD& lock = ShaderLock();
  SectionLockEnterLiteral(&lock, __FILE__, __LINE__);
  int result = 1;
  if (!C.ModelExpanded) {
    uint64_t size = 0;
    C.ModelBlock = ExpandShaderPack(modelText, &size);
    if (!C.ModelBlock || !D3D11_ReadShaderTable(C.ModelBlock, size, MDL_D3D11_PACK_ENTRIES, C.Model)) {
      FreeShaderPackBlock(C.ModelBlock);
      std::memset(C.Model, 0, sizeof(C.Model));
      result = 0;
    } else {
      // ModelSize is set only on success, so it stays 0 while the model table is empty.
      C.ModelSize = size;
      C.ModelExpanded = 1;
    }
  }
  SectionLockLeave(&lock);
  return result;
}

// Expands the base pack on demand. Formats 0 to 6 are valid (D3D11_BASE_VERTEX_SHADERS is 7); any
// other format gives empty code.
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_BaseVertex(int format) {
  if (format < 0 || format >= D3D11_BASE_VERTEX_SHADERS || !Graphics_D3D11_ShaderCode_Expand()) return {nullptr, 0};
  return C.Base[D3D11_BASE_PACK_VERTEX + format];
}

D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_TransferVertex() {
  if (!Graphics_D3D11_ShaderCode_Expand()) return {nullptr, 0};
  return C.Base[D3D11_BASE_PACK_TRANSFER_VERTEX];
}

D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_Transfer8Vertex() {
  if (!Graphics_D3D11_ShaderCode_Expand()) return {nullptr, 0};
  return C.Base[D3D11_BASE_PACK_TRANSFER8_VERTEX];
}

D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int bump, int kind) {
  if (bump < 0 || bump > 1 || kind < 0 || kind > 2 || !Graphics_D3D11_ShaderCode_ModelExpand()) return {nullptr, 0};
  // Each (bump, kind) group starts 21 x 4 = 84 entries after the last. Example: bump 1, kind 2
  // gives 84 x (1 + 4) = 420.
  return C.Model[MDL_D3D11_LIGHT_CLASSES * 4 * (bump + 2 * kind)];
}
