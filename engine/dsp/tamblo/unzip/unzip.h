#pragma once
// The reader of pack archives (ZIP files downloaded whole into memory): walks the archive's
// central directory and hands every file's name and decoded bytes to a consumer, collects them
// into a list, and turns an archive name into a safe relative path. Two storage methods are
// known, stored and DEFLATE; the 64-bit archive form, encrypted entries and other methods are
// refused. Nothing is written to disk and no state is kept between calls.
//
// Archives come from the network, so every entry is checked before and after decoding: its
// local header and data must lie inside the buffer and overlap no other entry, its declared size
// must stay within 1 GiB (and all of them within 4 GiB), inflating stops as soon as the output
// passes the declared size, and the decoded bytes must match the declared size and CRC-32.
// The 64-bit form is refused wherever it shows (its end-record locator, a count, size or offset
// of all ones, more headers than the end record counts) before any entry is decoded, since
// reading its classic fields alone would install part of the archive as if it were all of it.
//
//   auto files = unzip::entries(bytes);          // or the first error text
//   auto rel = unzip::safe_path(files->at(0).name);   // "kit/a.wav", or none when unsafe
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace dsp::tamblo::unzip {

// One file of an archive.
struct Entry {
  // The central-directory name as UTF-8 (invalid sequences become U+FFFD) with every backslash
  // turned into "/"; otherwise unchanged.
  std::string name;
  // The decoded bytes, always of the declared uncompressed size.
  std::vector<uint8_t> data;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// Gets each file's name and bytes; answers none to go on, or an error text that ends the walk.
using Consumer = std::function<std::optional<std::string>(std::string name, std::vector<uint8_t> data)>;

// Walks the archive's file entries in central-directory order (folders, names ending in "/",
// are skipped) and hands each to `consume`. Answers none on success, else the text of the first
// failure: the reader's own or the consumer's, unchanged.
std::optional<std::string> each(std::span<const uint8_t> archive, const Consumer& consume);

// The names of all file entries in central-directory order, from the directory alone (nothing
// is decoded), or the text of the first failure in the directory. A list that reads here can
// still fail in `each`, which checks every entry's data.
util::Result<std::vector<std::string>> names(std::span<const uint8_t> archive);

// All file entries in central-directory order, or only the error text of the first failure.
util::Result<std::vector<Entry>> entries(std::span<const uint8_t> archive);

// The name as a relative path of plain components joined by "/", or none when it is unsafe: a
// leading "/", a ".." component, a leading drive designator ("C:"), or any control character
// (below U+0020, or U+007F) gives none, as does a name without a plain component. "."
// components are skipped and runs of "/" count as one; backslashes are not separators here.
std::optional<std::string> safe_path(std::string_view name);

}  // namespace dsp::tamblo::unzip
