#pragma once
// Opening a web address in the user's browser without waiting. Addresses come from settings and
// panel documents, so only "https:" and "http:" addresses are opened, and the opener is started
// with the address as its one argument (posix_spawn of xdg-open), never through a shell.
#include <functional>
#include <string>
#include <string_view>

namespace host {

// True when the address may be opened: it starts with "https://" or "http://" (letter case
// ignored) and holds no control characters.
bool openable_url(std::string_view address);

// Opens an openable address; false when it was refused or the opener could not start.
bool open_url(std::string_view address);

// Tests replace the opener with a recorder; an empty function restores xdg-open.
void set_url_opener(std::function<bool(const std::string&)> opener);

}  // namespace host
