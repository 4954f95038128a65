/*
 * Turns plug-in rows into records that hold what a host reads about each plug-in. build_store
 * makes the built-in records once, publish_community may add one more, and find and all_records
 * look through both. select then fixes one record for the process, so a community row has to be
 * published before it can be selected. Records stay on the heap and are not replaced, which keeps
 * the pointers given out valid.
 */
#include "clap-plugins/desc/store.h"

#include <atomic>
#include <mutex>

#include "engine/dsp/registry.h"
#include "engine/util/siphash.h"

#ifndef KST_PROJECT_VERSION
#define KST_PROJECT_VERSION "0.1.0"
#endif

namespace desc {

namespace {

std::once_flag g_store_once;
std::vector<std::unique_ptr<Record>>* g_builtin = nullptr;  // leaked on purpose: lives for the process

std::mutex g_community_mutex;
std::unique_ptr<Record> g_community_owner;
std::atomic<const Record*> g_community{nullptr};

std::mutex g_select_mutex;
std::atomic<const Record*> g_selected{nullptr};

// 16 stable bytes from the row's code and CLAP id: hosts store projects by it.
void derive_component_id(Record& r) {
  // One hash gives 8 bytes, so two are made that differ only in the half number; byte 3 of half 1
  // lands at index 11 and holds bits 24 to 31. Another seed text, field order or byte order would
  // give every plug-in a new id.
  for (int half = 0; half < 2; ++half) {
    util::SipHasher13 h;
    h.write_str("kestrune-vst3-component");
    h.write_u8(uint8_t(half));
    h.write_str(r.code);
    h.write_str(r.clap_id);
    const uint64_t v = h.finish();
    for (int i = 0; i < 8; ++i) r.component_id[half * 8 + i] = uint8_t(v >> (8 * i));
  }
}

}  // namespace

std::unique_ptr<Record> make_record(const Def& def, std::vector<std::string> owned_features) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(def.device_id);
  if (!info) return nullptr;
  auto r = std::make_unique<Record>();
  r->def = def;
  r->device_id = std::string(def.device_id);
  // The view is pointed at the record's own string, since the caller's text may be gone later.
  r->def.device_id = r->device_id;
  // Both "gain" and "kst:gain" give the id "kst:gain".
  r->clap_id = r->device_id.rfind("kst:", 0) == 0 ? r->device_id : "kst:" + r->device_id;
  r->name = std::string(info->name);
  r->vendor = kVendor;
  r->version = KST_PROJECT_VERSION;
  r->description = std::string(info->description);
  r->vst3_subcategory = std::string(def.vst3_subcategory);
  r->def.vst3_subcategory = r->vst3_subcategory;
  r->code = std::string(def.code, 4);
  if (owned_features.empty())
    for (const char* f : def.features) r->feature_texts.emplace_back(f);
  else
    r->feature_texts = std::move(owned_features);
  r->features.push_back(kind_feature(def.kind));
  // The pointers are taken once feature_texts has its final size; growing it later could leave
  // them dangling.
  for (const auto& f : r->feature_texts) r->features.push_back(f.c_str());
  r->features.push_back(nullptr);
  // Skips the kind word in front and the null at the end: two row features make four entries and a
  // span of two.
  r->def.features = std::span<const char* const>(r->features.data() + 1, r->features.size() - 2);
  r->sidechain_port = std::string(def.sidechain_port);
  // The last argument is true only for a key input that is not always taken.
  r->table = params::Table::build(r->device_id, info->params, def.sidechain && !def.sidechain_always);

  auto& d = r->descriptor;
  d.clap_version = CLAP_VERSION;
  d.id = r->clap_id.c_str();
  d.name = r->name.c_str();
  d.vendor = r->vendor.c_str();
  d.url = "";
  d.manual_url = "";
  d.support_url = "";
  d.version = r->version.c_str();
  d.description = r->description.c_str();
  d.features = r->features.data();

  derive_component_id(*r);
  r->vst3.vendor = r->vendor.c_str();
  r->vst3.componentId = &r->component_id;
  r->vst3.features = r->vst3_subcategory.c_str();
  return r;
}

void build_store() {
  std::call_once(g_store_once, [] {
    auto* v = new std::vector<std::unique_ptr<Record>>();
    for (const Def& def : builtin_rows())
      if (auto r = make_record(def)) v->push_back(std::move(r));
    g_builtin = v;
  });
}

const Record* community_record() { return g_community.load(std::memory_order_acquire); }

std::vector<const Record*> all_records() {
  build_store();
  std::vector<const Record*> out;
  for (const auto& r : *g_builtin) out.push_back(r.get());
  if (const Record* c = community_record()) out.push_back(c);
  return out;
}

const Record* find(std::string_view clap_id) {
  build_store();
  for (const auto& r : *g_builtin)
    if (r->clap_id == clap_id) return r.get();
  if (const Record* c = community_record(); c && c->clap_id == clap_id) return c;
  return nullptr;
}

bool publish_community(const CommunityRow& row) {
  std::lock_guard lock(g_community_mutex);
  // A repeat with the same device id counts as success, whatever else in the row differs.
  if (g_community_owner) return g_community_owner->device_id == row.device_id;
  if (row.code.size() != 4) return false;
  Def def;
  def.device_id = row.device_id;
  for (int i = 0; i < 4; ++i) def.code[i] = row.code[size_t(i)];
  def.code[4] = 0;
  def.vst3_subcategory = row.vst3_subcategory;
  def.kind = row.kind;
  def.sidechain = row.sidechain;
  auto r = make_record(def, row.features);
  if (!r) return false;
  g_community_owner = std::move(r);
  g_community.store(g_community_owner.get(), std::memory_order_release);
  return true;
}

bool select(std::string_view clap_id) {
  const Record* r = find(clap_id);
  if (!r) return false;
  // The lock makes the check and the store one step, so two threads cannot both select.
  std::lock_guard lock(g_select_mutex);
  const Record* cur = g_selected.load(std::memory_order_acquire);
  if (cur) return cur == r;
  g_selected.store(r, std::memory_order_release);
  return true;
}

const Record* selected() { return g_selected.load(std::memory_order_acquire); }

}  // namespace desc
