#include "engine/dsp/tamblo/library/fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "engine/util/background.h"
#include "engine/util/file_io.h"

namespace dsp::tamblo::library {

namespace {

// Space reserved before any data arrives, whatever the server announces.
constexpr uint64_t kReserveCap = uint64_t{4} << 20;
constexpr long kChunk = 65536;
constexpr long kMaxRedirects = 10;

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (l(a[i]) != l(b[i])) return false;
  }
  return true;
}

// Where a fetch puts what arrives: a buffer in memory, or a file written as the data comes.
// `put` is called inside libcurl's C frames, so it throws nothing and allocates nothing but the
// buffer's growth.
struct Sink {
  Bytes* bytes = nullptr;
  int fd = -1;
  uint64_t size = 0;
  int write_error = 0;  // errno of a failed file write

  // False when the data cannot be kept: `write_error` set, or the buffer could not grow.
  bool put(const uint8_t* data, size_t n) noexcept {
    if (bytes) {
      try {
        bytes->insert(bytes->end(), data, data + n);
      } catch (...) {
        return false;
      }
    } else {
      size_t done = 0;
      while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          write_error = w < 0 ? errno : EIO;
          return false;
        }
        done += size_t(w);
      }
    }
    size += n;
    return true;
  }

  std::string failure() const {
    if (write_error != 0) return fmt::format("the download could not be written: {}", std::strerror(write_error));
    return "not enough memory for the download";
  }
};

// The reason a transfer ends when the module's background work is asked to stop.
constexpr const char* kStopped = "the download was stopped";

util::Result<uint64_t> read_local(const std::string& path, Sink& sink, const Progress& progress,
                                  const FetchLimits& limits) {
  auto fail = [&](std::string_view why) { return util::err(fmt::format("cannot read {}: {}", path, why)); };
  // Only a regular file is read: a pipe would wait for a writer for ever and a device like
  // /dev/zero never ends.
  std::string reason;
  const int fd = util::open_for_reading(path, reason);
  if (fd < 0) return fail(reason);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > limits.max_bytes) return fail(limits.too_large);
  if (sink.bytes) {
    try {
      sink.bytes->reserve(static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
    } catch (const std::exception&) {
      // Not reserving is no failure: the buffer grows as it is read.
    }
  }
  uint8_t buf[kChunk];
  for (;;) {
    if (util::background::stopping()) return fail(kStopped);
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read is still held to the limit.
    if (sink.size + static_cast<uint64_t>(n) > limits.max_bytes) return fail(limits.too_large);
    if (!sink.put(buf, size_t(n))) return fail(sink.failure());
  }
  if (progress) progress(sink.size, sink.size);
  return sink.size;
}

bool loopback_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (iequals(host, "localhost")) return true;
  const std::string h(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// The host of an "http://" address, or none when it does not parse.
std::optional<std::string> host_of(const std::string& address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return std::nullopt;
  std::string out(host);
  curl_free(host);
  return out;
}

// Plain-http connections, redirects included, go to loopback addresses only: the test server
// on this machine. The check is on the address actually connected to, so neither a redirect
// nor a name that resolves elsewhere gets past it.
curl_socket_t open_loopback_socket(void*, curlsocktype purpose, curl_sockaddr* a) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  bool ok = false;
  if (a->family == AF_INET && a->addrlen >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a->addr);
    ok = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  } else if (a->family == AF_INET6 && a->addrlen >= sizeof(sockaddr_in6)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a->addr);
    ok = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  if (!ok) return CURL_SOCKET_BAD;
  return ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  const Progress* progress = nullptr;
  const FetchLimits* limits = nullptr;
  Sink* sink = nullptr;
  uint64_t total = 0;          // the announced length of the response being read
  bool body_started = false;   // the headers of the final, successful response are in
  // Our own reason for stopping a transfer: static text or the limits' own, so that setting it
  // inside a callback never allocates.
  std::string_view reason;
};

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    t.total = 0;  // a new response (after a redirect): its own headers count
    t.body_started = false;
  } else if (strip(line).empty()) {
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200 && code < 300) {
      t.body_started = true;
      if (t.sink->bytes) {
        try {
          t.sink->bytes->reserve(static_cast<size_t>(std::min({t.total, t.limits->max_bytes, kReserveCap})));
        } catch (const std::exception&) {
          // Not reserving is no failure: the body grows as it arrives.
        }
      }
    }
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    if (iequals(strip(line.substr(0, colon)), "content-length"))
      t.total = parse_content_length(line.substr(colon + 1));
  }
  return size * count;
}

