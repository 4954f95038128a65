#pragma once
// Running build/kst-host from the tests: its exit status, standard output (parsed as JSON) and
// standard error, its peak memory, the small files the runs read and write (the host state they
// save among them), its editor runs in a window under Xvfb or offscreen, the pictures they take
// and the events they report.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The host state a run saved with --state-out: its "format", "id", "params" and the device's
// "state" text (discarded when the file is missing or not JSON).
inline json host_state(const std::string& path) { return json::parse(slurp(path), nullptr, false); }

// The device's own state inside the host state saved in `path`: its "state" text parsed (null
// when the file holds no such text, discarded when the text is not JSON).
inline json device_state(const std::string& path) {
  const json saved = host_state(path);
  if (!saved.is_object() || !saved.contains("state") || !saved["state"].is_string()) return nullptr;
  return json::parse(saved["state"].get<std::string>(), nullptr, false);
}

// Whether xvfb-run is there to give the editor runs a display.
inline bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// The path of a file kept as a test artefact (build/artefacts/NAME).
inline std::string artefact(const std::string& name) {
  fs::create_directories(kBuild + "/artefacts");
  return kBuild + "/artefacts/" + name;
}

// How an editor run is wrapped: in a window on an Xvfb screen of `screen` pixels or without one
// (the caller passes --offscreen then), with more environment and a time limit.
struct GuiWrap {
  bool window = true;
  std::string screen = "1280x1024";
  std::string env;  // "NAME='VALUE' ..." before the host
  int timeout = 120;
};

// What goes before the host on the command line for a run wrapped so.
inline std::string wrap_text(const GuiWrap& w) {
  std::string wrap = w.env + "timeout " + std::to_string(w.timeout) + " ";
  if (w.window) wrap += "xvfb-run -a -s '-screen 0 " + w.screen + "x24' ";
  return wrap;
}

// `kst-host gui MODULE ARGS` on the row `select`.
inline HostRun gui(const std::string& select, const std::string& args, const GuiWrap& w = {}) {
  return kst_host(select, "gui " + module() + " " + args, wrap_text(w));
}

// The parameter events of one parameter in a run's output, in order.
inline json moves_of(const json& out, const std::string& param) {
  json moves = json::array();
  for (const json& e : out["events"])
    if (e.value("param", "") == param) moves.push_back(e);
  return moves;
}

// Events of one gesture: begin, values, end.
inline ::testing::AssertionResult one_gesture(const json& moves) {
  if (moves.size() < 3 || moves.front()["kind"] != "gesture_begin" || moves.back()["kind"] != "gesture_end")
    return ::testing::AssertionFailure() << moves.dump();
  for (size_t i = 1; i + 1 < moves.size(); ++i)
    if (moves[i]["kind"] != "value") return ::testing::AssertionFailure() << moves.dump();
  return ::testing::AssertionSuccess();
}

// A PNG loaded as 0xRRGGBB pixels (none when it cannot be read), row by row.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  explicit Picture(const std::string& path) {
    int ch = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &ch, 4);
    if (!p) {
      w = h = 0;
      return;
    }
    px.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(p[4 * i]) << 16 | uint32_t(p[4 * i + 1]) << 8 | p[4 * i + 2];
    stbi_image_free(p);
  }
  bool empty() const { return px.empty(); }
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  // The sum of the pixel's three channels.
  unsigned sum(int x, int y) const {
    const uint32_t c = at(x, y);
    return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF);
  }
  // Pixels of the colour in the whole picture.
  size_t count(uint32_t rgb) const { return size_t(std::count(px.begin(), px.end(), rgb)); }
  // Pixels in the box (clipped to the picture) that pass `keep`.
  template <class Keep>
  size_t count_if(int x0, int y0, int x1, int y1, Keep keep) const {
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) n += bool(keep(at(x, y)));
    return n;
  }
  // Pixels of the colour in the box; with `tol`, each channel within that much of it.
  size_t count(uint32_t rgb, int x0, int y0, int x1, int y1, int tol = 0) const {
    return count_if(x0, y0, x1, y1, [&](uint32_t c) {
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((c >> s) & 0xFF) - int((rgb >> s) & 0xFF)) > tol) return false;
      return true;
    });
  }
  // The number of distinct colours.
  size_t colours() const {
    std::vector<uint32_t> c = px;
    std::sort(c.begin(), c.end());
    return size_t(std::unique(c.begin(), c.end()) - c.begin());
  }
};

}  // namespace host_run
