/*
 * Runs a file chooser as a child process and collects the path it prints without holding up the
 * caller. start spawns the child with its standard output on a pipe, and the caller repeats poll
 * until it gives an outcome. Destroying the object earlier ends the child.
 */
#include "clap-plugins/gui/file_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace gui::editor {

std::unique_ptr<FileDialog> FileDialog::start(const std::string& program, std::string_view title,
                                              std::string_view filter_name,
                                              std::span<const std::string> extensions, std::string& error) {
  std::string filter(filter_name);
  for (char& c : filter)
    if (c == '|') c = ' ';  // '|' separates the name from the patterns in zenity's filter
  // The name "Wave|Audio" with wav and flac gives "Wave Audio | *.wav *.flac".
  filter += " |";
  for (const auto& e : extensions) filter += " *." + e;
  std::vector<std::string> args = {program, "--file-selection", "--title=" + std::string(title)};
  if (!extensions.empty()) args.push_back("--file-filter=" + filter);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's write end closed, the child's exit can bring end of file.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    error = std::strerror(rc);
    return nullptr;
  }
  fcntl(pipefd[0], F_SETFL, fcntl(pipefd[0], F_GETFL) | O_NONBLOCK);
  auto d = std::unique_ptr<FileDialog>(new FileDialog());
  d->pid_ = pid;
  d->fd_ = pipefd[0];
  return d;
}

FileDialog::~FileDialog() {
  if (fd_ >= 0) close(fd_);
  if (pid_ > 0) {
    // The wait after the signal reaps the child, so no zombie stays behind; it blocks until the
    // child is gone.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<FileDialog::Outcome> FileDialog::poll() {
  if (pid_ <= 0) return std::nullopt;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      // Past 1 MiB the output is still read but dropped, so the child does not stall on a full
      // pipe.
      if (out_.size() < (1u << 20)) out_.append(buf, size_t(n));
      continue;
    }
    break;
  }
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return std::nullopt;
  // The child is reaped, so the destructor must not signal a number the system may reuse.
  pid_ = -1;
  for (;;) {  // what was written just before the exit
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    if (out_.size() < (1u << 20)) out_.append(buf, size_t(n));
  }
  Outcome o;
  // A nonzero exit, a signal or a failed wait gives an outcome without a path.
  if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::string path = out_.substr(0, out_.find('\n'));
    if (!path.empty()) o.path = std::move(path);
  }
  return o;
}

}  // namespace gui::editor
