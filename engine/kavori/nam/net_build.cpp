// Building a NAM network: the architecture and configuration are checked in a fixed order (the
// first failing check decides the message), the capture's flat weight list is read front to
// back into matrices and vectors, and every piece of running state is sized here so that
// playing allocates nothing. Captures are untrusted: every size product is checked for
// overflow, and a network whose running state would exhaust the machine's memory, or whose
// warm-up would keep the build busy for hours, is refused before its histories are allocated.
// What a network costs to play is not held against it: that is the caller's to report.
#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/json/writer.h"
#include "engine/kavori/nam/capture.h"
#include "engine/kavori/nam/net.h"

namespace kavori::nam {
namespace {

using nlohmann::json;

constexpr const char* kDamaged = "the capture's weights are damaged";
constexpr const char* kConvNet =
    "this is a NAM ConvNet capture; Kavori plays WaveNet, LSTM and Linear captures (nearly every capture is a "
    "WaveNet)";
constexpr const char* kParametric =
    "this capture takes extra control inputs (a parametric model); Kavori plays single-input captures";
constexpr const char* kLstmSize = "this capture's LSTM has an unusable size";
constexpr const char* kLinearMismatch = "this capture's Linear model does not match its weights";
constexpr const char* kTopHead = "this capture uses a WaveNet head Kavori can't play yet (a newer NAM format)";
constexpr const char* kNoLayers = "this capture's WaveNet has no layers";
constexpr const char* kNewerLayout = "this capture uses a newer NAM WaveNet layout Kavori can't play yet";
constexpr const char* kNoDilations = "WaveNet layer without dilations";
constexpr const char* kWaveNetSize = "this capture's WaveNet has an unusable size";
constexpr const char* kArraysApart = "this capture's WaveNet arrays don't fit together";
constexpr const char* kNotMono = "this capture's WaveNet is not mono in, mono out";
constexpr const char* kFewer = "the capture has fewer weights than its architecture needs (a damaged or unsupported file)";
constexpr const char* kFewerAtEnd = "the capture has fewer weights than its architecture needs";
constexpr const char* kMore = "the capture has more weights than its architecture uses (a damaged or unsupported file)";
constexpr const char* kTooMuchMemory =
    "this capture needs more than 64 MiB of running state, more memory than Kavori gives one capture";
constexpr const char* kTooLongToPrepare =
    "this capture would take Kavori too long to prepare (its warm-up alone is many minutes of work)";
// Each layer's own work beyond its products (ring addressing, activation, loop), counted as
// multiply-adds so that thousands of tiny layers cannot pass as cheap.
constexpr uint64_t kLayerOverhead = 16;

constexpr const char* kRate = "this capture's sample rate is not one Kavori can play";

std::string missing_size(std::string_view key) {
  return fmt::format("this capture's layout is missing \"{}\" (a newer or unknown NAM format)", key);
}

const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A size is a JSON integer of 0 or more; fractions, exponents, negatives and other types count
// as missing.
std::optional<uint64_t> integer_of(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return uint64_t(v->get<int64_t>());
  return std::nullopt;
}

bool flag(const json& obj, const char* key) {
  const json* v = member(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

// a * b, or none when the product cannot be represented.
std::optional<uint64_t> times(uint64_t a, uint64_t b) {
  uint64_t p = 0;
  if (__builtin_mul_overflow(a, b, &p)) return std::nullopt;
  return p;
}

// Running totals of what the network will hold and cost per sample, saturating instead of
// wrapping.
struct Budget {
  uint64_t state_floats = 0;
  uint64_t multiply_adds = 0;
  void add_state(std::optional<uint64_t> n) { state_floats = add(state_floats, n); }
  void add_cost(std::optional<uint64_t> n) { multiply_adds = add(multiply_adds, n); }
  // Why the network cannot be made, when it cannot: its state, or the warm-up of `warm_up`
  // samples that the build runs.
  std::optional<util::Error> refusal(uint64_t warm_up) const {
    if (state_floats > kMaxStateBytes / sizeof(float)) return util::err(kTooMuchMemory);
    if (double(multiply_adds) * double(warm_up) > double(kMaxWarmUpMultiplyAdds)) return util::err(kTooLongToPrepare);
    return std::nullopt;
  }
  static uint64_t add(uint64_t a, std::optional<uint64_t> n) {
    uint64_t s = 0;
    if (!n || __builtin_add_overflow(a, *n, &s)) return UINT64_MAX;
    return s;
  }
};

// The forward-only weight reader: every weight is taken once, in file order.
class Weights {
 public:
  explicit Weights(const std::vector<float>& w) : p_(w.data()), left_(w.size()) {}

  size_t left() const { return left_; }

  // n values in order.
  bool take(std::optional<uint64_t> n, std::vector<float>& out) {
    if (!n || *n > left_) return false;
    out.assign(p_, p_ + *n);
    p_ += *n;
    left_ -= size_t(*n);
    return true;
  }

  // An R x C matrix given row by row, stored column by column.
  bool mat(uint64_t rows, uint64_t cols, std::vector<float>& out) {
    const auto n = times(rows, cols);
    if (!n || *n > left_) return false;
    out.resize(size_t(*n));
    for (uint64_t r = 0; r < rows; ++r)
      for (uint64_t c = 0; c < cols; ++c) out[c * rows + r] = p_[r * cols + c];
    p_ += *n;
    left_ -= size_t(*n);
    return true;
  }

  float next() {
    --left_;
    return *p_++;
  }

 private:
  const float* p_;
  size_t left_;
};

// The final weight (head bias or head scale) must be the only one left.
std::optional<util::Error> last_weight(Weights& w, float& out) {
  if (w.left() == 0) return util::err(kFewerAtEnd);
  if (w.left() > 1) return util::err(kMore);
  out = w.next();
  return std::nullopt;
}

std::optional<Act> activation_named(const std::string& name) {
  struct Name {
    const char* text;
    Act::Kind act;
  };
  static constexpr Name kNames[] = {
      {"Tanh", Act::Tanh},       {"Fasttanh", Act::Tanh},      {"Hardtanh", Act::Hardtanh},
      {"ReLU", Act::Relu},       {"PReLU", Act::LeakyRelu},    {"LeakyReLU", Act::LeakyRelu},
      {"Sigmoid", Act::Sigmoid}, {"SiLU", Act::Silu},          {"LeakyHardtanh", Act::LeakyHardtanh},
      {"LeakyHardTanh", Act::LeakyHardtanh},
  };
  for (const Name& n : kNames)
    if (name == n.text) return Act(n.act);
  return std::nullopt;
}

// A name, or an object of exactly one entry naming it under "type" (or, without "type", under
// "name").
std::optional<Act> activation_of(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) return activation_named(v->get<std::string>());
  if (!v->is_object() || v->size() != 1) return std::nullopt;
  const json* name = member(*v, "type");
  if (!name) name = member(*v, "name");
  if (!name || !name->is_string()) return std::nullopt;
  return activation_named(name->get<std::string>());
}

// Half a second of silence settles an LSTM's cell states.
uint64_t lstm_warm_up(double rate) { return uint64_t(rate * 0.5); }

util::Result<Kind> build_lstm(const json& config, Weights& w, double rate) {
  const auto layers = integer_of(member(config, "num_layers"));
  if (!layers) return util::err(missing_size("num_layers"));
  const auto input = integer_of(member(config, "input_size"));
  if (!input) return util::err(missing_size("input_size"));
  const auto hidden = integer_of(member(config, "hidden_size"));
  if (!hidden) return util::err(missing_size("hidden_size"));
  if (*input != 1) return util::err(kParametric);
  if (*layers < 1 || *layers > 8 || *hidden < 1 || *hidden > 512) return util::err(kLstmSize);

  const uint64_t h = *hidden;
  Budget budget;
  for (uint64_t i = 0; i < *layers; ++i) {
    const uint64_t in = i == 0 ? 1 : h;
    budget.add_cost(4 * h * (in + h));
    budget.add_state(in + h + h);
  }
  budget.add_cost(h);
  if (auto e = budget.refusal(lstm_warm_up(rate))) return *e;

  Lstm net;
  net.cells.resize(size_t(*layers));
  for (uint64_t i = 0; i < *layers; ++i) {
    Cell& cell = net.cells[size_t(i)];
    cell.input_size = i == 0 ? 1 : h;
    cell.hidden_size = h;
    if (!w.mat(4 * h, cell.input_size + h, cell.w) || !w.take(4 * h, cell.bias) || !w.take(h, cell.initial_hidden) ||
        !w.take(h, cell.initial_cell))
      return util::err(kFewer);
    cell.xh.assign(size_t(cell.input_size + h), 0.0f);
    cell.c.assign(size_t(h), 0.0f);
    cell.gates.assign(size_t(4 * h), 0.0f);
  }
  if (!w.take(h, net.head_weights)) return util::err(kFewer);
  if (auto e = last_weight(w, net.head_bias)) return *e;
  return Kind(std::move(net));
}

util::Result<Kind> build_linear(const json& config, const std::vector<float>& weights) {
  const auto rf = integer_of(member(config, "receptive_field"));
  if (!rf) return util::err(missing_size("receptive_field"));
  const bool bias = flag(config, "bias");
  if (*rf < 1 || *rf > 65536 || weights.size() != *rf + (bias ? 1 : 0)) return util::err(kLinearMismatch);
  Linear net;
  net.taps.assign(weights.begin(), weights.begin() + std::ptrdiff_t(*rf));
  net.bias = bias ? weights[size_t(*rf)] : 0.0f;
  net.history.assign(size_t(2 * *rf), 0.0f);
  return Kind(std::move(net));
}

uint64_t next_power_of_two(uint64_t n) { return std::bit_ceil(n); }

// One layer array's configuration and weights; sizes in `arr`, history rows counted into the
// budget but not allocated yet.
std::optional<util::Error> build_array(const json& desc, size_t index, const WaveNet& net, Weights& w,
                                       Budget& budget, Array& arr, uint64_t& receptive_field, uint64_t& width) {
  if (member(desc, "head")) return util::err(kNewerLayout);
  if (const json* g = member(desc, "gating_mode"); g && !(g->is_string() && (*g == "gated" || *g == "none")))
    return util::err(kNewerLayout);
  if (member(desc, "film")) return util::err(kNewerLayout);

  const auto input = integer_of(member(desc, "input_size"));
  if (!input) return util::err(missing_size("input_size"));
  const auto condition = integer_of(member(desc, "condition_size"));
  if (!condition) return util::err(missing_size("condition_size"));
  if (*condition != 1) return util::err(kParametric);
  const auto head = integer_of(member(desc, "head_size"));
  if (!head) return util::err(missing_size("head_size"));
  const auto channels = integer_of(member(desc, "channels"));
  if (!channels) return util::err(missing_size("channels"));
  const auto kernel = integer_of(member(desc, "kernel_size"));
  if (!kernel) return util::err(missing_size("kernel_size"));

  const json* dil = member(desc, "dilations");
  if (!dil || !dil->is_array()) return util::err(kNoDilations);
  std::vector<uint64_t> dilations;
  dilations.reserve(dil->size());
  for (const json& d : *dil) dilations.push_back(integer_of(&d).value_or(0));

  bool usable = *channels >= 1 && *kernel >= 1 && !dilations.empty() && *channels <= 256 && *kernel <= 64;
  for (uint64_t d : dilations) usable = usable && d >= 1 && d <= 65536;
  if (!usable) return util::err(kWaveNetSize);

  const json* g = member(desc, "gating_mode");
  const bool gated = flag(desc, "gated") || (g && *g == "gated");

  const json* act_value = member(desc, "activation");
  const auto act = activation_of(act_value);
  if (!act)
    return util::err(fmt::format("this capture uses an activation Kavori can't play yet ({})",
                                 act_value ? ::json::write(*act_value) : std::string("null")));
  const bool head_bias = flag(desc, "head_bias");
  if (index > 0 && *channels != net.arrays[index - 1].head_size) return util::err(kArraysApart);

  const uint64_t c = *channels, k = *kernel, cw = gated ? 2 * c : c;
  arr.channels = c;
  arr.input_size = *input;
  arr.head_size = *head;
  arr.gated = gated;
  arr.activation = *act;

  if (!w.mat(c, *input, arr.rechannel)) return util::err(kFewer);
  budget.add_cost(times(c, *input));
  arr.layers.resize(dilations.size());
  for (size_t i = 0; i < dilations.size(); ++i) {
    Layer& layer = arr.layers[i];
    const uint64_t d = dilations[i];
    layer.kernel_size = k;
    layer.dilation = d;
    std::vector<float> run;
    if (!w.take(times(cw * c, k), run)) return util::err(kFewer);
    layer.taps.resize(run.size());
    for (uint64_t o = 0; o < cw; ++o)
      for (uint64_t in = 0; in < c; ++in)
        for (uint64_t t = 0; t < k; ++t) layer.taps[t * cw * c + in * cw + o] = run[(o * c + in) * k + t];
    if (!w.take(cw, layer.conv_bias) || !w.mat(cw, 1, layer.mix_in) || !w.mat(c, c, layer.one_by_one) ||
        !w.take(c, layer.one_by_one_bias))
      return util::err(kFewer);
    layer.rows = next_power_of_two((k - 1) * d + 1);
    layer.row_mask = layer.rows - 1;
    budget.add_state(layer.rows * c);
    budget.add_cost(k * cw * c + cw + c * c + kLayerOverhead);
    receptive_field += (k - 1) * d;
  }
  if (!w.mat(*head, c, arr.head_rechannel)) return util::err(kFewer);
  if (head_bias) {
    if (!w.take(*head, arr.head_bias)) return util::err(kFewer);
  } else {
    arr.head_bias.assign(size_t(*head), 0.0f);
  }
  budget.add_cost(times(*head, c));
  width = std::max({width, c, cw, *head, *input});
  return std::nullopt;
}

util::Result<Kind> build_wavenet(const json& config, Weights& w) {
  if (!config.is_object()) return util::err(kNoLayers);
  if (const json* h = member(config, "head"); h && !h->is_null()) return util::err(kTopHead);
  const json* layers = member(config, "layers");
  if (!layers || !layers->is_array()) return util::err(kNoLayers);
  if (layers->empty()) return util::err(kNotMono);

  WaveNet net;
  Budget budget;
  uint64_t width = 1;
  net.arrays.reserve(layers->size());
  for (size_t a = 0; a < layers->size(); ++a) {
    net.arrays.emplace_back();
    if (auto e = build_array((*layers)[a], a, net, w, budget, net.arrays.back(), net.receptive_field, width))
      return *e;
  }
  if (net.arrays.front().input_size != 1 || net.arrays.back().head_size != 1) return util::err(kNotMono);
  if (auto e = last_weight(w, net.head_scale)) return *e;

  budget.add_state(times(width, 6));
  if (auto e = budget.refusal(net.receptive_field)) return *e;
  for (Array& arr : net.arrays)
    for (Layer& layer : arr.layers) layer.history.assign(size_t(layer.rows * arr.channels), 0.0f);
  for (auto* v : {&net.layer_in, &net.layer_out, &net.conv_out, &net.head_acc, &net.head_out, &net.array_in})
    v->assign(size_t(width), 0.0f);
  return Kind(std::move(net));
}

// Running state back to its starting point: zero histories, initial LSTM states.
void clear(Kind& kind) {
  if (auto* wn = std::get_if<WaveNet>(&kind)) {
    for (Array& arr : wn->arrays)
      for (Layer& layer : arr.layers) std::fill(layer.history.begin(), layer.history.end(), 0.0f);
    wn->counter = 0;
  } else if (auto* lstm = std::get_if<Lstm>(&kind)) {
    for (Cell& cell : lstm->cells) {
      std::fill(cell.xh.begin(), cell.xh.end(), 0.0f);
      std::copy(cell.initial_hidden.begin(), cell.initial_hidden.end(), cell.xh.end() - std::ptrdiff_t(cell.hidden_size));
      cell.c = cell.initial_cell;
    }
  } else if (auto* lin = std::get_if<Linear>(&kind)) {
    std::fill(lin->history.begin(), lin->history.end(), 0.0f);
    lin->write_position = 0;
  }
}

}  // namespace

util::Result<Net> Net::build(const Capture& capture) {
  const auto weights = capture.decoded_weights();
  if (!weights) return util::err(kDamaged);
  // A weight that is not finite would silence every output of the network for good.
  for (float v : *weights)
    if (!std::isfinite(v)) return util::err(kDamaged);

  const std::string& arch = capture.architecture;
  if (arch == "ConvNet") return util::err(kConvNet);
  if (arch != "WaveNet" && arch != "LSTM" && arch != "Linear")
    return util::err(fmt::format("this capture's architecture ({}) is not one Kavori can play yet", arch));
  // The rate sizes the LSTM warm-up and, later, the rate bridge; the embedded form carries it
  // unchecked.
  if (!std::isfinite(capture.sample_rate) || capture.sample_rate < 8000.0 || capture.sample_rate > 384000.0)
    return util::err(kRate);

  Weights reader(*weights);
  auto kind = arch == "WaveNet" ? build_wavenet(capture.config, reader)
              : arch == "LSTM"  ? build_lstm(capture.config, reader, capture.sample_rate)
                                : build_linear(capture.config, *weights);
  if (!kind) return util::err(kind.error());

  Net net;
  net.kind = std::move(*kind);
  clear(net.kind);
  uint64_t warm_up = 0;
  if (const auto* wn = std::get_if<WaveNet>(&net.kind)) warm_up = wn->receptive_field;
  if (std::holds_alternative<Lstm>(net.kind)) warm_up = lstm_warm_up(capture.sample_rate);
  for (uint64_t i = 0; i < warm_up; ++i) net.tick(0.0f);
  net.snapshot = net.kind;
  net.rate = float(capture.sample_rate);
  return net;
}

}  // namespace kavori::nam
