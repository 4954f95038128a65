/*
 * Holds a plain record whose members are tied to JSON keys by json_fields, the table the reader
 * and writer work from. Nothing here computes, converts or range-checks a value. In a rig the
 * record is optional, and the rig's own table leaves the key out when there is none.
 */
#pragma once
// The report of the capture that made a rig. Reports come from a capture process outside this
// system; here they are only carried inside the rig and shown. Keys in written order; twelve
// are required on reading, the rest take the defaults below.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace kavori {

struct Report {
  double score = 0;
  double confidence = 0;
  std::vector<float> target_env;
  std::vector<float> result_env;
  double env_err_db = 0;
  double dyn_err_db = 0;
  double density_err_db = 0;
  double eq_only_loss = 0;
  double loss = 0;
  std::string isolation;
  std::string fitted_with;
  std::vector<std::string> limits;
  double used_seconds = 0;
  std::string source;
  double fit_seconds = 0;
  std::string engine;
  std::string learn;
  double score_parametric = 0;
  // Starts true, so a report without this key counts as scored.
  bool scored = true;
  std::string closeness;
  double score_learned = 0;
  uint64_t learn_steps = 0;
  double learn_seconds = 0;
  std::string learn_mode;
  double heldout_parametric = 0;
  double heldout_learned = 0;
  double squash_db = 0;

  // A NaN in any number makes a report unequal even to itself, and with it the rig that holds it.
  bool operator==(const Report&) const = default;
};

// A member left out of this table would be lost on saving. A new key has to be json::field: as
// json::required it would make Rig::parse refuse a rig whose report lacks it. No entry has an
// omit_if, so defaults are written out too.
inline auto json_fields(const Report*) {
  using R = Report;
  return json::fields<R>(
      "Report", json::required("score", &R::score), json::required("confidence", &R::confidence),
      json::field("target_env", &R::target_env), json::field("result_env", &R::result_env),
      json::required("env_err_db", &R::env_err_db), json::required("dyn_err_db", &R::dyn_err_db),
      json::required("density_err_db", &R::density_err_db), json::required("eq_only_loss", &R::eq_only_loss),
      json::required("loss", &R::loss), json::required("isolation", &R::isolation),
      json::required("fitted_with", &R::fitted_with), json::field("limits", &R::limits),
      json::required("used_seconds", &R::used_seconds), json::required("source", &R::source),
      json::required("fit_seconds", &R::fit_seconds), json::field("engine", &R::engine),
      json::field("learn", &R::learn), json::field("score_parametric", &R::score_parametric),
      json::field("scored", &R::scored), json::field("closeness", &R::closeness),
      json::field("score_learned", &R::score_learned), json::field("learn_steps", &R::learn_steps),
      json::field("learn_seconds", &R::learn_seconds), json::field("learn_mode", &R::learn_mode),
      json::field("heldout_parametric", &R::heldout_parametric), json::field("heldout_learned", &R::heldout_learned),
      json::field("squash_db", &R::squash_db));
}

}  // namespace kavori
