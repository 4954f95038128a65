#pragma once
// Small ZIP archives written in code for the archive reader's tests and benchmarks: stored or
// raw-DEFLATE entries, optionally with trailing data descriptors, and the offsets of every
// header so that a test can patch single fields afterwards. Past 65,535 entries it writes the
// 64-bit end record and its locator as Python's zipfile does, or wraps the 16-bit count.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_zip {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
inline void add16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void add32(Bytes& b, uint32_t v) {
  add16(b, v & 0xFFFF);
  add16(b, v >> 16);
}
inline void add64(Bytes& b, uint64_t v) {
  add32(b, uint32_t(v));
  add32(b, uint32_t(v >> 32));
}

// Raw DEFLATE (no zlib wrapper) of the bytes.
inline Bytes deflate_raw(const Bytes& in, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Options {
  int method = 8;            // 0 stored, 8 DEFLATE; any other number stores the bytes as given
  bool descriptor = false;   // local sizes and CRC 0, a data descriptor after the data
  const Bytes* packed = nullptr;  // the stored data as given, instead of compressing `data`
};

class Writer {
 public:
  // Offsets of the last written archive's records.
  std::vector<size_t> local_at;    // local header of each entry
  std::vector<size_t> central_at;  // central-directory header of each entry
  size_t end_at = 0;               // end-of-central-directory record
  // Past 65,535 entries: false writes the 64-bit end record and locator and leaves 0xFFFF in
  // the counts (Python's zipfile); true writes only the count modulo 65,536 (some old writers).
  bool wrap_count = false;

  void add(std::string_view name, const Bytes& data, Options o = {}) { add(bytes(name), data, o); }

  void add(const Bytes& name, const Bytes& data, Options o = {}) {
    Entry e;
    e.name = name;
    e.method = uint32_t(o.method);
    e.crc = uint32_t(crc32_z(0, data.data(), data.size()));
    e.size = uint32_t(data.size());
    e.packed = o.packed ? *o.packed : (o.method == 8 ? deflate_raw(data) : data);
    e.descriptor = o.descriptor;
    entries_.push_back(std::move(e));
  }

  Bytes finish(size_t comment_len = 0) {
    Bytes b;
    local_at.clear();
    central_at.clear();
    for (const Entry& e : entries_) {
      local_at.push_back(b.size());
      add32(b, 0x04034b50);
      add16(b, 20);
      add16(b, e.descriptor ? 8 : 0);
      add16(b, e.method);
      add32(b, 0);
      add32(b, e.descriptor ? 0 : e.crc);
      add32(b, e.descriptor ? 0 : uint32_t(e.packed.size()));
      add32(b, e.descriptor ? 0 : e.size);
      add16(b, uint32_t(e.name.size()));
      add16(b, 0);
      b.insert(b.end(), e.name.begin(), e.name.end());
      b.insert(b.end(), e.packed.begin(), e.packed.end());
      if (e.descriptor) {
        add32(b, 0x08074b50);
        add32(b, e.crc);
        add32(b, uint32_t(e.packed.size()));
        add32(b, e.size);
      }
    }
    const size_t cd = b.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      central_at.push_back(b.size());
      add32(b, 0x02014b50);
      add16(b, 20);
      add16(b, 20);
      add16(b, e.descriptor ? 8 : 0);
      add16(b, e.method);
      add32(b, 0);
      add32(b, e.crc);
      add32(b, uint32_t(e.packed.size()));
      add32(b, e.size);
      add16(b, uint32_t(e.name.size()));
      add16(b, 0);
      add16(b, 0);
      add16(b, 0);
      add16(b, 0);
      add32(b, 0);
      add32(b, uint32_t(local_at[i]));
      b.insert(b.end(), e.name.begin(), e.name.end());
    }
    const size_t count = entries_.size();
    const size_t cd_size = b.size() - cd;
    uint32_t count16 = uint32_t(count & 0xFFFF);
    if (count > 0xFFFF && !wrap_count) {
      const size_t wide_end = b.size();
      add32(b, 0x06064b50);
      add64(b, 44);
      add16(b, 45);
      add16(b, 45);
      add32(b, 0);
      add32(b, 0);
      add64(b, count);
      add64(b, count);
      add64(b, cd_size);
      add64(b, cd);
      add32(b, 0x07064b50);
      add32(b, 0);
      add64(b, wide_end);
      add32(b, 1);
      count16 = 0xFFFF;
    }
    end_at = b.size();
    add32(b, 0x06054b50);
    add16(b, 0);
    add16(b, 0);
    add16(b, count16);
    add16(b, count16);
    add32(b, uint32_t(cd_size));
    add32(b, uint32_t(cd));
    add16(b, uint32_t(comment_len));
    b.resize(b.size() + comment_len, uint8_t('c'));
    return b;
  }

 private:
  struct Entry {
    Bytes name;
    uint32_t method = 8;
    uint32_t crc = 0;
    uint32_t size = 0;
    Bytes packed;
    bool descriptor = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace test_zip
