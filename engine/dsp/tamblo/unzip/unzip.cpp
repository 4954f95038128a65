#include "engine/dsp/tamblo/unzip/unzip.h"

#include <zlib.h>

#include <algorithm>
#include <fmt/format.h>
#include <new>

#include "engine/util/utf8.h"

namespace dsp::tamblo::unzip {

namespace {

constexpr uint64_t kEndSize = 22;
constexpr uint64_t kMaxComment = 65535;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kLocatorSig = 0x07064b50;  // locator of a 64-bit end record
constexpr uint64_t kLocatorSize = 20;

// The 64-bit form keeps its real counts, sizes and offsets in records of its own and leaves
// all ones in the classic fields; reading only those would see part of the archive.
constexpr std::string_view kZip64 = "zip64 archives are not supported";
constexpr uint32_t kAll16 = 0xFFFF;
constexpr uint32_t kAll32 = 0xFFFFFFFF;

// Bounds against archives that unpack to far more than they hold.
constexpr uint64_t kMaxEntry = uint64_t(1) << 30;
constexpr uint64_t kMaxTotal = uint64_t(4) << 30;
// What a DEFLATE entry's buffer starts at before the data proves the declared size.
constexpr size_t kFirstReserve = size_t(64) << 20;

uint32_t u16(std::span<const uint8_t> b, uint64_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t u32(std::span<const uint8_t> b, uint64_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// The fields of one central-directory header that the walk uses.
struct Header {
  uint32_t flags = 0;
  uint32_t method = 0;
  uint32_t crc = 0;
  uint64_t packed = 0;
  uint64_t size = 0;
  uint64_t name_len = 0;
  uint64_t local = 0;
  uint64_t next = 0;  // where the next header begins
  bool wide = false;  // a size or offset left at all ones for a 64-bit extra field
};

Header header_at(std::span<const uint8_t> b, uint64_t off) {
  Header h;
  h.flags = u16(b, off + 8);
  h.method = u16(b, off + 10);
  h.crc = u32(b, off + 16);
  h.packed = u32(b, off + 20);
  h.size = u32(b, off + 24);
  h.name_len = u16(b, off + 28);
  h.local = u32(b, off + 42);
  h.next = off + kCentralSize + h.name_len + u16(b, off + 30) + u16(b, off + 32);
  h.wide = h.packed == kAll32 || h.size == kAll32 || h.local == kAll32;
  return h;
}

// A folder entry: a name whose last character is "/" or a backslash (which becomes "/"). An
// invalid UTF-8 sequence never swallows an ASCII byte, so the last raw byte decides.
bool is_folder(std::span<const uint8_t> name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

std::string decode_name(std::span<const uint8_t> raw) {
  std::string name = utf8::lossy_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::optional<uint64_t> find_end(std::span<const uint8_t> b) {
  const uint64_t len = b.size();
  if (len < kEndSize) return std::nullopt;
  const uint64_t lowest = len > kEndSize + kMaxComment ? len - kEndSize - kMaxComment : 0;
  for (uint64_t at = len - kEndSize;; --at) {
    if (u32(b, at) == kEndSig) return at;
    if (at == lowest) return std::nullopt;
  }
}

// Where the central directory starts and how many headers it counts, from the end record; or
// the refusal of a buffer without one and of the 64-bit form, which shows as the locator of its
// own end record right before this one or as a count, size or offset field of all ones.
struct Directory {
  uint64_t offset = 0;
  uint32_t count = 0;
};

util::Result<Directory> directory(std::span<const uint8_t> b) {
  const auto end = find_end(b);
  if (!end) return util::err(std::string("not a zip archive"));
  if (*end >= kLocatorSize && u32(b, *end - kLocatorSize) == kLocatorSig) return util::err(std::string(kZip64));
  const Directory d{u32(b, *end + 16), u16(b, *end + 10)};
  if (d.offset == kAll32 || d.count == kAll16 || u16(b, *end + 8) == kAll16 || u32(b, *end + 12) == kAll32)
    return util::err(std::string(kZip64));
  return d;
}

// After the counted headers a further header means the count is short of the directory: a
// writer that wrapped the 16-bit count of a larger archive.
bool header_follows(std::span<const uint8_t> b, uint64_t off) {
  return off + 4 <= b.size() && u32(b, off) == kCentralSig;
}

// A look over the counted headers before anything is decoded: the declared sizes of all file
// entries, and which entries share bytes with another one (many headers pointing at one
// compressed stream multiply a small archive). It stops quietly where the directory breaks; the
// walk then reports that place in its own order.
struct Survey {
  uint64_t total = 0;
  std::vector<bool> overlapping;  // by index in the directory
  // A header of the 64-bit form where the directory before it reads, or more headers than
  // counted.
  bool zip64 = false;
};

Survey survey(std::span<const uint8_t> b, uint64_t off, uint32_t count) {
  struct Span {
    uint64_t begin, end;
    uint32_t index;
  };
  Survey s;
  s.overlapping.assign(count, false);
  std::vector<Span> spans;
  const uint64_t len = b.size();
  uint32_t walked = 0;
  for (uint32_t i = 0; i < count; ++i, ++walked) {
    if (off + kCentralSize > len || u32(b, off) != kCentralSig) break;
    const Header h = header_at(b, off);
    if (h.wide) s.zip64 = true;
    if (h.wide || off + kCentralSize + h.name_len > len) break;
    const uint64_t name_at = off + kCentralSize;
    off = h.next;
    if (is_folder(b.subspan(name_at, h.name_len))) continue;
    s.total += h.size;
    if (h.local + kLocalSize > len || u32(b, h.local) != kLocalSig) continue;
    const uint64_t start = h.local + kLocalSize + u16(b, h.local + 26) + u16(b, h.local + 28);
    spans.push_back({h.local, start + h.packed, i});
  }
  if (walked == count && header_follows(b, off)) s.zip64 = true;
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.begin < y.begin; });
  uint64_t reach = 0;  // the furthest end of the spans before the current one
  for (size_t k = 0; k < spans.size(); ++k) {
    const bool before = k > 0 && reach > spans[k].begin;
    const bool after = k + 1 < spans.size() && spans[k + 1].begin < spans[k].end;
    if (before || after) s.overlapping[spans[k].index] = true;
    reach = std::max(reach, spans[k].end);
  }
  return s;
}

// Inflates a raw DEFLATE stream that must decode to exactly `size` bytes. The buffer grows as
// the data comes and never past size + 1: one byte more proves the entry lies about its size.
std::optional<std::string> inflate_raw(std::span<const uint8_t> in, uint64_t size, const std::string& name,
                                       std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fmt::format("cannot inflate {}: {}", name, "out of memory");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  const uint64_t cap = size + 1;
  out.resize(size_t(std::min<uint64_t>(cap, kFirstReserve)));
  z.next_in = const_cast<Bytef*>(in.data());
  uint64_t fed = 0;
  uint64_t produced = 0;
  for (;;) {
    if (z.avail_in == 0) {
      const uint64_t chunk = std::min<uint64_t>(in.size() - fed, 1u << 30);
      z.next_in = const_cast<Bytef*>(in.data() + fed);
      z.avail_in = uInt(chunk);
      fed += chunk;
    }
    if (produced == out.size()) {
      if (out.size() >= cap) return fmt::format("{}: size does not match the archive", name);
      out.resize(size_t(std::min<uint64_t>(cap, uint64_t(out.size()) * 2)));
    }
    const uint64_t room = std::min<uint64_t>(out.size() - produced, 1u << 30);
    z.next_out = out.data() + produced;
    z.avail_out = uInt(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size())
      return fmt::format("cannot inflate {}: {}", name, "unexpected end of data");
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      return fmt::format("cannot inflate {}: {}", name, z.msg ? z.msg : zError(rc));
  }
  out.resize(size_t(produced));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> each(std::span<const uint8_t> b, const Consumer& consume) {
  const auto dir = directory(b);
  if (!dir) return dir.error();
  uint64_t off = dir->offset;
  const uint32_t count = dir->count;

  // The archive's form and size are settled before the first entry reaches the consumer.
  const Survey s = survey(b, off, count);
  if (s.zip64) return std::string(kZip64);
  if (count == 0) return std::nullopt;
  if (s.total > kMaxTotal) return "the archive unpacks to more than 4 GiB";

  const uint64_t len = b.size();
  for (uint32_t i = 0; i < count; ++i) {
    if (off + 4 > len) return "zip is truncated";
    if (u32(b, off) != kCentralSig) return "broken zip central directory";
    if (off + kCentralSize > len) return "zip is truncated";
    const Header h = header_at(b, off);
    if (off + kCentralSize + h.name_len > len) return "zip is truncated";
    const auto raw_name = b.subspan(off + kCentralSize, h.name_len);
    off = h.next;
    if (is_folder(raw_name)) continue;
    std::string name = decode_name(raw_name);

    if (h.local + 4 > len) return "zip is truncated";
    if (u32(b, h.local) != kLocalSig) return fmt::format("broken zip entry {}", name);
    if (h.local + kLocalSize > len) return "zip is truncated";
    const uint64_t start = h.local + kLocalSize + u16(b, h.local + 26) + u16(b, h.local + 28);
    if (start + h.packed > len) return "zip is truncated";

    if (h.flags & 1) return fmt::format("{}: encrypted entries are not supported", name);
    if (h.method != 0 && h.method != 8)
      return fmt::format("{}: zip compression method {} is not supported", name, h.method);
    if (h.size > kMaxEntry) return fmt::format("{}: entry is larger than 1 GiB", name);
    if (s.overlapping[i]) return fmt::format("{}: overlaps another entry in the archive", name);

    const auto packed = b.subspan(start, h.packed);
    std::vector<uint8_t> data;
    try {
      if (h.method == 0) {
        if (h.packed != h.size) return fmt::format("{}: size does not match the archive", name);
        data.assign(packed.begin(), packed.end());
      } else if (auto failed = inflate_raw(packed, h.size, name, data)) {
        return failed;
      }
    } catch (const std::bad_alloc&) {
      return fmt::format("{}: not enough memory to unpack", name);
    }
    if (data.size() != h.size) return fmt::format("{}: size does not match the archive", name);
    if (crc32_z(0, data.data(), data.size()) != h.crc)
      return fmt::format("{}: checksum does not match the archive", name);
    if (auto refused = consume(std::move(name), std::move(data))) return refused;
  }
  return std::nullopt;
}

util::Result<std::vector<std::string>> names(std::span<const uint8_t> b) {
  const auto dir = directory(b);
  if (!dir) return util::err(dir.error());
  uint64_t off = dir->offset;
  const uint32_t count = dir->count;
  std::vector<std::string> list;
  const uint64_t len = b.size();
  for (uint32_t i = 0; i < count; ++i) {
    if (off + 4 > len) return util::err(std::string("zip is truncated"));
    if (u32(b, off) != kCentralSig) return util::err(std::string("broken zip central directory"));
    if (off + kCentralSize > len) return util::err(std::string("zip is truncated"));
    const Header h = header_at(b, off);
    if (h.wide) return util::err(std::string(kZip64));
    if (off + kCentralSize + h.name_len > len) return util::err(std::string("zip is truncated"));
    const auto raw_name = b.subspan(off + kCentralSize, h.name_len);
    off = h.next;
    if (!is_folder(raw_name)) list.push_back(decode_name(raw_name));
  }
  if (header_follows(b, off)) return util::err(std::string(kZip64));
  return list;
}

util::Result<std::vector<Entry>> entries(std::span<const uint8_t> archive) {
  std::vector<Entry> list;
  auto failed = each(archive, [&](std::string name, std::vector<uint8_t> data) -> std::optional<std::string> {
    try {
      // Grow before the name is moved, so that a failed allocation can still name the entry.
      if (list.size() == list.capacity()) list.reserve(list.capacity() * 2 + 1);
    } catch (const std::bad_alloc&) {
      return fmt::format("{}: not enough memory to unpack", name);
    }
    list.push_back(Entry{std::move(name), std::move(data)});
    return std::nullopt;
  });
  if (failed) return util::err(std::move(*failed));
  return list;
}

}  // namespace dsp::tamblo::unzip
