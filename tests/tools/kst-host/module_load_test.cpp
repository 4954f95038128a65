// The built modules as a host that opens plug-in modules with RTLD_GLOBAL sees them: a module
// exports clap_entry and the five kestrune_clap_* C functions and nothing else, and two modules of the studio in one process (the product
// beside the test module, or two copies of one bundle, as with two installed versions) each
// answer with their own factory and their own row.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clap-plugins/clap/clap.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

namespace fs = std::filesystem;
using host_run::kBuild;

// The dynamic symbols a module defines, as `nm -D --defined-only` lists them.
std::vector<std::string> defined_dynamic_symbols(const std::string& path) {
  std::vector<std::string> out;
  FILE* f = popen(("nm -D --defined-only '" + path + "' 2>&1").c_str(), "r");
  if (!f) return {"(nm does not run)"};
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    const size_t space = s.rfind(' ');
    out.push_back(space == std::string::npos ? s : s.substr(space + 1));
  }
  if (pclose(f) != 0) out.push_back("(nm failed)");
  return out;
}

const char* const kCFunctions[] = {"kestrune_clap_register_community", "kestrune_clap_select", "kestrune_clap_init",
                                    "kestrune_clap_get_factory", "kestrune_clap_deinit"};

TEST(Module, ExportsTheEntryAndTheFiveCFunctionsAndNothingElse) {
  std::vector<std::string> expected{"clap_entry"};
  for (const char* f : kCFunctions) expected.push_back(f);
  std::sort(expected.begin(), expected.end());
  for (const char* name : {"Kestrune.clap", "KestruneTest.clap"}) {
    const std::string path = kBuild + "/" + name;
    std::vector<std::string> defined = defined_dynamic_symbols(path);
    std::sort(defined.begin(), defined.end());
    EXPECT_EQ(defined, expected) << name;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "clap_entry"), nullptr) << name;
    for (const char* f : kCFunctions) EXPECT_NE(dlsym(lib, f), nullptr) << name << " does not export " << f;
    EXPECT_EQ(dlsym(lib, "_ZN6plugin8InstanceD1Ev"), nullptr) << name << " exports the layer's classes";
    dlclose(lib);
  }
}

// One module of a load test: its file and the row its factory must create.
struct Loaded {
  std::string path;
  std::string row;
};

const clap_host_t kHost = [] {
  clap_host_t h{};
  h.clap_version = CLAP_VERSION;
  h.name = "module-load";
  h.vendor = h.url = h.version = "";
  h.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
  h.request_restart = h.request_process = h.request_callback = [](const clap_host_t*) {};
  return h;
}();

// The file that holds `address`, or "" when none does.
std::string file_of(const void* address) {
  Dl_info info{};
  return address && dladdr(address, &info) && info.dli_fname ? fs::weakly_canonical(info.dli_fname).string() : "";
}

// Loads every module with RTLD_GLOBAL in the given order, then starts each entry and creates its
// plug-in; answers what went wrong, one line each.
std::string load_all(const std::vector<Loaded>& order) {
  std::string fails;
  std::vector<void*> libs;
  for (const Loaded& m : order) {
    void* lib = dlopen(m.path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return "cannot load " + m.path + ": " + dlerror() + "\n";
    libs.push_back(lib);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const Loaded& m = order[i];
    const std::string own = fs::weakly_canonical(m.path).string();
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(libs[i], "clap_entry"));
    if (file_of(entry) != own) fails += m.path + ": its clap_entry lives in '" + file_of(entry) + "'\n";
    for (const char* f : kCFunctions)
      if (file_of(dlsym(libs[i], f)) != own) fails += m.path + ": its " + f + " lives in '" + file_of(dlsym(libs[i], f)) + "'\n";
    if (!entry || !entry->init(m.path.c_str())) {
      fails += m.path + ": init failed\n";
      continue;
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) != 1) {
      fails += m.path + ": no factory with one plug-in\n";
      continue;
    }
    if (file_of(factory) != own) fails += m.path + ": its factory lives in '" + file_of(factory) + "'\n";
    // The exported get-factory of this module answers this module's own factory, as its entry does.
    using GetFactory = const void* (*)(const char*);
    const auto get = reinterpret_cast<GetFactory>(dlsym(libs[i], "kestrune_clap_get_factory"));
    if (!get || get(CLAP_PLUGIN_FACTORY_ID) != factory) fails += m.path + ": kestrune_clap_get_factory answers another factory\n";
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    if (!d || m.row != d->id) fails += m.path + ": the factory offers '" + (d ? d->id : "nothing") + "'\n";
    const clap_plugin_t* p = factory->create_plugin(factory, &kHost, m.row.c_str());
    if (!p) {
      fails += m.path + ": creates no " + m.row + "\n";
      continue;
    }
    if (file_of(reinterpret_cast<const void*>(p->process)) != own) fails += m.path + ": its plug-in runs code of another file\n";
    if (!p->init(p)) fails += m.path + ": the plug-in's init failed\n";
    p->destroy(p);
    entry->deinit();
  }
  return fails;
}

TEST(Module, TwoModulesOfTheStudioInOneGlobalNamespaceEachCreateTheirOwnRow) {
  const fs::path dir = fs::temp_directory_path() / ("kst-module-load-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A second copy of the product, as a second installed version of the bundle is.
  fs::copy_file(kBuild + "/Kestrune.clap", dir / "Kestrune.clap", fs::copy_options::overwrite_existing);
  std::vector<Loaded> modules = {{kBuild + "/Kestrune.clap", "kst:lorvex-blaster"},
                                 {kBuild + "/KestruneTest.clap", "kst:compressor"},
                                 {(dir / "Kestrune.clap").string(), "kst:lorvex-blaster"}};
  std::array<int, 3> order = {0, 1, 2};
  do {
    std::vector<Loaded> seq;
    std::string label;
    for (int k : order) {
      seq.push_back(modules[size_t(k)]);
      label += (k == 0 ? "product " : k == 1 ? "test-module " : "copy ");
    }
    // Each order in a process of its own: a loaded module stays in its process.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      setenv("KESTRUNE_TEST_SELECT", "kst:compressor", 1);
      const std::string fails = load_all(seq);
      for (size_t done = 0; done < fails.size();) {
        const ssize_t n = write(fds[1], fails.data() + done, fails.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      _exit(0);
    }
    close(fds[1]);
    std::string fails;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) fails.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << "ended abnormally";
    EXPECT_EQ(fails, "") << "loaded in the order " << label;
  } while (std::next_permutation(order.begin(), order.end()));
  fs::remove_all(dir);
}

}  // namespace
