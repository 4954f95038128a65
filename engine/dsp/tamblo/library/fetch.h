#pragma once
// Downloads for the kit library: the pack index, held in memory, and pack archives, written to a
// file as they arrive.
// Addresses are "https://" anywhere, "http://" only to this machine (127.0.0.0/8, ::1,
// localhost) and "file://" for a folder on disk laid out like a pack server; schemes are
// matched in lower case only. Redirects (at most 10) are followed only within the scheme of the
// request, never to "file://"; a plain-http request, its redirects included, connects only to
// loopback addresses. Certificates and host names are always verified against the system's
// certificate store.
//
//   auto bytes = fetch("https://host/packs/index.json", [](uint64_t done, uint64_t total) {});
//   if (!bytes) show(bytes.error());   // one of the four texts below
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace dsp::tamblo::library {

using Bytes = std::vector<uint8_t>;

// Called on the fetching thread after each received chunk: bytes received so far, and the
// announced total or 0 when no size is known.
using Progress = std::function<void(uint64_t received, uint64_t total)>;

inline constexpr uint64_t kBodyLimit = uint64_t{4} << 30;

// How much a fetch may take in bytes and time.
struct FetchLimits {
  uint64_t max_bytes = kBodyLimit;
  // The reason given when a body passes `max_bytes`.
  std::string too_large = "the download is larger than 4 GiB";
  std::chrono::milliseconds connect_timeout{10'000};
  // For everything after connecting: the response and its whole body.
  std::chrono::milliseconds body_timeout{600'000};
};

// The whole content at `address`, or exactly one of:
//   "cannot read {path}: {reason}"            a "file://" address that does not read;
//   "download failed ({address}): {reason}"   no response, TLS, time-out before the body, status
//                                             400 or above, a refused address or redirect;
//   "download interrupted: {reason}"          the body broke off, timed out or passed the limit;
//   "not a URL: {address}"                    any other scheme.
// A "file://" address must name a regular file: a pipe, a device or a socket is refused at once
// ("not a regular file"), never opened to wait on or read without end. A stop request of the
// module's background work ends a fetch at its next chunk ("the download was stopped").
// A "file://" read calls `progress(size, size)` once. Chunks of at most 65536 bytes; the space
// reserved up front on the server's announced length is capped at a few MiB.
util::Result<Bytes> fetch(std::string_view address, const Progress& progress, const FetchLimits& limits = {});

// The same content written to `fd` (a new file open for writing) chunk by chunk as it arrives,
// so that memory stays one chunk whatever the size; answers the bytes written. A failed write
// ends the fetch with "the download could not be written: {reason}" after the texts' prefix.
util::Result<uint64_t> fetch_to_file(std::string_view address, int fd, const Progress& progress,
                                     const FetchLimits& limits = {});

// A "content-length" value: an unsigned decimal with at most one leading "+" and surrounding
// blanks; anything else (empty, not visible ASCII, a sign "-", too large for 64 bits) is 0.
uint64_t parse_content_length(std::string_view value);

}  // namespace dsp::tamblo::library
