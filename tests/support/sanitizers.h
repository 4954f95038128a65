#pragma once
// How many times slower this build runs than a plain one: a sanitizer build checks every memory
// access (ThreadSanitizer most of all), so tests that bound a time or a number of frames scale
// the bound by this factor instead of failing on a correct but slower program.
//
//   EXPECT_LT(clock::now() - start, testing_support::kSlowdown * std::chrono::seconds(2));
namespace testing_support {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kSlowdown = 10;
#elif __has_feature(address_sanitizer)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace testing_support
