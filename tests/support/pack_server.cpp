/*
 * Answers HTTP requests from memory on a loopback socket, one connection at a time, on a thread
 * the constructor starts. run() accepts a connection, and answer() reads the request head, records
 * its first line, looks up the reply and sends it. The test's thread and the server's share the
 * replies and recorded lines under one mutex, which is not held while sending.
 */
#include "tests/support/pack_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// send() may take only part of the data, so this loops until all of it is gone. MSG_NOSIGNAL turns
// a client that hung up into a false return instead of a SIGPIPE that would end the test process.
bool send_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool send_all(int fd, const std::string& s) { return send_all(fd, s.data(), s.size()); }

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

PackServer::PackServer(size_t max_requests, std::chrono::milliseconds max_time)
    : max_requests_(max_requests), deadline_(std::chrono::steady_clock::now() + max_time) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("pack server: no socket");
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname() below reads it back into `a`.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listener_);
    throw std::runtime_error("pack server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  // Started last, since run() uses the listener and the deadline. The socket already listens, so a
  // client may connect before the thread first polls.
  thread_ = std::thread([this] { run(); });
}

PackServer::~PackServer() {
  // The loops of run() and answer() check this flag, so the join waits at most for the step in
  // progress: a 20 ms poll, a pause, or a socket call with its 2 s timeout.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PackServer::serve(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier reply for the path; an answer already under way keeps the old one alive
  // through its own pointer.
  replies_[path] = std::make_shared<const Reply>(std::move(reply));
}

std::string PackServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

size_t PackServer::requests() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::vector<std::string> PackServer::request_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void PackServer::run() {
  while (!stop_ && std::chrono::steady_clock::now() < deadline_ && requests() < max_requests_) {
    pollfd p{listener_, POLLIN, 0};
    // The short timeout brings the loop back to its stop, deadline and count checks when no client
    // comes.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A silent or stalled client would otherwise block this only thread, and with it the
    // destructor's join.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    answer(fd);
    ::close(fd);
  }
  // Later connections are refused rather than left waiting in the queue.
  ::close(listener_);
  listener_ = -1;
}

void PackServer::answer(int fd) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A client that leaves or times out before its head is complete is not counted as a request.
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  std::shared_ptr<const Reply> reply;
  {
    std::lock_guard lock(mutex_);
    // Recorded before anything is sent, so a client that has its reply finds its request already
    // counted.
    lines_.push_back(line);
    const size_t a = line.find(' ');
    const size_t b = line.find(' ', a + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from index 4 give "/a".
    const std::string target = a == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
    auto it = replies_.find(target);
    if (it != replies_.end())
      reply = it->second;
    else
      reply = std::make_shared<const Reply>(Reply::with_status(404, "not found"));
  }
  const Reply& r = *reply;
  std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\nconnection: close\r\n";
  if (!r.location.empty()) h += "location: " + r.location + "\r\n";
  if (r.chunked)
    h += "transfer-encoding: chunked\r\n";
  else if (!r.endless)
    h += "content-length: " + std::to_string(r.body.size()) + "\r\n";
  h += "\r\n";
  if (!send_all(fd, h)) return;
  if (r.endless) {
    // A body without a length ends only when the connection closes: this one never does.
    while (!stop_ && std::chrono::steady_clock::now() < deadline_ && !r.body.empty() && send_all(fd, r.body)) {
    }
    return;
  }
  // With the default `cut_at` this is the whole body. The length header above still gives the full
  // size, so a cut reply ends early for the client.
  const size_t end = std::min(r.cut_at, r.body.size());
  const size_t step = r.pause.count() > 0 ? r.step : size_t{1} << 20;
  for (size_t at = 0; at < end && !stop_; at += step) {
    if (r.pause.count() > 0) std::this_thread::sleep_for(r.pause);
    // The last piece may be shorter: 10000 bytes in steps of 4096 go out as 4096, 4096 and 1808.
    const size_t n = std::min(step, end - at);
    if (r.chunked) {
      char size_line[32];
      // Chunk sizes are hexadecimal: 4096 bytes are announced as "1000".
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
      if (!send_all(fd, size_line) || !send_all(fd, r.body.data() + at, n) || !send_all(fd, "\r\n", 2)) return;
    } else if (!send_all(fd, r.body.data() + at, n)) {
      return;
    }
  }
  // The zero-size chunk marks a complete body, so a cut one goes without it.
  if (r.chunked && end == r.body.size()) send_all(fd, "0\r\n\r\n", 5);
}
