/*
 * Lets a host run panel commands and read the live meters and traces through a table of plain
 * functions. A command goes through the open editor's panel host if there is one, otherwise
 * through a temporary one. The readers load the current tap on each call and answer 0 when there
 * is none.
 */
#include "clap-plugins/gui/module_test.h"

#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "clap-plugins/gui/extension.h"
#include "clap-plugins/gui/instance_link.h"
#include "clap-plugins/plugin/instance.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/util/background.h"

namespace gui {

namespace {

plugin::Instance& inst(const clap_plugin_t* p) { return *plugin::Instance::from(p); }

bool command(const clap_plugin_t* p, const char* name, const char* args_json, void* ctx,
             void (*reply)(void*, const char*, const char*)) {
  if (!p || !name || !args_json || !reply) return false;
  // Parsing has exceptions turned off, so bad JSON comes back as a discarded value and the call
  // ends without a reply.
  const nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
  if (args.is_discarded()) return false;
  plugin::Instance& in = inst(p);
  editor::PlugHost* host = panel_host(p);
  std::unique_ptr<editor::PlugHost> own;
  if (!host) {
    const desc::Record& row = in.row();
    own = std::make_unique<editor::PlugHost>(in.shared(), row.device_id, row.name, link_of(in));
    host = own.get();
  }
  const std::optional<commands::Outcome> o = host->command(name, args);
  // A panel host made for the call closes as an editor does: open gestures end, owed note-offs
  // go out and the edit pump runs.
  if (own) own->close();
  if (!o) {
    reply(ctx, nullptr, nullptr);
  } else if (o->is_error()) {
    reply(ctx, nullptr, o->error.c_str());
  } else {
    // The text is a local, so the pointer passed to reply is valid only during that call.
    const std::string text = o->value.dump();
    reply(ctx, text.c_str(), nullptr);
  }
  return true;
}

// Panel requests, and the module's background work they may have started (a pack install, a kit
// load), are still running.
bool busy(const clap_plugin_t* p) {
  const editor::PlugHost* host = p ? panel_host(p) : nullptr;
  return (host && host->busy()) || util::background::running() > 0;
}

uint32_t meter_words(const clap_plugin_t* p, float* out, uint32_t capacity) {
  if (!p || !out) return 0;
  // Holding the shared pointer keeps this tap alive while it is read, even if a new build replaces
  // it.
  const std::shared_ptr<dsp::tap::FxTap> tap = inst(p).shared()->load_tap();
  if (!tap) return 0;
  const uint32_t n = std::min<uint32_t>(capacity, dsp::tap::FxTap::kMeterWords);
  for (uint32_t i = 0; i < n; ++i) out[i] = tap->load(int(i));
  return n;
}

uint32_t trace_count(const clap_plugin_t* p) {
  if (!p) return 0;
  const std::shared_ptr<dsp::tap::FxTap> tap = inst(p).shared()->load_tap();
  return tap ? uint32_t(tap->rings.size()) : 0;
}

uint32_t trace_read(const clap_plugin_t* p, uint32_t k, uint64_t* cursor, float* out, uint32_t capacity) {
  if (!p || !cursor || !out) return 0;
  const std::shared_ptr<dsp::tap::FxTap> tap = inst(p).shared()->load_tap();
  const dsp::tap::TapRing* ring = tap ? tap->ring(k) : nullptr;
  if (!ring) return 0;
  const uint64_t written = ring->written();
  if (*cursor > written) *cursor = 0;
  // Starts at the latest of the cursor, the oldest value the ring holds and the oldest that fits
  // into out. With 1000 written, a ring of 512 and a capacity of 100, cursor 950 reads 50 values,
  // and cursor 0 starts at 900 and reads 100.
  const uint64_t from = std::max<uint64_t>({*cursor, written - std::min<uint64_t>(written, ring->capacity()),
                                            written - std::min<uint64_t>(written, capacity)});
  for (uint64_t i = from; i < written; ++i) out[i - from] = ring->at(i);
  *cursor = written;
  return uint32_t(written - from);
}

// The initialisers are positional, so their order must follow the fields of ModuleTest.
const ModuleTest kModuleTest = {command, busy, meter_words, trace_count, trace_read};

}  // namespace

const ModuleTest* module_test() { return &kModuleTest; }

}  // namespace gui
