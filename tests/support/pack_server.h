#pragma once
// A pack server for tests, inside the test process: HTTP/1.1 on 127.0.0.1 at a port the system
// picks, answering from memory. Each path gets a reply: a body with a status, or without
// "content-length" (chunked), a redirect, a body cut short, one sent slowly, or one that never
// ends (until the client hangs up or the server's time is over). Every request
// line is counted and kept. The server stops by itself after `max_requests` requests or
// `max_time`, whichever comes first, so that a test that goes wrong cannot leave it running.
//
//   PackServer server;
//   server.serve("/index.json", PackServer::Reply::ok(R"([{"id":"boom"}])"));
//   server.serve("/old", PackServer::Reply::redirect(302, "/index.json"));
//   fetch(server.base() + "index.json", ...);
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PackServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    bool chunked = false;      // chunked transfer coding, no "content-length"
    std::string location;      // sent as "location" (give a 3xx status with it)
    size_t cut_at = std::string::npos;  // announce the whole body, send this many bytes, close
    std::chrono::milliseconds pause{0};  // wait this long before each `step` bytes of the body
    size_t step = 4096;
    bool endless = false;  // no length; the body is sent again and again until the client leaves

    static Reply ok(std::string body) {
      Reply r;
      r.body = std::move(body);
      return r;
    }
    static Reply with_status(int status, std::string body) {
      Reply r = ok(std::move(body));
      r.status = status;
      return r;
    }
    static Reply redirect(int status, std::string location) {
      Reply r = with_status(status, "");
      r.location = std::move(location);
      return r;
    }
    Reply& without_length() {
      chunked = true;
      return *this;
    }
    Reply& cut(size_t bytes) {
      cut_at = bytes;
      return *this;
    }
    Reply& without_end() {
      endless = true;
      return *this;
    }
    Reply& slow(std::chrono::milliseconds per_step, size_t step_bytes = 4096) {
      pause = per_step;
      step = step_bytes > 0 ? step_bytes : 1;
      return *this;
    }
  };

  explicit PackServer(size_t max_requests = 100, std::chrono::milliseconds max_time = std::chrono::seconds(60));
  ~PackServer();
  PackServer(const PackServer&) = delete;
  PackServer& operator=(const PackServer&) = delete;

  // Answers `path` (the request target, e.g. "/index.json") with `reply`; unknown paths get 404.
  void serve(const std::string& path, Reply reply);

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string base() const;
  size_t requests() const;
  std::vector<std::string> request_lines() const;

 private:
  void run();
  void answer(int fd);

  int listener_ = -1;
  int port_ = 0;
  size_t max_requests_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  // Shared, so that answering a request never copies a large body.
  std::map<std::string, std::shared_ptr<const Reply>> replies_;
  std::vector<std::string> lines_;
  std::thread thread_;
};
