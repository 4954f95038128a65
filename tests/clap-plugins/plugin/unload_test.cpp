// A host that closes a project and unloads the module at once: build/KestruneTest.clap loaded
// with dlopen, a drum machine loading a large kit while a pack downloads from a slow loopback
// server, then the instance destroyed, deinit and dlclose. deinit stops that work and waits
// for it, so no thread runs code of the unmapped module and the process goes on.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/gui/module_test.h"
#include "tests/clap-plugins/harness.h"
#include "tests/support/env_guard.h"
#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The names of this process's threads.
std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    std::ifstream f(e.path() / "comm");
    std::string name;
    if (std::getline(f, name)) names.insert(name);
  }
  return names;
}

size_t threads_named(const std::string& name) { return thread_names().count(name); }

struct Scratch {
  fs::path path = fs::temp_directory_path() / ("kst-unload-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(path); }
  ~Scratch() { fs::remove_all(path); }
};

// A kit of `files` one-second stereo samples, one pad each.
bool write_large_kit(const fs::path& dir, int files) {
  fs::create_directories(dir / "samples");
  Json pads = Json::array();
  std::vector<short> frames(2 * 48000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = short((i * 7919) % 20000 - 10000);
  for (int i = 0; i < files; ++i) {
    const std::string name = "samples/s" + std::to_string(i) + ".wav";
    SF_INFO si{};
    si.samplerate = 48000;
    si.channels = 2;
    si.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / name).c_str(), SFM_WRITE, &si);
    if (!f) return false;
    sf_writef_short(f, frames.data(), 48000);
    sf_close(f);
    pads.push_back({{"note", i}, {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", name}}}}}}}}}});
  }
  std::ofstream(dir / "kit.json") << Json{{"id", "large"}, {"name", "Large"}, {"pads", pads}}.dump();
  return true;
}

// What the host does, in a child process of its own: the checks go to `failures`, and the
// child leaves with _exit, so that the leak check at exit does not count what the unloaded
// module had kept for the life of the process.
// The test module opened as a host opens it (its handle in `lib`): its entry, or null with the
// reason in `failure`.
const std::string kTestModule = std::string(KST_BUILD_DIR) + "/KestruneTest.clap";
const clap_plugin_entry_t* open_test_module(void*& lib, std::string& failure) {
  lib = dlopen(kTestModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    failure = std::string("dlopen: ") + dlerror();
    return nullptr;
  }
  const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry"));
  if (!entry) failure = "the module has no clap_entry";
  return entry;
}

std::string unload_while_working() {
  std::string failures;
  const auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
    return ok;
  };
  Scratch s;
  if (!check(write_large_kit(s.path / "kits" / "large", 120), "writing the kit")) return failures;
  // The archive comes one byte every 10 ms: it is far from done when the host unloads.
  PackServer server(10, std::chrono::seconds(30));
  server.serve("/index.json", PackServer::Reply::ok(R"([{"id":"slow","name":"Slow","bytes":0,"sha256":""}])"));
  server.serve("/slow.zip", PackServer::Reply::ok(std::string(100000, 'z')).slow(std::chrono::milliseconds(10), 1));
  EnvGuard env;
  env.set("KESTRUNE_TEST_SELECT", "kst:tamblo");
  env.set("KESTRUNE_KITS_DIR", (s.path / "kits").string());
  env.set("KESTRUNE_PACKS_URL", server.base());

  std::string why;
  void* lib = nullptr;
  const clap_plugin_entry_t* entry = open_test_module(lib, why);
  if (!check(entry != nullptr, why)) return failures;
  const std::string& module = kTestModule;
  if (!check(entry->init(module.c_str()), "clap_entry init")) return failures;
  const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  harness::Host host;
  const clap_plugin_t* p = factory ? factory->create_plugin(factory, &host.clap, "kst:tamblo") : nullptr;
  if (!check(p && p->init(p), "create and init the drum machine")) return failures;
  check(p->activate(p, 48000, 1, 512), "activate");  // the build asks for the large kit
  const auto* test = static_cast<const gui::ModuleTest*>(p->get_extension(p, gui::kModuleTestExt));
  if (!check(test != nullptr, "the module's test extension")) return failures;
  bool replied = false;
  check(test->command(p, "tamblo_pack_install", R"({"id":"slow"})", &replied,
                      [](void* ctx, const char*, const char* error) { *static_cast<bool*>(ctx) = !error; }) &&
            replied,
        "tamblo_pack_install");
  const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server.requests() < 2 && std::chrono::steady_clock::now() < asked)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  check(server.requests() == 2, "the archive download has started");
  check(test->busy(p), "busy while the work runs");
  check(threads_named("tamblo-pack-ins") == 1, "one install thread");
  check(threads_named("tamblo-kit-load") >= 1, "the large kit is still loading");

  p->deactivate(p);
  p->destroy(p);
  const auto t0 = std::chrono::steady_clock::now();
  entry->deinit();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  check(dlclose(lib) == 0, "dlclose");
  check(took < 1.0, "deinit took " + std::to_string(took) + " s");

  // The process runs on, and nothing of the module's work is left.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const char* name : {"tamblo-kit-load", "tamblo-pack-ins", "sampled-load"})
    check(threads_named(name) == 0, std::string("a thread named ") + name + " is left");
  return failures;
}

// Runs `body` in a child process and answers its failures, one line each ("" when none), or
// how the child ended.
std::string in_child(std::string (*body)()) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  const pid_t child = ::fork();
  if (child < 0) return "fork";
  if (child == 0) {
    ::close(out[0]);
    const std::string failures = body();
    if (!failures.empty() && ::write(out[1], failures.data(), failures.size()) < 0) ::_exit(3);
    ::_exit(failures.empty() ? 0 : 1);
  }
  ::close(out[1]);
  std::string failures;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) failures.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "waitpid";
  if (!WIFEXITED(status)) return "the host process died (signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + ")";
  if (WEXITSTATUS(status) != 0 && failures.empty()) return "exit status " + std::to_string(WEXITSTATUS(status));
  return failures;
}

