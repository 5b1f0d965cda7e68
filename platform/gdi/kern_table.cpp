#include "platform/gdi/kern_table.h"

#include <map>
#include <utility>

namespace gdi {

namespace {

// Bounded big-endian reads: false once the read would pass the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U16(size_t at, uint16_t* out) const {
    if (at > size_ || size_ - at < 2) return false;
    *out = static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]);
    return true;
  }
  bool U32(size_t at, uint32_t* out) const {
    uint16_t hi, lo;
    if (!U16(at, &hi) || !U16(at + 2, &lo)) return false;
    *out = static_cast<uint32_t>(hi) << 16 | lo;
    return true;
  }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

using PairMap = std::map<std::pair<uint16_t, uint16_t>, int32_t>;

// A format-0 body at the offset: pair count, three search fields, then 6-byte pairs up to the table's end.
void ReadFormat0(const Reader& r, size_t at, bool override, PairMap* pairs) {
  uint16_t count;
  if (!r.U16(at, &count)) return;
  size_t p = at + 8;
  for (uint16_t i = 0; i < count; ++i, p += 6) {
    uint16_t left, right, value;
    if (!r.U16(p, &left) || !r.U16(p + 2, &right) || !r.U16(p + 4, &value)) return;
    int32_t v = static_cast<int16_t>(value);
    auto key = std::make_pair(left, right);
    if (override) (*pairs)[key] = v;
    else (*pairs)[key] += v;
  }
}

}  // namespace

std::vector<KernTablePair> ReadKernTable(const uint8_t* data, size_t size) {
  PairMap pairs;
  Reader r(data, size);
  uint16_t version;
  if (data && r.U16(0, &version)) {
    if (version == 0) {
      // Windows: u16 version, u16 count; subtables of u16 version, u16 length, u16 coverage (format in the
      // high byte; bit 0 horizontal, bit 1 minimum, bit 2 cross-stream, bit 3 override).
      uint16_t count;
      size_t at = 4;
      if (r.U16(2, &count)) {
        for (uint16_t i = 0; i < count; ++i) {
          uint16_t length, coverage;
          if (!r.U16(at + 2, &length) || !r.U16(at + 4, &coverage)) break;
          if ((coverage >> 8) == 0 && (coverage & 0x7) == 0x1) ReadFormat0(r, at + 6, (coverage & 0x8) != 0, &pairs);
          // Large tables overflow the 16-bit length; a single subtable needs no length at all.
          if (length < 6) break;
          at += length;
        }
      }
    } else if (version == 1) {
      // Apple: u32 version 1.0, u32 count; subtables of u32 length, u16 coverage (bit 15 vertical, bit 14
      // cross-stream, bit 13 variation; format in the low byte), u16 tuple index.
      uint32_t fullVersion, count;
      size_t at = 8;
      if (r.U32(0, &fullVersion) && fullVersion == 0x00010000u && r.U32(4, &count)) {
        for (uint32_t i = 0; i < count && at < r.Size(); ++i) {
          uint32_t length;
          uint16_t coverage;
          if (!r.U32(at, &length) || !r.U16(at + 4, &coverage)) break;
          if ((coverage & 0xFF) == 0 && (coverage & 0xE000) == 0) ReadFormat0(r, at + 8, false, &pairs);
          if (length < 8 || length > r.Size() - at) break;
          at += length;
        }
      }
    }
  }
  std::vector<KernTablePair> out;
  out.reserve(pairs.size());
  for (const auto& [key, value] : pairs) out.push_back({key.first, key.second, value});
  return out;
}

}  // namespace gdi
