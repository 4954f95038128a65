/*
 * Builds the id from independent random draws and does not check whether it is already in use.
 */
#include "engine/model/new_id.h"

#include "engine/util/random.h"

namespace model {

std::string new_id(std::string_view prefix) {
  std::string id(prefix);
  id += '_';
  for (int i = 0; i < 6; ++i)
    id += kIdAlphabet[util::random_below(static_cast<uint32_t>(kIdAlphabet.size()))];
  return id;
}

}  // namespace model
