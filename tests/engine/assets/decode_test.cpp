/*
 * Writes small audio files into a temporary directory, decodes them and compares what comes back
 * with the signal that went in. Fixtures come from libsndfile, from FFmpeg or from bytes assembled
 * by hand, and one table of cases drives both the format test and the threaded one. Lossless
 * formats are checked sample by sample, lossy ones by length, level and pitch. The remaining tests
 * fix how unusable samples become 0, which error text each bad file gives, where the sample limit
 * lies, and that concurrent decodes match decodes made alone.
 */
#include "engine/assets/decode.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "tests/engine/assets/fixtures.h"
#include "tests/support/fifo.h"
#include "tests/support/signals.h"

namespace {

namespace ts = testing_support;
using fixtures::Channels;

constexpr int kRate = 44100;
// Half a second, 22050 frames. The size limit test derives its sample counts from this.
constexpr size_t kFrames = kRate / 2;

// Left a 440 Hz sine at -6 dB, right a 1 kHz sine at -12 dB: a swapped or mixed channel shows.
Channels source() { return {ts::sine(440.0, kRate, kFrames, 0.5), ts::sine(1000.0, kRate, kFrames, 0.25)}; }

// Frequency from the zero crossings between 10% and 90% of the signal.
double crossing_freq(const std::vector<float>& x, double rate) {
  // Skipping a tenth at each end keeps the padding and settling that lossy codecs add at the edges
  // out of the measurement.
  size_t a = x.size() / 10, b = x.size() * 9 / 10;
  size_t first = 0, last = 0, count = 0;
  for (size_t i = a + 1; i < b; ++i)
    if ((x[i - 1] < 0.0f) != (x[i] < 0.0f)) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  // With no crossing the unsigned count − 1 would wrap, and with one the span would be 0, so both
  // cases answer 0 Hz.
  if (count < 2) return 0.0;
  // Crossings lie half a period apart, so count of them span (count − 1) / 2 periods. Five
  // crossings over 200 samples at 44100 Hz are 2 periods in 4.535 ms, or 441 Hz.
  return (count - 1) / 2.0 / (double(last - first) / rate);
}

// One format to write and decode. A non-zero sf_format selects the libsndfile writer, and then
// muxer, encoder and bit_rate are not read.
struct Case {
  const char* name;
  // Supplies the extension. The case name is put in front of it, so the several "a.wav" rows do
  // not overwrite each other.
  const char* file;
  int sf_format;  // libsndfile format, or 0 for FFmpeg
  const char* muxer;
  const char* encoder;
  int bit_rate;
  double max_error;  // sample-exact bound for lossless codecs; < 0 for lossy (level and pitch compared)
};

// The integer bounds are one quantisation step: 1/32768 for 16 bits, 1/8388608 for 24.
// FourThreadsDecodeAtOnce picks rows by index (0, 6, 11 and 12), so inserting or reordering rows
// changes which formats it covers.
const Case kCases[] = {
    {"wav16", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, nullptr, 0, 1.0 / 32768},
    {"wav24", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, nullptr, nullptr, 0, 1.0 / 8388608},
    {"wav32f", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, nullptr, nullptr, 0, 0.0},
    {"aiff16", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, nullptr, nullptr, 0, 1.0 / 32768},
    {"aiff24", "a.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, nullptr, nullptr, 0, 1.0 / 8388608},
    {"caf16", "a.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, nullptr, nullptr, 0, 1.0 / 32768},
    {"flac16", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, nullptr, nullptr, 0, 1.0 / 32768},
    {"flac24", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, nullptr, nullptr, 0, 1.0 / 8388608},
    {"ogg_vorbis", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, nullptr, nullptr, 0, -1},
    {"ima_adpcm_wav", "a.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, nullptr, nullptr, 0, -1},
    {"ms_adpcm_wav", "a.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, nullptr, nullptr, 0, -1},
    {"mp3", "a.mp3", 0, "mp3", "libmp3lame", 192000, -1},
    {"aac_m4a", "a.m4a", 0, "ipod", "aac", 192000, -1},
    {"alac_m4a", "a.m4a", 0, "ipod", "alac", 0, 1.0 / 32768},
    {"matroska_flac", "a.mkv", 0, "matroska", "flac", 0, 1.0 / 32768},
    {"webm_vorbis", "a.webm", 0, "webm", "libvorbis", 160000, -1},
};

// An empty result means the file was written; otherwise it holds the writer's error text.
std::optional<std::string> write_case(const Case& c, const std::filesystem::path& path, const Channels& ch) {
  if (c.sf_format) return fixtures::write_sndfile(path, c.sf_format, ch, kRate);
  return fixtures::write_ffmpeg(path, c.muxer, c.encoder, ch, kRate, c.bit_rate);
}

TEST(Decode, EveryFormatMatchesItsSource) {
  fixtures::TempDir tmp;
  const Channels src = source();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto path = tmp / (std::string(c.name) + "-" + c.file);
    auto werr = write_case(c, path, src);
    ASSERT_FALSE(werr) << *werr;
    auto got = assets::decode(path);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->sample_rate, double(kRate));
    ASSERT_EQ(got->channels.size(), 2u);
    EXPECT_EQ(got->channels[0].size(), got->channels[1].size());
    for (size_t ch = 0; ch < 2; ++ch) {
      const auto& x = got->channels[ch];
      if (c.max_error >= 0) {
        // Has to stop the test on a wrong length, since the loop below reads kFrames samples from
        // the decoded channel.
        ASSERT_EQ(x.size(), kFrames);
        double worst = 0;
        for (size_t i = 0; i < kFrames; ++i) worst = std::max(worst, double(std::abs(x[i] - src[ch][i])));
        // The extra 1% absorbs rounding in the comparison. It leaves a bound of 0 at 0, so 32-bit
        // float has to match exactly.
        EXPECT_LE(worst, c.max_error * 1.01) << "channel " << ch;
      } else {
        // Lossy codecs: the length within a codec frame or two, the level within 0.5 dB and the
        // pitch within 1%.
        EXPECT_NEAR(double(x.size()), double(kFrames), 2400.0) << "channel " << ch;
        // The level is measured over the same middle stretch, frames 2205 to 19845, in the source
        // and in the result.
        double want_db = ts::to_db(ts::rms(src[ch], kFrames / 10, kFrames * 9 / 10));
        double got_db = ts::to_db(ts::rms(x, kFrames / 10, kFrames * 9 / 10));
        EXPECT_NEAR(got_db, want_db, 0.5) << "channel " << ch;
        // Each channel is held to its own pitch, so swapped channels fail even where the codec is
        // lossy.
        double want_hz = ch == 0 ? 440.0 : 1000.0;
        EXPECT_NEAR(crossing_freq(x, kRate), want_hz, want_hz * 0.01) << "channel " << ch;
      }
      EXPECT_TRUE(ts::all_clean(x));
    }
  }
}

// A single channel at 22050 Hz must come back with its own rate, channel count and length, neither
// resampled nor doubled to stereo.
TEST(Decode, MonoAndOtherRatesComeBackAsWritten) {
  fixtures::TempDir tmp;
  Channels mono = {ts::sine(300.0, 22050, 1000, 0.3)};
  ASSERT_FALSE(fixtures::write_sndfile(tmp / "m.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, mono, 22050));
  auto got = assets::decode(tmp / "m.wav");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->sample_rate, 22050.0);
  ASSERT_EQ(got->channels.size(), 1u);
  EXPECT_EQ(got->channels[0].size(), 1000u);
}

TEST(Decode, NonFiniteSamplesComeBackAsZero) {
  fixtures::TempDir tmp;
  std::vector<float> x = ts::sine(100.0, kRate, 64, 0.5);
  const float inf = std::numeric_limits<float>::infinity();
  x[3] = std::numeric_limits<float>::quiet_NaN();
  x[10] = inf;
  x[11] = -inf;
  // A float WAV is used because integer PCM has no way to store a NaN or an infinity. It also
  // keeps the other samples bit for bit, so they can be compared exactly.
  ASSERT_FALSE(fixtures::write_sndfile(tmp / "nan.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {x}, kRate));
  auto got = assets::decode(tmp / "nan.wav");
  ASSERT_TRUE(got.ok()) << got.error();
  const auto& y = got->channels[0];
  ASSERT_EQ(y.size(), 64u);
  for (size_t i = 0; i < y.size(); ++i) {
    if (i == 3 || i == 10 || i == 11)
      EXPECT_EQ(y[i], 0.0f) << i;
    else
      EXPECT_EQ(y[i], x[i]) << i;
  }
}

// A mono WAV of 64-bit float samples, written byte by byte (the fixture writers take floats).
std::string wav_f64(const std::vector<double>& x, int rate) {
  std::string b;
  // Shifting writes the low byte first, as WAV requires, whatever the byte order of the machine.
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(char(v >> (8 * k)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(char(v));
    b.push_back(char(v >> 8));
  };
  const uint32_t data = uint32_t(x.size() * 8);
  b += "RIFF";
  // The RIFF size counts what follows it: 4 for "WAVE", 24 for the format chunk with its header, 8
  // for the data header, then the samples. Twelve samples give 96 data bytes and a size of 132.
  u32(4 + 24 + 8 + data);
  b += "WAVEfmt ";
  u32(16);
  u16(3);  // IEEE float
  u16(1);
  u32(uint32_t(rate));
  // Bytes per second: one channel of 8 bytes per sample, so 352800 at 44100 Hz. The next two
  // fields are the 8 bytes per frame and the 64 bits per sample.
  u32(uint32_t(rate) * 8);
  u16(8);
  u16(64);
  b += "data";
  u32(data);
  for (double v : x) {
    uint64_t bits;
    // Copies the bit pattern of the double into an integer that can be shifted; a cast would
    // convert the value instead.
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k) b.push_back(char(bits >> (8 * k)));
  }
  return b;
}

// Samples no float holds come back as 0 in every float format: non-finite ones, and 64-bit ones
// beyond float's range, which would otherwise become infinities.
TEST(Decode, SamplesNoFloatHoldsComeBackAsZeroInEveryFloatFormat) {
  fixtures::TempDir tmp;
  const double inf = std::numeric_limits<double>::infinity();
  const double big = double(std::numeric_limits<float>::max());
  // 1e39 and -3.5e38 lie just beyond float's largest value of about 3.4028e38, while that value
  // itself must survive with either sign. 1e-300 is too small for a float and rounds to 0.
  const std::vector<double> x = {0.25, 1e300, -1e300, 1e39, -3.5e38, big, -big, inf, -inf,
                                 std::numeric_limits<double>::quiet_NaN(), 1e-300, -0.5};
  const std::vector<float> want = {0.25f, 0, 0, 0, 0, float(big), -float(big), 0, 0, 0, 0, -0.5f};
  fixtures::write_bytes(tmp / "f64.wav", wav_f64(x, kRate));
  auto got = assets::decode(tmp / "f64.wav");
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got->channels.size(), 1u);
  ASSERT_EQ(got->channels[0].size(), x.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(got->channels[0][i], want[i]) << i << ": " << x[i];
}

TEST(Decode, BadFilesGiveTheirErrorTexts) {
  fixtures::TempDir tmp;
  const auto missing = tmp / "missing.wav";
  auto a = assets::decode(missing);
  ASSERT_FALSE(a.ok());
  // A file that cannot be opened is reported with its path and the system's reason, unlike the
  // content errors below, which leave the path out.
  EXPECT_EQ(a.error(), "cannot open " + missing.string() + ": No such file or directory");

  fixtures::write_bytes(tmp / "notes.txt", "These are not the samples you are looking for.\n");
  auto b = assets::decode(tmp / "notes.txt");
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "unsupported audio file: Invalid data found when processing input");

  fixtures::write_bytes(tmp / "empty.wav", "");
  auto c = assets::decode(tmp / "empty.wav");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "unsupported audio file: Invalid data found when processing input");

  // A WAV cut inside its header.
  ASSERT_FALSE(fixtures::write_sndfile(tmp / "full.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, source(), kRate));
  // The RIFF header takes 12 bytes and the format chunk 24 more, so 30 bytes end in the middle of
  // the format chunk.
  fixtures::write_bytes(tmp / "cut.wav", fixtures::read_bytes(tmp / "full.wav").substr(0, 30));
  auto d = assets::decode(tmp / "cut.wav");
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), "unsupported audio file: Invalid data found when processing input");

  // A WAV whose header is whole but whose data stops before the first sample.
  fixtures::write_bytes(tmp / "nodata.wav", fixtures::read_bytes(tmp / "full.wav").substr(0, 44));
  // The 44 bytes kept are 12 of RIFF header, 24 of format chunk and 8 of data header. The format
  // is therefore recognised, and the error is about the missing samples.
  auto e = assets::decode(tmp / "nodata.wav");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error(), "file decoded to zero samples");

  // A WAV whose format tag names a codec nobody knows.
  std::string unknown = fixtures::read_bytes(tmp / "full.wav");
  // The format tag sits at offset 20, after the 12-byte RIFF header and the 8-byte chunk header.
  // It is stored low byte first, so 0x34, 0x12 reads as 0x1234.
  unknown[20] = '\x34';
  unknown[21] = '\x12';
  fixtures::write_bytes(tmp / "unknown.wav", unknown);
  auto g = assets::decode(tmp / "unknown.wav");
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error(), "no decoder: unknown codec (tag 0x1234)");

  auto dir = assets::decode(tmp.path);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "cannot open " + tmp.path.string() + ": Is a directory");

  ASSERT_FALSE(fixtures::write_video_only(tmp / "video.mkv"));
  auto f = assets::decode(tmp / "video.mkv");
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "no audio track in file");

