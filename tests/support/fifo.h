#pragma once
// A named pipe made with mkfifo, for the tests of code that must refuse one instead of opening
// it. Opening a pipe for reading waits until a writer comes, so a test of code that wrongly opens
// it would hang: after `release_after` the pipe gets a writer that opens and closes it again and
// again, which ends any such wait (the test then fails on its time) until the object goes.
//
//   Fifo fifo(dir / "a.wav");
//   EXPECT_FALSE(assets::decode(fifo.path));
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

struct Fifo {
  std::filesystem::path path;
  std::atomic<bool> done{false};
  std::thread releaser;

  explicit Fifo(std::filesystem::path p, std::chrono::milliseconds release_after = std::chrono::seconds(5))
      : path(std::move(p)) {
    std::filesystem::create_directories(path.parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    releaser = std::thread([this, release_after] {
      const auto at = std::chrono::steady_clock::now() + release_after;
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() < at) continue;
        // Succeeds only while a reader waits on the pipe; the close gives it the end of the data.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~Fifo() {
    done = true;
    releaser.join();
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
};
