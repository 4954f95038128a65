/*
 * Checks the pseudo-random generator against values worked out by hand, then the short random ids:
 * their shape, their alphabet, how rarely they repeat, and drawing them from several threads at
 * once.
 */
#include "engine/util/random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "engine/model/new_id.h"

namespace {

TEST(XorShift32, FollowsTheShiftsThirteenSeventeenFive) {
  util::XorShift32 r(1);
  // 1 ^ 1<<13 = 0x2001; ^ >>17 = 0x2001; ^ <<5 = 0x42021.
  EXPECT_EQ(r.next_u32(), 0x42021u);
  util::XorShift32 seeded(0x9E3779B9u), again(0x9E3779B9u);
  for (int i = 0; i < 1000; ++i) {
    const float d = seeded.next();
    ASSERT_GE(d, 0.0f);
    ASSERT_LT(d, 1.0f);
    ASSERT_EQ(d, again.next());
  }
  util::XorShift32 draw(1);
  // The float comes from the upper 24 bits: 0x42021 >> 8 is 0x420 = 1056, divided by 2^24. A float
  // holds 24 bits exactly, so the result cannot round up to 1.
  EXPECT_EQ(draw.next(), static_cast<float>(0x42021u >> 8) / 16777216.0f);
}

TEST(NewId, PrefixUnderscoreAndSixCharactersOfTheAlphabet) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = model::new_id("slice");
    ASSERT_EQ(id.size(), 12u);
    ASSERT_EQ(id.substr(0, 6), "slice_");
    for (char c : id.substr(6)) ASSERT_NE(model::kIdAlphabet.find(c), std::string_view::npos) << id;
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 1990u);  // 31^6 ids: collisions are rare
  // Every character of the alphabet turns up, and only those.
  std::set<char> chars;
  for (const auto& id : seen)
    for (char c : id.substr(6)) chars.insert(c);
  // About 12000 characters were drawn, some hundreds for each letter, so a missing one points to a
  // biased draw and not to chance.
  EXPECT_EQ(chars.size(), model::kIdAlphabet.size());
}

TEST(NewId, DrawsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::vector<std::string>> ids(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ids, t] {
      // Each thread appends only to its own vector, and the outer vector is sized beforehand, so
      // new_id is the only thing the threads share.
      for (int i = 0; i < 500; ++i) ids[size_t(t)].push_back(model::new_id("p"));
    });
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  EXPECT_GT(all.size(), 1990u);
}

}  // namespace