  // A pipe or a device is refused at once, before anything waits on it.
  const Fifo fifo(tmp / "pipe.wav");
  // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so the
  // refusal has to come from the kind of file and not from its content. One second covers both
  // attempts.
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::filesystem::path& special : {fifo.path, std::filesystem::path("/dev/zero")}) {
    auto s = assets::decode(special);
    ASSERT_FALSE(s.ok()) << special;
    EXPECT_EQ(s.error(), special.string() + " is not a regular file");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(Decode, FilesBeyondTheSizeLimitAreRefused) {
  fixtures::TempDir tmp;
  ASSERT_FALSE(fixtures::write_sndfile(tmp / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, source(), kRate));
  // The limit counts samples over both channels: 2 × 22050 = 44100 are in the file, one more than
  // allowed here. The second call shows that a file of exactly the limit is accepted.
  auto big = assets::decode_capped(tmp / "a.wav", 2 * kFrames - 1);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "unsupported audio file: more than 44099 samples");
  EXPECT_TRUE(assets::decode_capped(tmp / "a.wav", 2 * kFrames).ok());
}

TEST(Decode, ATruncatedFileKeepsWhatWasWhole) {
  fixtures::TempDir tmp;
  ASSERT_FALSE(fixtures::write_sndfile(tmp / "full.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, source(), kRate));
  std::string bytes = fixtures::read_bytes(tmp / "full.flac");
  fixtures::write_bytes(tmp / "half.flac", bytes.substr(0, bytes.size() / 2));
  auto got = assets::decode(tmp / "half.flac");
  ASSERT_TRUE(got.ok()) << got.error();
  // Half the compressed bytes need not hold exactly half the frames, so the bounds are loose: more
  // than 5512 frames and fewer than the full 22050.
  EXPECT_GT(got->channels[0].size(), kFrames / 4);
  EXPECT_LT(got->channels[0].size(), kFrames);
  EXPECT_EQ(got->channels[0].size(), got->channels[1].size());
  EXPECT_TRUE(ts::all_clean(got->channels[0]));
}

TEST(Decode, OnlyLocalFilesOfAudioFormatsAreOpened) {
  fixtures::TempDir tmp;
  // A play list naming another file: the decoder must not follow it.
  ASSERT_FALSE(fixtures::write_sndfile(tmp / "real.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, source(), kRate));
  // The listed file exists and is a valid WAV, so the refusal cannot be put down to a missing or
  // broken target.
  fixtures::write_bytes(tmp / "list.ffconcat", "ffconcat version 1.0\nfile '" + (tmp / "real.wav").string() + "'\n");
  auto got = assets::decode(tmp / "list.ffconcat");
  ASSERT_FALSE(got.ok());
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the rest of the text open.
  EXPECT_EQ(got.error().rfind("unsupported audio file: ", 0), 0u) << got.error();
}

TEST(Decode, FourThreadsDecodeAtOnce) {
  fixtures::TempDir tmp;
  const Channels src = source();
  // In table order these are wav16, flac16, mp3 and aac_m4a: two files written by libsndfile and
  // two by FFmpeg.
  const Case* picks[] = {&kCases[0], &kCases[6], &kCases[11], &kCases[12]};
  std::vector<std::filesystem::path> files;
  // Results decoded one at a time serve as the reference. Lossy formats can then be compared
  // exactly too, because decoder output is set against decoder output and not against the source.
  std::vector<assets::Decoded> alone;
  for (const Case* c : picks) {
    files.push_back(tmp / (std::string(c->name) + "-" + c->file));
    ASSERT_FALSE(write_case(*c, files.back(), src));
    auto d = assets::decode(files.back());
    ASSERT_TRUE(d.ok()) << d.error();
    alone.push_back(std::move(d.value()));
  }
  // One counter per thread, so no two threads write the same element and no lock is needed. The
  // main thread reads them only after the joins.
  std::vector<int> mismatches(files.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < files.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        // Each thread starts at a different file and moves on each round: thread 1 reads files 1,
        // 2, 3, 0, 1, 2. Six rounds take every thread through all four files.
        auto d = assets::decode(files[(t + round) % files.size()]);
        if (!d.ok() || d->channels != alone[(t + round) % files.size()].channels) ++mismatches[t];
      }
    });
  // The threads hold references to the local vectors, so they have to finish before the counters
  // are read and before the function returns.
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < files.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
