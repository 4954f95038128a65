/*
 * Checks an address, then hands it to a replaceable opener or, when none is set, to xdg-open as a
 * child process. open_url tests openable_url first, so a replacement sees only accepted addresses.
 * g_mutex guards g_opener, which set_url_opener may change from another thread.
 */
#include "panels/host/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

#include "engine/util/text.h"

extern char** environ;

namespace host {

namespace {
std::mutex g_mutex;
std::function<bool(const std::string&)> g_opener;

bool spawn_opener(const std::string& url) {
  std::string prog = "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the opener in the background so the frame never waits and no zombie stays.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}
}  // namespace

bool openable_url(std::string_view a) {
  auto starts = [&](std::string_view p) {
    return a.size() > p.size() && util::eq_ignore_ascii_case(a.substr(0, p.size()), p);
  };
  if (!starts("https://") && !starts("http://")) return false;
  for (unsigned char c : a)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool open_url(std::string_view address) {
  if (!openable_url(address)) return false;
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard lock(g_mutex);
    // Copied under the lock and called after it, so an opener may itself call set_url_opener
    // without deadlock.
    opener = g_opener;
  }
  const std::string url(address);
  return opener ? opener(url) : spawn_opener(url);
}

void set_url_opener(std::function<bool(const std::string&)> opener) {
  std::lock_guard lock(g_mutex);
  g_opener = std::move(opener);
}

}  // namespace host
