#include "engine/dsp/sampled/sfz/wav_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/file_io.h"

namespace dsp::sampled::sfz {

namespace {

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

WavInfo wav_info(const std::filesystem::path& path) {
  WavInfo info;
  // A pipe or a device named as a sample is never opened to wait on.
  std::string reason;
  const int fd = util::open_for_reading(path, reason);
  if (fd < 0) return info;
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    return info;
  }
  std::FILE* f = file.get();
  unsigned char head[12];
  if (std::fread(head, 1, 12, f) != 12) return info;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return info;
  for (int chunk = 0; chunk < 64; ++chunk) {
    unsigned char ch[8];
    if (std::fread(ch, 1, 8, f) != 8) break;
    uint32_t size = le32(ch + 4);
    if (std::memcmp(ch, "smpl", 4) == 0 && size >= 36) {
      // A size that runs past the file's end reads short: the walk ends with nothing found.
      size_t want = size < 4096 ? size : 4096;
      unsigned char body[4096];
      if (std::fread(body, 1, want, f) != want) break;
      uint32_t unity = le32(body + 12);
      if (unity <= 127) info.root_note = int(unity);
      if (want >= 60 && le32(body + 28) != 0) {
        uint32_t start = le32(body + 44), end = le32(body + 48);
        // The end is inclusive in the file; one past it is counted in 64 bits, so an end of
        // 0xFFFFFFFF does not wrap to 0.
        if (end > start) info.loop_points = std::pair<uint64_t, uint64_t>(start, uint64_t(end) + 1);
      }
      break;
    }
    off_t skip = off_t(size) + off_t(size & 1u);
    if (fseeko(f, skip, SEEK_CUR) != 0) break;
  }
  return info;
}

}  // namespace dsp::sampled::sfz
