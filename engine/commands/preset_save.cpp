// Saving a synth's sound as a user preset.
#include "engine/commands/preset_save.h"

#include <fmt/format.h>

#include "engine/commands/args.h"
#include "engine/fx_presets/store.h"
#include "engine/util/utf8.h"

namespace commands {

util::Result<fx_presets::UserPreset> user_preset_of(const Json& args, std::string_view type,
                                                    const std::function<bool(std::string_view)>& is_factory) {
  auto name = s(args, "name");
  if (!name) return util::err(name.error());
  // A view into `name`, which has to outlive it; the record below takes its own copy. The factory
  // check uses this trimmed text, so spaces around a factory name do not get past it.
  const std::string_view trimmed = utf8::trim(*name);
  if (is_factory(trimmed))
    return util::err(fmt::format("'{}' is a factory preset; save yours under another name", *name));
  fx_presets::UserPreset p;
  p.name = std::string(trimmed);
  p.type = std::string(type);
  if (const auto category = os(args, "category")) p.category = utf8::lower(*category);
  if (const auto about = os(args, "about")) p.about = *about;
  // A missing "tags" or one that is not an array leaves the list empty, and elements that are not
  // strings are skipped without an error.
  if (const auto it = args.find("tags"); it != args.end() && it->is_array())
    for (const Json& t : *it)
      if (t.is_string()) p.tags.push_back(t.get<std::string>());
  return p;
}

util::Result<Json> save_user_preset(const fx_presets::UserPreset& preset) {
  auto path = fx_presets::save(preset);
  if (!path) return util::err(path.error());
  Json answer = Json::object();
  // A path may hold bytes that are not UTF-8, which the JSON text could not carry. `saved` is the
  // trimmed name from the record, not the path's stem.
  answer["file"] = utf8::lossy_utf8(path->string());
  answer["saved"] = preset.name;
  return answer;
}

}  // namespace commands
