/*
 * Turns the module's meter data into one JSON object per call. The constructor ends the program
 * when the extension is missing, so line() uses test_ unchecked.
 */
#include "tools/kst-host/meters.h"

#include <algorithm>

#include "tools/kst-host/host.h"

namespace kst_host {

MeterReader::MeterReader(const clap_plugin_t* p)
    : p_(p), test_(ext<gui::ModuleTest>(p, gui::kModuleTestExt)), buf_(8192) {
  if (!test_) fail("the module offers no meters (its test extension is missing)");
}

nlohmann::ordered_json MeterReader::line(uint64_t frame) {
  float words[64];
  const uint32_t nw = test_->meter_words(p_, words, 64);
  nlohmann::json w = nlohmann::json::array();
  for (uint32_t i = 0; i < nw; ++i) w.push_back(words[i]);
  const uint32_t nt = test_->trace_count(p_);
  // Resizing keeps the cursors of earlier calls, so a ring is read on from where the last block
  // left it; a newly seen ring starts at 0.
  cursors_.resize(nt, 0);
  nlohmann::json t = nlohmann::json::array();
  for (uint32_t k = 0; k < nt; ++k) {
    const uint32_t n = test_->trace_read(p_, k, &cursors_[k], buf_.data(), uint32_t(buf_.size()));
    if (n == 0)
      t.push_back(nullptr);
    else
      t.push_back(*std::max_element(buf_.begin(), buf_.begin() + n));
  }
  nlohmann::ordered_json out;
  out["frame"] = frame;
  out["words"] = std::move(w);
  out["traces"] = std::move(t);
  return out;
}

}  // namespace kst_host
