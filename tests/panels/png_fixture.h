#pragma once
// PNG files made in code for the decoder tests: any colour type and bit depth, with an optional
// palette and transparency chunk, from rows of raw sample bytes (filter type 0 is added here).
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace png_fixture {

using Bytes = std::vector<uint8_t>;

inline void be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline void chunk(Bytes& out, const char* type, const Bytes& data) {
  be32(out, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  be32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

struct Spec {
  uint32_t width = 1, height = 1;
  uint8_t depth = 8;
  uint8_t colour = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  Bytes palette;       // PLTE: r, g, b per entry
  Bytes trns;          // tRNS
  std::vector<Bytes> rows;  // raw samples of each row, without the filter byte
};

inline Bytes encode(const Spec& s) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  be32(ihdr, s.width);
  be32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {s.depth, s.colour, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  if (!s.palette.empty()) chunk(out, "PLTE", s.palette);
  if (!s.trns.empty()) chunk(out, "tRNS", s.trns);
  Bytes raw;
  for (const Bytes& r : s.rows) {
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  uLongf n = compressBound(uLong(raw.size()));
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), uLong(raw.size()), 9);
  z.resize(n);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// A w × h RGBA picture filled with one colour.
inline Bytes solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Spec s;
  s.width = w;
  s.height = h;
  for (uint32_t y = 0; y < h; ++y) {
    Bytes row;
    row.reserve(size_t(w) * 4);
    for (uint32_t x = 0; x < w; ++x) {
      row.push_back(r);
      row.push_back(g);
      row.push_back(b);
      row.push_back(a);
    }
    s.rows.push_back(row);
  }
  return encode(s);
}

}  // namespace png_fixture
