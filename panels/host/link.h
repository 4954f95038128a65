#pragma once
// A clickable text link: the text at 11 points in its colour (the hover colour and an underline
// at 60 % opacity while hovered, with a pointing-hand cursor); the click area is the text's
// rectangle grown by 2 points on every side; widget id ("panel_link", salt). A click opens the
// address through host::open_url (http and https only). Answers the text's rectangle.
#include <optional>
#include <string>
#include <string_view>

#include "panels/ui/color.h"
#include "panels/ui/context.h"

namespace host {

// How the anchor point sits on the text's top edge: at its left end, its middle or its right end.
enum class Align : uint8_t { Left, Centre, Right };

ui::Rect link(const ui::Ui& ui, ui::Vec2 anchor, Align align, std::string_view text, std::string_view address,
              std::string_view salt, ui::Color colour, ui::Color hover);

// The address a link may open: an absolute http or https address with a host and without
// blanks or control characters; none otherwise (the link is then inert).
std::optional<std::string> link_address(std::string_view setting);

// The setting that holds the product's web page address (KESTRUNE_WEB_URL, else the built-in
// address, which never resolves).
std::string web_address_setting();

}  // namespace host