// A pack archive of one kit, "boom-room", whose pad 36 plays a 0.5 s sine of peak 0.5.
std::string boom_room_zip() {
  std::vector<short> frames(24000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = short(16384.0 * std::sin(2.0 * M_PI * 220.0 * double(i) / 48000.0));
  std::string wav = "RIFF";
  const auto put32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) wav += char((v >> (8 * k)) & 0xFF); };
  const auto put16 = [&](uint32_t v) { for (int k = 0; k < 2; ++k) wav += char((v >> (8 * k)) & 0xFF); };
  put32(uint32_t(36 + 2 * frames.size()));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(48000);
  put32(96000);
  put16(2);
  put16(16);
  wav += "data";
  put32(uint32_t(2 * frames.size()));
  for (short v : frames) put16(uint16_t(v));
  const Json kit = {{"id", "boom-room"}, {"name", "Boom Room"},
                    {"pads", {{{"note", 36}, {"name", "Kick"}, {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", "samples/s.wav"}}}}}}}}}}}}};
  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(kit.dump()));
  w.add("samples/s.wav", test_zip::bytes(wav));
  const auto b = w.finish();
  return std::string(b.begin(), b.end());
}

// A host that rescans: the module is set up, shut down and set up again in one process, then a
// new drum machine without kits asks for the starter kit. The install and the kit load run
// (the background work of a module set up again), the drum machine is rebuilt once when the
// install is announced and then plays on: no further rebuild request in the blocks after, and
// a note then plays its whole sample.
std::string reinit_then_install_and_play() {
  std::string failures;
  const auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
    return ok;
  };
  Scratch s;
  PackServer server(10, std::chrono::seconds(30));
  server.serve("/index.json", PackServer::Reply::ok(R"([{"id":"boom-room","name":"Boom Room","bytes":0,"sha256":""}])"));
  server.serve("/boom-room.zip", PackServer::Reply::ok(boom_room_zip()));
  EnvGuard env;
  env.set("KESTRUNE_TEST_SELECT", "kst:tamblo");
  env.set("KESTRUNE_KITS_DIR", (s.path / "kits").string());
  env.set("KESTRUNE_PACKS_URL", server.base());

  std::string why;
  void* lib = nullptr;
  const clap_plugin_entry_t* entry = open_test_module(lib, why);
  if (!check(entry != nullptr, why)) return failures;
  const std::string& module = kTestModule;
  if (!check(entry->init(module.c_str()), "the first init")) return failures;
  entry->deinit();
  if (!check(entry->init(module.c_str()), "init after deinit")) return failures;

  const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  harness::Host host;
  const clap_plugin_t* p = factory ? factory->create_plugin(factory, &host.clap, "kst:tamblo") : nullptr;
  if (!check(p && p->init(p), "create and init the drum machine")) return failures;
  constexpr uint32_t kBlock = 480;
  check(p->activate(p, 48000, 1, kBlock), "activate");
  check(p->start_processing(p), "start processing");
  const auto* test = static_cast<const gui::ModuleTest*>(p->get_extension(p, gui::kModuleTestExt));
  if (!check(test != nullptr, "the module's test extension")) return failures;

  std::vector<float> in_l(kBlock, 0.f), in_r(kBlock, 0.f), out_l(kBlock, 0.f), out_r(kBlock, 0.f);
  std::vector<float> played;
  int seen = host.callbacks;
  const auto block = [&](harness::Events* ev) {
    harness::process_stereo(p, in_l.data(), in_r.data(), out_l.data(), out_r.data(), kBlock, ev);
    played.insert(played.end(), out_l.begin(), out_l.end());
    if (host.callbacks != seen) {  // the host answers a callback request on its main thread
      seen = host.callbacks;
      p->on_main_thread(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };

  // The install and the kit load, at the pace of blocks.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!fs::exists(s.path / "kits" / "boom-room" / "kit.json") || test->busy(p)) &&
         std::chrono::steady_clock::now() < limit)
    block(nullptr);
  check(fs::exists(s.path / "kits" / "boom-room" / "kit.json"), "the starter kit was installed after the module was set up again");
  check(!test->busy(p), "the install and the kit load have ended");
  // The rebuild after the install's announcement, and its kit load.
  for (int k = 0; k < 100; ++k) block(nullptr);
  const int settled = host.callbacks;
  for (int k = 0; k < 200; ++k) block(nullptr);
  check(host.callbacks == settled, "rebuild requests in the 200 blocks after the install: " + std::to_string(host.callbacks - settled));

  // A note plays its whole sample: 0.5 s at its level, then silence.
  played.clear();
  harness::Events note;
  note.note(0, true, 36);
  block(&note);
  for (int k = 0; k < 79; ++k) block(nullptr);
  const auto peak_in = [&](double a, double b) {
    float m = 0;
    for (size_t i = size_t(a * 48000); i < size_t(b * 48000) && i < played.size(); ++i) m = std::max(m, std::fabs(played[i]));
    return m;
  };
  check(peak_in(0.0, 0.1) > 0.1f, "the note sounds: peak " + std::to_string(peak_in(0.0, 0.1)));
  check(peak_in(0.35, 0.45) > 0.1f, "the note sounds on through its sample: peak " + std::to_string(peak_in(0.35, 0.45)));
  p->stop_processing(p);
  p->deactivate(p);
  p->destroy(p);
  entry->deinit();
  return failures;
}

TEST(ModuleUnload, AModuleSetUpAgainInstallsAndLoadsAKitAndTheDrumMachineRebuildsOnceThenPlaysOn) {
  EXPECT_EQ(in_child(&reinit_then_install_and_play), "");
}

TEST(ModuleUnload, DeinitStopsAKitLoadAndAPackDownloadAndTheModuleUnloadsWhileTheyRan) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    const std::string failures = unload_while_working();
    if (!failures.empty() && ::write(out[1], failures.data(), failures.size()) < 0) ::_exit(3);
    ::_exit(failures.empty() ? 0 : 1);
  }
  ::close(out[1]);
  std::string failures;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) failures.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the host process died (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failures, "");
}

}  // namespace
