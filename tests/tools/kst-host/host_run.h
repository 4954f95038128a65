#pragma once
// Running build/kst-host from the tests: its exit status, standard output (parsed as JSON) and
// standard error, its peak memory, and the small files the runs read and write.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host_run {

namespace fs = std::filesystem;
using nlohmann::json;

inline const std::string kBuild = KST_BUILD_DIR;

inline std::string module() { return kBuild + "/KestruneTest.clap"; }

inline std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct HostRun {
  int rc;           // the exit status, or -1 when a signal ended the host
  std::string out;  // standard output
  std::string err;  // standard error
  json j;           // standard output as JSON (discarded when it is none)
};

// `args` goes through the shell, so paths must not need quoting beyond what the caller adds.
// `wrap` comes before the host on the command line: more environment, or a runner such as
// xvfb-run.
inline HostRun kst_host(const std::string& select, const std::string& args, const std::string& wrap = "") {
  const std::string err_path =
      (fs::temp_directory_path() / ("kst-host-err-" + std::to_string(::getpid()) + ".txt")).string();
  const std::string cmd =
      "KESTRUNE_TEST_SELECT='" + select + "' " + wrap + kBuild + "/kst-host " + args + " 2>" + err_path;
  HostRun r{0, {}, {}, {}};
  FILE* f = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  const int st = pclose(f);
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = slurp(err_path);
  fs::remove(err_path);
  r.j = json::parse(r.out, nullptr, false);
  return r;
}

// The peak resident memory (kB) of one kst-host run, measured on that child alone.
inline long peak_rss_kb(const std::string& select, const std::vector<std::string>& args, int* status = nullptr) {
  const std::string host = kBuild + "/kst-host";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KESTRUNE_TEST_SELECT", select.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(host.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(host.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  rusage ru{};
  if (wait4(pid, &st, 0, &ru) != pid) return -1;
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return ru.ru_maxrss;
}

struct Dir {
  fs::path path;
  Dir() {
    path = fs::temp_directory_path() / ("kst-host-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~Dir() { fs::remove_all(path); }
  std::string operator/(const std::string& f) const { return (path / f).string(); }
};

inline void write_wav(const std::string& path, const std::vector<float>& l, const std::vector<float>& r, int rate) {
  SF_INFO si{};
  si.samplerate = rate;
  si.channels = 2;
  si.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &si);
  ASSERT_NE(f, nullptr);
  std::vector<float> inter(l.size() * 2);
  for (size_t i = 0; i < l.size(); ++i) {
    inter[2 * i] = l[i];
    inter[2 * i + 1] = r[i];
  }
  sf_writef_float(f, inter.data(), sf_count_t(l.size()));
  sf_close(f);
}

// Channel `c` of a WAV file (empty when it cannot be read).
inline std::vector<float> read_channel(const std::string& path, int c) {
  SF_INFO si{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &si);
  if (!f) return {};
  std::vector<float> inter(size_t(si.frames) * size_t(si.channels));
  sf_readf_float(f, inter.data(), si.frames);
  sf_close(f);
  std::vector<float> x(size_t(si.frames));
  for (size_t i = 0; i < x.size(); ++i) x[i] = inter[i * size_t(si.channels) + size_t(std::min(c, si.channels - 1))];
  return x;
}
inline std::vector<float> read_left(const std::string& path) { return read_channel(path, 0); }

// A JSON-lines file, one value per line (a line that is not JSON is kept as discarded).
inline std::vector<json> read_lines(const std::string& path) {
  std::vector<json> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) out.push_back(json::parse(line, nullptr, false));
  return out;
}

}  // namespace host_run
