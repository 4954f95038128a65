/*
 * Lower-casing comes before hashing, so spellings that differ only in case share one value.
 */
#include "engine/dsp/sampled/name_hash.h"

#include "engine/util/siphash.h"
#include "engine/util/utf8.h"

namespace dsp::sampled {

uint64_t name_hash(std::string_view text) {
  util::SipHasher13 h;
  h.write_str(utf8::lower(text));
  const uint64_t v = h.finish();
  return v <= 1 ? 1 : v;
}

}  // namespace dsp::sampled
