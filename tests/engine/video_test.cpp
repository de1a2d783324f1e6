/*
 * Tests the video reader, the sound decoder and the encoder against the built intro film. The
 * expected pictures come from intro::DrawFrame, the expected size, rate and length from the intro
 * constants, so a change to the intro needs the film built again before these tests hold. Damaged
 * copies are made from the good file's bytes, written to temporary files and opened by path. A bad
 * file may fail to open with an error or open and give fewer frames, and the tests accept only the
 * outcome they name.
 */
#include "engine/media/Video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/intro/IntroArt.h"

namespace eng::media {
namespace {

const std::string kIntro = std::string(RINGMERGE_BUILD_DATA) + "/brindlewick.mp4";

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id in the name keeps test runs going on at the same time apart. The unnamed stream
// is closed before the path is returned, so a reader finds all the bytes.
std::string TempFile(const std::string& name, const std::vector<char>& bytes) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) /
                              ("rm_video_" + std::to_string(::getpid()) + "_" + name))
                                 .string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// Root of the mean squared difference of the colour channels.
double Rms(const Bitmap& a, const Bitmap& b) {
    double sum = 0;
    size_t n = 0;
    // The index runs over a, so b must be at least as large; the decoder test asserts the frame's
    // size before it calls this.
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        // Every fourth byte is alpha, which is left out: it would add zeros for opaque pictures
        // and pull the result down.
        if (i % 4 == 3) continue;
        const double d = double(a.rgba[i]) - double(b.rgba[i]);
        sum += d * d;
        ++n;
    }
    // Being a root mean square, the result is in colour steps: if every channel is off by 3, it is
    // 3.
    return std::sqrt(sum / double(n));
}

TEST(VideoDecoder, ReadsTheBuiltIntroFrameByFrameAsItWasDrawn) {
    std::string error;
    auto d = VideoDecoder::Open(kIntro, &error);
    ASSERT_NE(d, nullptr) << error;
    const VideoInfo& in = d->info();
    EXPECT_EQ(in.width, intro::kWidth);
    EXPECT_EQ(in.height, intro::kHeight);
    EXPECT_DOUBLE_EQ(in.fps, intro::kFps);
    EXPECT_EQ(in.frameCount, intro::kFrames);
    EXPECT_DOUBLE_EQ(in.duration, double(intro::kFrames) / intro::kFps);
    EXPECT_TRUE(in.hasAudio);

    // The flight into the centre moves fast, so a frame off by one shows there.
    const int flying = 42, merged = intro::kMergedFrom + 8;
    Bitmap bm;
    int n = 0;
    while (d->NextFrame(bm)) {
        ASSERT_EQ(bm.width, intro::kWidth);
        ASSERT_EQ(bm.height, intro::kHeight);
        ASSERT_EQ(bm.rgba.size(), size_t(bm.width) * bm.height * 4);
        if (n == flying || n == merged) {
            SCOPED_TRACE(n);
            // Compression changes the pixels a little, so the frame need not match exactly. It
            // must be close to its own drawing and more than twice as far from both neighbours,
            // which catches a reader that is one frame early or late.
            const double same = Rms(bm, intro::DrawFrame(n));
            EXPECT_LT(same, 4.0);
            EXPECT_GT(Rms(bm, intro::DrawFrame(n - 1)), same * 2);
            EXPECT_GT(Rms(bm, intro::DrawFrame(n + 1)), same * 2);
        }
        if (n == merged) {
            // Inside the merged orb, below its digit: the palette's colour, in order.
            const int x = int(intro::kBoardX), y = int(intro::kBoardY + intro::kOrbRadius * 0.7f);
            // Rows follow each other without gaps, four bytes a pixel, so pixel (x, y) starts at
            // (y * width + x) * 4. Reading the channels one by one would show red and blue
            // swapped.
            const uint8_t* p = &bm.rgba[(size_t(y) * bm.width + x) * 4];
            const Color c = intro::MergedOrbColor();
            EXPECT_NEAR(p[0], c.r * 255, 8);
            EXPECT_NEAR(p[1], c.g * 255, 8);
            EXPECT_NEAR(p[2], c.b * 255, 8);
            EXPECT_EQ(p[3], 255);
        }
        ++n;
    }
    EXPECT_EQ(n, intro::kFrames);
    EXPECT_EQ(d->error(), "");
    EXPECT_FALSE(d->NextFrame(bm));  // and stays at the end
}

