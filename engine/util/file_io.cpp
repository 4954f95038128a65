/*
 * Reads whole files into memory and replaces files by way of a temporary sibling, working on plain
 * POSIX descriptors. Both readers get theirs from open_for_reading, which turns away pipes,
 * devices and sockets, then read until the system answers 0 bytes. write_file_atomic takes an open
 * descriptor and its name from create_temp_sibling, then writes, flushes, closes and renames in
 * that order. No object owns a descriptor here, so a function that holds one must close it or hand
 * it on at every return.
 */
#include "engine/util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "engine/util/utf8.h"

namespace util {

std::optional<std::string> special_file_error(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::nullopt;
  return fmt::format("{} is not a regular file", utf8::lossy_utf8(path.string()));
}

int open_for_reading(const std::filesystem::path& path, std::string& reason) {
  // Without O_NONBLOCK, opening a pipe waits for a writer; the flag changes nothing for files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  // The kind is checked on the open descriptor and not on the path, so a rename in between cannot
  // bring in another kind of file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Taken before close, which may overwrite errno.
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    reason = "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::string reason;
  const int fd = open_for_reading(path, reason);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the call before any byte arrived; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<TempSibling> create_temp_sibling(const std::filesystem::path& path, std::string& reason) {
  // One count for all threads. Relaxed order is enough, since only the increment itself has to be
  // atomic.
  static std::atomic<uint64_t> count{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id and the count keep live writers apart; the random part keeps them apart from
    // a leftover of an earlier process that had the same id.
    std::filesystem::path tmp = path;
    tmp += fmt::format(".{}-{}-{:08x}.tmp", ::getpid(), count.fetch_add(1, std::memory_order_relaxed),
                       uint32_t(rng()));
    // O_EXCL makes the open fail when the name exists, so a file that is already there is never
    // opened or cut short.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return TempSibling{fd, std::move(tmp)};
    // Only a taken name is worth another try; a missing folder or a denied permission would fail
    // with the next name too.
    if (errno != EEXIST) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
  }
  reason = std::strerror(EEXIST);
  return std::nullopt;
}

Result<std::string> read_text_file(const std::filesystem::path& path, uint64_t max_bytes) {
  // The shift rounds down to whole MiB: 1572864 bytes (1.5 MiB) reads as 1.
  const std::string too_large = fmt::format("the file is larger than {} MiB", max_bytes >> 20);
  std::string reason;
  const int fd = open_for_reading(path, reason);
  if (fd < 0) return err(reason);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return err(why);
  }
  // open_for_reading lets folders through; stopping here gives the system's own text before the
  // size is looked at.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return err(std::strerror(EISDIR));
  }
  // A file of exactly max_bytes is accepted. The check comes before the reserve below, which
  // therefore asks for no more than the limit.
  if (uint64_t(st.st_size) > max_bytes) {
    ::close(fd);
    return err(too_large);
  }
  std::string bytes;
  bytes.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return err(why);
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + size_t(n) > max_bytes) {
      ::close(fd);
      return err(too_large);
    }
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  // Checked on the whole text, because a character may lie across two reads.
  if (!utf8::valid_utf8(bytes)) return err("the file is not valid UTF-8");
  return bytes;
}

std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  auto reason = [] { return std::string(std::strerror(errno)); };
  std::string why;
  auto tmp = create_temp_sibling(path, why);
  if (!tmp) return why;
  const int fd = tmp->fd;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // One call may take only part of the bytes: 4 written of 10 moves p on by 4 and leaves 6 for
    // the next round.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 sets no errno, so it gets a text of its own.
      std::string r = n < 0 ? reason() : std::string("short write");
      ::close(fd);
      ::unlink(tmp->path.c_str());
      return r;
    }
    p += n;
    left -= size_t(n);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete data.
  if (::fsync(fd) != 0) {
    std::string r = reason();
    ::close(fd);
    ::unlink(tmp->path.c_str());
    return r;
  }
  // close can still report a late write error, so the rename waits for its answer.
  if (::close(fd) != 0) {
    std::string r = reason();
    ::unlink(tmp->path.c_str());
    return r;
  }
  if (::rename(tmp->path.c_str(), path.c_str()) != 0) {
    std::string r = reason();
    ::unlink(tmp->path.c_str());
    return r;
  }
  return std::nullopt;
}

}  // namespace util
