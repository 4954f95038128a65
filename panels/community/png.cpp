#include "panels/community/png.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// stb_image is compiled here, PNG and JPEG only and with file-local symbols, rather than taken
// from the shared libstb: its allocation hooks are the only way to hold the decoder to a memory
// limit (a small compressed stream can otherwise inflate to gigabytes before any size check).
namespace {

thread_local size_t g_budget = 0;  // bytes the decode running on this thread may still allocate
thread_local bool g_over = false;   // an allocation was refused for the budget

// Every block carries its size in front, so that frees and reallocations give it back.
constexpr size_t kHead = 16;

void* budget_malloc(size_t n) {
  if (n > g_budget || n > SIZE_MAX - kHead) {
    g_over = true;
    return nullptr;
  }
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHead));
  if (!p) return nullptr;
  g_budget -= n;
  std::memcpy(p, &n, sizeof n);
  return p + kHead;
}

void budget_free(void* q) {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHead;
  size_t n;
  std::memcpy(&n, p, sizeof n);
  g_budget += n;
  std::free(p);
}

void* budget_realloc(void* q, size_t n) {
  if (!q) return budget_malloc(n);
  auto* p = static_cast<unsigned char*>(q) - kHead;
  size_t old;
  std::memcpy(&old, p, sizeof old);
  if (n > old && n - old > g_budget) {
    g_over = true;
    return nullptr;
  }
  auto* np = static_cast<unsigned char*>(std::realloc(p, n + kHead));
  if (!np) return nullptr;
  g_budget = g_budget + old - n;
  std::memcpy(np, &n, sizeof n);
  return np + kHead;
}

}  // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MALLOC(n) budget_malloc(n)
#define STBI_REALLOC(p, n) budget_realloc(p, n)
#define STBI_FREE(p) budget_free(p)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace community {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Width and height from the header chunk, which a PNG carries first, right after the signature.
bool header_size(std::span<const uint8_t> b, uint32_t& w, uint32_t& h) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 + 8 + 13 || std::memcmp(b.data(), sig, 8) != 0) return false;
  if (be32(b.data() + 8) != 13 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
  w = be32(b.data() + 16);
  h = be32(b.data() + 20);
  return true;
}

// The decoder copies each IDAT chunk into its growing data buffer, which does not exist before the
// first non-empty one: an empty first IDAT would make it copy zero bytes to a null pointer. Empty
// IDAT chunks carry nothing, so a file holding any is decoded without them. Answers the bytes to
// decode: `bytes` itself, or `copy` filled with the file minus its empty IDAT chunks.
std::span<const uint8_t> without_empty_idat(std::span<const uint8_t> bytes, std::vector<uint8_t>& copy) {
  auto empty_idat = [&](size_t at) {
    return be32(bytes.data() + at) == 0 && std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
  };
  bool any = false;
  size_t pos = 8;
  for (; pos + 12 <= bytes.size(); pos += 12 + size_t(be32(bytes.data() + pos))) {
    if (be32(bytes.data() + pos) > bytes.size() - pos - 12) break;  // truncated: the decoder says so
    any |= empty_idat(pos);
  }
  if (!any) return bytes;
  copy.reserve(bytes.size());
  copy.assign(bytes.begin(), bytes.begin() + 8);
  for (pos = 8; pos + 12 <= bytes.size();) {
    const uint32_t len = be32(bytes.data() + pos);
    if (len > bytes.size() - pos - 12) break;
    if (!empty_idat(pos)) copy.insert(copy.end(), bytes.begin() + long(pos), bytes.begin() + long(pos + 12 + len));
    pos += 12 + size_t(len);
  }
  copy.insert(copy.end(), bytes.begin() + long(pos), bytes.end());
  return copy;
}

std::string reason(size_t memory) {
  if (g_over) return fmt::format("image needs more than the decoder's {} MiB", memory >> 20);
  const char* r = stbi_failure_reason();
  return r ? r : "not a PNG image";
}

bool is_png(std::span<const uint8_t> b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

// The shared decoding: PNG, and JPEG when `jpeg` is set, the format told by the content.
util::Result<ui::Image> decode(std::span<const uint8_t> file, const Limits& limits, bool jpeg) {
  g_budget = limits.memory;
  g_over = false;
  // The decoder takes an int length; larger inputs are far beyond any asset cap anyway.
  if (file.size() > size_t(INT32_MAX)) return util::err("image file too large");
  // Only PNG asked for: a JPEG is refused as the PNG-only decoder would refuse it.
  if (!jpeg && !is_png(file)) return util::err("unknown image type");
  std::vector<uint8_t> copy;
  const std::span<const uint8_t> bytes = is_png(file) ? without_empty_idat(file, copy) : file;
  const int len = int(bytes.size());

  uint32_t w = 0, h = 0;
  if (!header_size(bytes, w, h)) {
    int x, y, n;
    if (!stbi_info_from_memory(bytes.data(), len, &x, &y, &n)) return util::err(reason(limits.memory));
    w = uint32_t(x);
    h = uint32_t(y);
  }
  if (w < 1 || w > uint32_t(limits.width) || h < 1 || h > uint32_t(limits.height) ||
      (limits.pixels_memory && uint64_t(w) * h * 4 > limits.pixels_memory))
    return util::err(fmt::format("image is {}x{}", w, h));

  // Four channels asked for: grey becomes (g, g, g, 255), grey with alpha (g, g, g, a), RGB
  // (r, g, b, 255); palettes are expanded, a transparency chunk becomes alpha, and 16-bit channels
  // keep their high byte.
  int x = 0, y = 0, n = 0;
  stbi_uc* px = stbi_load_from_memory(bytes.data(), len, &x, &y, &n, 4);
  if (!px) return util::err(reason(limits.memory));
  ui::Image img;
  img.width = x;
  img.height = y;
  const size_t size = size_t(x) * size_t(y) * 4;
  img.rgba.assign(px, px + size);
  stbi_image_free(px);
  return img;
}

}  // namespace

util::Result<ui::Image> decode_png(std::span<const uint8_t> file) {
  return decode(file, {kMaxPngWidth, kMaxPngHeight, kPngMemoryLimit, 0}, false);
}

util::Result<ui::Image> decode_picture(std::span<const uint8_t> file, const Limits& limits) {
  return decode(file, limits, true);
}

const PictureSlot& context_picture(const ui::Ui& ui, std::string_view slot_name, const std::string& texture_name,
                                   std::span<const uint8_t> png) {
  return widgets::picture_slot(ui, slot_name, texture_name, [&] { return decode_png(png); });
}

}  // namespace community