// Called from inside libcurl's C frames: nothing may be thrown through it, so a failure to
// grow the body (or one in the progress callback) stops the transfer with a reason instead.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (util::background::stopping()) {
    t.reason = kStopped;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t.sink->size + n > t.limits->max_bytes) {
    t.reason = t.limits->too_large;
    return CURL_WRITEFUNC_ERROR;
  }
  if (!t.sink->put(reinterpret_cast<const uint8_t*>(data), n)) {
    t.reason = t.sink->write_error != 0 ? "the download could not be written" : "not enough memory for the download";
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    if (*t.progress) (*t.progress)(t.sink->size, t.total);
  } catch (const std::bad_alloc&) {
    t.reason = "not enough memory for the download";
    return CURL_WRITEFUNC_ERROR;
  } catch (...) {
    t.reason = "the download could not be kept";
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// Called by the client between reads, also while nothing arrives: a stop request ends a
// transfer that waits on a silent server.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  if (!util::background::stopping()) return 0;
  static_cast<Transfer*>(user)->reason = kStopped;
  return 1;
}

util::Result<uint64_t> read_http(const std::string& address, bool plain, Sink& sink, const Progress& progress,
                                 const FetchLimits& limits) {
  const auto failed = [&](std::string_view why) {
    return util::err(fmt::format("download failed ({}): {}", address, why));
  };
  if (plain) {
    const auto host = host_of(address);
    if (!host) return failed("the address does not parse");
    if (!loopback_host(*host)) return failed("plain http is used only on this machine; the address must be https://");
  }
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return failed("the HTTP client does not start");
  CURL* c = curl.get();
  Transfer t;
  t.curl = c;
  t.progress = &progress;
  t.limits = &limits;
  t.sink = &sink;
  char error[CURL_ERROR_SIZE] = {};
  const char* scheme = plain ? "http" : "https";
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, scheme);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kChunk);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(limits.connect_timeout.count() + limits.body_timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Kestrune");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (plain) {
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_loopback_socket);
  }
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return sink.size;
  const std::string why = sink.write_error != 0 ? sink.failure()
                          : !t.reason.empty()   ? std::string(t.reason)
                                                : (error[0] ? std::string(error) : curl_easy_strerror(rc));
  if (t.body_started || !t.reason.empty()) return util::err(fmt::format("download interrupted: {}", why));
  return failed(why);
}

}  // namespace

uint64_t parse_content_length(std::string_view value) {
  std::string_view s = strip(value);
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return 0;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return 0;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

namespace {

util::Result<uint64_t> fetch_into(std::string_view address, Sink& sink, const Progress& progress,
                                  const FetchLimits& limits) {
  const std::string a(address);
  if (address.starts_with("file://")) return read_local(a.substr(7), sink, progress, limits);
  if (address.starts_with("https://")) return read_http(a, false, sink, progress, limits);
  if (address.starts_with("http://")) return read_http(a, true, sink, progress, limits);
  return util::err(fmt::format("not a URL: {}", address));
}

}  // namespace

util::Result<Bytes> fetch(std::string_view address, const Progress& progress, const FetchLimits& limits) {
  Bytes out;
  Sink sink;
  sink.bytes = &out;
  auto got = fetch_into(address, sink, progress, limits);
  if (!got) return util::err(got.error());
  return out;
}

util::Result<uint64_t> fetch_to_file(std::string_view address, int fd, const Progress& progress,
                                     const FetchLimits& limits) {
  Sink sink;
  sink.fd = fd;
  return fetch_into(address, sink, progress, limits);
}

}  // namespace dsp::tamblo::library
