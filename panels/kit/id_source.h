#pragma once
// Id sources of the controls: a text, a number, or a tuple of texts and numbers, combined with
// the enclosing UI's id.
#include <tuple>
#include <type_traits>

#include "panels/ui/context.h"

namespace kit {

template <class T>
struct is_tuple : std::false_type {};
template <class... T>
struct is_tuple<std::tuple<T...>> : std::true_type {};

template <class Src>
ui::Id id_of(const ui::Ui& ui, const Src& src) {
  if constexpr (is_tuple<Src>::value)
    return std::apply([&](const auto&... parts) { return ui.make_id(parts...); }, src);
  else
    return ui.make_id(src);
}

}  // namespace kit