TEST(VideoDecoder, TheIntroSoundIsQuietAtFirstAndChimesAtTheMerge) {
    std::string error;
    const AudioClip clip = DecodeAudio(kIntro, &error);
    ASSERT_EQ(error, "");
    EXPECT_NEAR(clip.Seconds(), double(intro::kFrames) / intro::kFps, 0.1);
    // Loudest sample between two times in seconds, found by turning them into sample indexes with
    // kAudioRate. A clip that is too short makes at() throw, which fails the test instead of
    // reading past the end.
    auto peak = [&](double from, double to) {
        int m = 0;
        for (size_t i = size_t(from * kAudioRate); i < size_t(to * kAudioRate); ++i)
            m = std::max(m, std::abs(int(clip.samples.at(i))));
        return m;
    };
    EXPECT_LT(peak(0, 0.3), 300);
    EXPECT_GT(peak(1.6, 1.9), 5000);
}

TEST(VideoDecoder, MissingOrDamagedFilesFailWithAClearErrorOrEndEarly) {
    const std::vector<char> good = ReadAll(kIntro);
    ASSERT_GT(good.size(), 10000u);
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool opens;  // it may still open, with fewer frames
    };
    // The first two fifths, at least 4000 bytes given the check above: enough to open, too little
    // for all the frames.
    std::vector<char> cut(good.begin(), good.begin() + long(good.size() * 2 / 5));
    // The full length with only the first 64 bytes zeroed, so the refusal must come from the
    // content and not from a short file.
    std::vector<char> headless = good;
    std::fill(headless.begin(), headless.begin() + 64, '\0');
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'}, false},
        {"header_zeroed", headless, false},
        {"cut", cut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempFile(c.name, c.bytes);
        std::string error;
        auto d = VideoDecoder::Open(path, &error);
        ASSERT_EQ(d != nullptr, c.opens) << error;
        if (!d) {
            // A refused file must be named in its error.
            EXPECT_NE(error.find(path), std::string::npos) << error;
            continue;
        }
        Bitmap bm;
        int n = 0;
        while (d->NextFrame(bm)) ++n;
        EXPECT_LT(n, intro::kFrames);
        std::filesystem::remove(path);
    }

    std::string error;
    EXPECT_EQ(VideoDecoder::Open("/nonexistent/brindlewick.mp4", &error), nullptr);
    EXPECT_EQ(error, "'/nonexistent/brindlewick.mp4': No such file or directory");
    // The text of the failed Open is still in here and would let the last check pass by itself.
    error.clear();
    EXPECT_TRUE(DecodeAudio("/nonexistent/brindlewick.mp4", &error).samples.empty());
    EXPECT_NE(error, "");
}

// Run under the sanitizers: bytes changed anywhere in the file never crash the reader.
TEST(VideoDecoder, ScrambledBytesNeverCrash) {
    const std::vector<char> good = ReadAll(kIntro);
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::vector<char> bytes = good;
        // Early rounds hit the index at the front, later ones the pictures too.
        const size_t span = round < 4 ? std::min<size_t>(4096, bytes.size()) : bytes.size();
        for (int k = 0; k < 40; ++k) bytes[rng() % span] = char(rng());
        const std::string path = TempFile("scrambled", bytes);
        std::string error;
        if (auto d = VideoDecoder::Open(path, &error)) {
            Bitmap bm;
            // Damage may alter the frame count, so the loop has its own limit of ten times the
            // film's length. The check below allows twice the length, and a reader that runs on
            // fails there instead of looping forever.
            int n = 0;
            while (n < 10 * intro::kFrames && d->NextFrame(bm)) ++n;
            EXPECT_LE(n, 2 * intro::kFrames);
        } else {
            EXPECT_NE(error, "");
        }
        // Runs even when the video did not open, since the sound has its own way through the file.
        // Its result does not matter here, only that it returns.
        DecodeAudio(path, &error);
        std::filesystem::remove(path);
    }
}

TEST(VideoEncoder, RefusesOddSizesAndFramesOfTheWrongSizeAndLeavesNoPartialFile) {
    std::string error;
    const std::string path = TempFile("odd.mp4", {});
    // Only the width is odd here; the same call with 64 x 64 must succeed, which shows that the
    // size was the reason.
    EXPECT_EQ(VideoEncoder::Open(path, {63, 64, 30, nullptr}, &error), nullptr);
    EXPECT_NE(error, "");
    auto e = VideoEncoder::Open(path, {64, 64, 30, nullptr}, &error);
    ASSERT_NE(e, nullptr) << error;
    Bitmap wrong{32, 32, std::vector<uint8_t>(32 * 32 * 4, 0)};
    EXPECT_FALSE(e->AddFrame(wrong, &error));
    EXPECT_NE(error.find("wrong size"), std::string::npos) << error;
    // The encoder is destroyed without being finished, and its .part file must go with it. The
    // file at path itself was made by TempFile, so the test removes that one.
    e.reset();  // unfinished: no half-written file stays behind
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace eng::media
