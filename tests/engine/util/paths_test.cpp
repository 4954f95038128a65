/*
 * Checks how paths are found and compared: expanding a leading tilde, choosing the home and
 * temporary folders, and testing whether one path lies under another. The first three depend on
 * environment variables, so those tests set them through a scoped helper that restores the old
 * value when its block ends.
 */
#include "engine/util/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The text is copied because setenv or unsetenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  // Empty optional means the variable was not set, which is restored differently from a variable
  // set to "".
  std::optional<std::string> old_;
};

TEST(ShellExpand, OnlyALeadingTildeSlashBecomesTheHomeFolder) {
  EnvVar home("HOME", "/home/ana");
  struct Case {
    const char* text;
    const char* expanded;
  };
  // Variables, command substitutions and other users' homes stay literal text. In "~//etc/passwd"
  // the second slash is dropped, so the rest is joined below the home folder and does not become
  // the absolute /etc/passwd. Invalid UTF-8 turns into U+FFFD.
  const Case cases[] = {
      {"~/kits/808", "/home/ana/kits/808"},
      {"~/", "/home/ana/"},
      {"~//etc/passwd", "/home/ana/etc/passwd"},
      {"~", "~"},
      {"~ana/kits", "~ana/kits"},
      {"$HOME/kits", "$HOME/kits"},
      {"${HOME}", "${HOME}"},
      {"$(touch /tmp/kst-pwned)", "$(touch /tmp/kst-pwned)"},
      {"`id`", "`id`"},
      {"kits/~/x", "kits/~/x"},
      {" ~/x", " ~/x"},
      {"", ""},
      {"~/caf\xFF", "/home/ana/caf\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::shellexpand(c.text), c.expanded) << c.text;
}

TEST(HomeDir, FallsBackToThePasswordDatabase) {
  {
    EnvVar home("HOME", "/home/ana");
    EXPECT_EQ(util::home_dir(), std::filesystem::path("/home/ana"));
  }
  // An empty HOME and one that is not UTF-8 are both passed over. No result at all is accepted
  // too, since the user may have no password entry.
  for (const char* bad : {"", "/home/\xFF"}) {
    EnvVar home("HOME", bad);
    const auto h = util::home_dir();
    if (h) {
      EXPECT_NE(h->native(), bad);  // the password entry, when the user has one
    }
  }
}

TEST(TempDir, TmpdirWhenSetAndNotEmpty) {
  {
    EnvVar t("TMPDIR", "/var/tmp/kst");
    EXPECT_EQ(util::temp_dir(), std::filesystem::path("/var/tmp/kst"));
  }
  {
    EnvVar t("TMPDIR", "");
    EXPECT_EQ(util::temp_dir(), std::filesystem::path("/tmp"));
  }
  {
    EnvVar t("TMPDIR", nullptr);
    EXPECT_EQ(util::temp_dir(), std::filesystem::path("/tmp"));
  }
}

TEST(PathUnder, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool under;
  };
  // Dot segments are resolved before comparing: "/kits/user/a/../../user2" becomes "/kits/user2",
  // which shares the letters of the root but not its last component. A root counts as under
  // itself.
  const Case cases[] = {
      {"/kits/user/808", "/kits/user", true},
      {"/kits/user", "/kits/user", true},
      {"/kits/user/", "/kits/user", true},
      {"/kits/user/./a", "/kits/user/", true},
      {"/kits/username", "/kits/user", false},
      {"/kits/use", "/kits/user", false},
      {"/kits/user/../other", "/kits/user", false},
      {"/kits/user/../user/a", "/kits/user", true},
      {"/kits/user/a/../../user2", "/kits/user", false},
      {"/kits/user/..", "/kits/user", false},
      {"kits/user/a", "/kits/user", false},
      {"/kits", "/kits/user", false},
      {"/", "/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(util::path_under(c.path, c.root), c.under) << c.path << " in " << c.root;
  EXPECT_TRUE(util::path_equal("/a/./b/", "/a/b"));
  EXPECT_TRUE(util::path_equal("a//b", "a/b"));
  EXPECT_FALSE(util::path_equal("/a/b", "a/b"));
  EXPECT_FALSE(util::path_equal("/a/bc", "/a/b"));
  EXPECT_EQ(util::lossy_utf8(std::filesystem::path("/x/\xC3\xA9\xFF")), "/x/\xC3\xA9\xEF\xBF\xBD");
}

}  // namespace
