// Reading documents never waits on a pipe or a device: each reader answers at once.
#include "engine/util/file_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/engine/assets/fixtures.h"
#include "tests/support/fifo.h"

namespace {

namespace fs = std::filesystem;

// A plain open of a pipe for reading waits for a writer, and /dev/zero never reaches an end, so a
// reader that just opened and read could hang on either.
TEST(FileIo, PipesAndDevicesAreRefusedWithoutWaiting) {
  fixtures::TempDir dir;
  const Fifo fifo(dir / "pipe.json");
  fixtures::write_bytes(dir / "doc.json", "{}");
  // The steady clock ignores changes of the system time. The limit below catches slow answers; a
  // reader that truly blocked would hang here instead of failing.
  const auto t0 = std::chrono::steady_clock::now();
  for (const fs::path& special : {fifo.path, fs::path("/dev/zero")}) {
    EXPECT_EQ(util::special_file_error(special), special.string() + " is not a regular file");
    EXPECT_FALSE(util::read_file(special)) << special;
    const auto text = util::read_text_file(special, 1 << 20);
    ASSERT_FALSE(text) << special;
    // This reader's message leaves out the path, unlike special_file_error above.
    EXPECT_EQ(text.error(), "not a regular file");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));

  // Files, folders and missing paths keep their own answers.
  for (const fs::path& other : {dir / "doc.json", dir.path, dir / "missing.json"})
    EXPECT_EQ(util::special_file_error(other), std::nullopt) << other;
  EXPECT_EQ(util::read_file(dir / "doc.json"), "{}");
  EXPECT_EQ(*util::read_text_file(dir / "doc.json", 1 << 20), "{}");
  // For ordinary failures the error is the system's own wording.
  EXPECT_EQ(util::read_text_file(dir.path, 1 << 20).error(), "Is a directory");
  EXPECT_EQ(util::read_text_file(dir / "missing.json", 1 << 20).error(), "No such file or directory");
}

}  // namespace
