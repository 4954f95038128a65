#pragma once
// Running build/zorvik-views from the tests: its exit status, standard error and standard output
// parsed as JSON, and where its pictures go (build/artefacts).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/tools/kst-host/host_run.h"

namespace views_run {

using host_run::json;

struct ViewsRun {
  int rc;
  std::string err;
  json j;
};

// `args` goes through the shell; `env` (assignments such as "KESTRUNE_SETTINGS_DIR=/tmp/x ")
// comes before the program.
inline ViewsRun views(const std::string& args, const std::string& env = "") {
  static int runs = 0;
  const std::string err_path = (std::filesystem::temp_directory_path() /
                                ("zorvik-views-err-" + std::to_string(::getpid()) + "-" + std::to_string(runs++)))
                                   .string();
  const std::string cmd = env + host_run::kBuild + "/zorvik-views " + args + " 2>" + err_path;
  ViewsRun r{0, {}, {}};
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int st = pclose(f);
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = host_run::slurp(err_path);
  std::filesystem::remove(err_path);
  r.j = json::parse(out, nullptr, false);
  return r;
}

inline std::string artefact(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(host_run::kBuild) / "artefacts";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace views_run
