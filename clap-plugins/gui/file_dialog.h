#pragma once
// The open-file dialog: `zenity --file-selection` started with a fixed argument list through
// posix_spawn (never a shell) and read without blocking, so the frame loop goes on while the
// dialog is open.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace gui::editor {

class FileDialog {
 public:
  struct Outcome {
    std::optional<std::string> path;  // none: closed without a choice
  };

  // Starts the dialog; none with the reason when the program could not be started.
  static std::unique_ptr<FileDialog> start(const std::string& program, std::string_view title,
                                           std::string_view filter_name,
                                           std::span<const std::string> extensions, std::string& error);
  ~FileDialog();

  // Reads what the dialog wrote so far; the outcome once it has exited.
  std::optional<Outcome> poll();
  bool running() const { return pid_ > 0; }

 private:
  FileDialog() = default;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};

}  // namespace gui::editor
