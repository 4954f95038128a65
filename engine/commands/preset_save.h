#pragma once
// The parts both synths' "…_preset_save" commands share: reading the arguments into a user
// preset record and storing it.
#include <functional>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/fx_presets/user_preset.h"
#include "engine/util/result.h"

namespace commands {

// The record the arguments describe, without parameters and state: "name" required (trimmed),
// refused with "'<name as sent>' is a factory preset; save yours under another name" when
// `is_factory` says the trimmed name is a factory preset's; "category" lower-cased, "about", and
// the string elements of "tags" in order; `type` as given.
util::Result<fx_presets::UserPreset> user_preset_of(const Json& args, std::string_view type,
                                                    const std::function<bool(std::string_view)>& is_factory);

// Stores the preset and answers {"file": the written path (bytes that are not UTF-8 replaced),
// "saved": its name}, or the store's error text.
util::Result<Json> save_user_preset(const fx_presets::UserPreset& preset);

}  // namespace commands
