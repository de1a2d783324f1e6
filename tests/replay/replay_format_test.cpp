// The replay's bytes and text: what is written reads back the same, and anything else is
// refused with one line, without a crash or a large allocation.
#include <gtest/gtest.h>

#include <functional>

#include "replay/Replay.h"
#include "replay/Verify.h"

namespace {

// Builds one valid replay and checks that it survives encoding, decoding and linking, then spoils
// it one way at a time and checks the refusal. Its fields agree with each other (6080 steps are 95
// seconds at 64 a second, and three taps cover its shots), so a changed copy fails for the change
// alone. WithReplay spoils fields before encoding; WithBytes spoils the encoded bytes and has
// Resealed mend the checksum. The bad texts go through both DecodeReplayText and VerifyReplay,
// which must give the same message.
Replay Sample() {
    Replay r;
    r.mode = "Infinity";
    r.rulesVersion = CurrentRulesVersion();
    r.fingerprint = CurrentConstantsFingerprint();
    r.level = 7;
    // Fills all 64 bits, so a seed cut to 32 on the way would not read back equal.
    r.seed = 0xFEDCBA9876543210ull;
    r.steps = 64 * 95;
    r.endCause = ReplayEnd::ShotLimit;
    r.result = {1234, 3, 5, 128, 99990, "ShotLimit", 95};
    r.inputs = {{0, ReplayInput::Kind::Tap, 0},
                {0, ReplayInput::Kind::Tap, 0},  // two taps in one step
                {300, ReplayInput::Kind::Continue, 0},
                {5000, ReplayInput::Kind::Tap, 0},
                {64 * 95, ReplayInput::Kind::End, uint8_t(ReplayEnd::ShotLimit)}};
    return r;
}

// Bytes with their checksum made right again, so a test reaches the field it means.
std::string Resealed(std::vector<uint8_t> b) {
    // Drops the old checksum, so the last four bytes must still be its place, whatever a change
    // did before them.
    b.resize(b.size() - 4);
    // The checksum is the standard CRC-32 (as zlib's), little-endian at the end.
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    // Low byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(c >> (8 * i)));
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string t;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t x : b) {
        // Old bits are left to fall off the top; fewer than six are still wanted when a byte comes
        // in.
        acc = acc << 8 | x;
        bits += 8;
        while (bits >= 6) t += k[(acc >> (bits -= 6)) & 63];
    }
    // Two or four bits left over are filled with zeros on the right, and no '=' is added: the
    // single byte 0xFF gives "_w".
    if (bits) t += k[(acc << (6 - bits)) & 63];
    return t;
}

TEST(ReplayFormat, WhatIsWrittenReadsBackTheSame) {
    const Replay r = Sample();
    const std::string text = EncodeReplayText(r);
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    Replay back;
    std::string error;
    ASSERT_TRUE(DecodeReplayText(text, back, error)) << error;
    EXPECT_EQ(back, r);
    // The text is the bytes, and the checksum the standard one.
    EXPECT_EQ(Resealed(EncodeReplay(r)), text);
    EXPECT_EQ(ReplayLink("http://localhost:8000/", r), "http://localhost:8000/#replay=" + text);
    EXPECT_EQ(ReplayLink("https://example.com/play/#old", r),
              "https://example.com/play/#replay=" + text);
}

TEST(ReplayFormat, TheTextComesFromATextALinkOrAFile) {
    const std::string text = EncodeReplayText(Sample());
    std::string got, error;
    for (const std::string& arg : {text, "http://localhost:8000/#replay=" + text,
                                   "https://x.example/#replay=" + text + "&verify=1"}) {
        // The text ends at the '&', so a further parameter in the link is not taken for part of
        // it.
        ASSERT_TRUE(ReplayTextFrom(arg, got, error)) << error;
        EXPECT_EQ(got, text);
    }
    EXPECT_FALSE(ReplayTextFrom("/no/such/replay", got, error));
    EXPECT_NE(error.find("/no/such/replay"), std::string::npos);
}

// The text is a function so that it is built when its test runs, not while the table is set up at
// program start. The last field is a piece of the expected message.
struct BadCase {
    const char* name;
    std::function<std::string()> text;
    const char* says;
};

// The change must leave four bytes at the end for Resealed to drop, which is why the cases insert
// and erase before end() - 4.
std::string WithBytes(const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> b = EncodeReplay(Sample());
    change(b);
    return Resealed(b);
}

// Relies on the encoder writing values out of range as they stand, so that the decoder is what
// refuses them.
std::string WithReplay(const std::function<void(Replay&)>& change) {
    Replay r = Sample();
    change(r);
    return EncodeReplayText(r);
}

const BadCase kBad[] = {
    {"Empty", [] { return std::string(); }, "empty"},
    {"TooLong", [] { return std::string(kMaxReplayText + 1, 'A'); }, "too long"},
    {"NotBase64", [] { return "Uk1Q!AAAAAA"; }, "not base64url"},
    {"ImpossibleLength", [] { return "Uk1QA"; }, "length"},
    {"NotAReplay", [] { return "SGVsbG8gd29ybGQh"; }, "not a replay"},
    {"FlippedByte",
     [] {
         std::string t = EncodeReplayText(Sample());
         // Puts in another letter of the alphabet, so the text still decodes to bytes and the
         // checksum has to catch it.
         t[t.size() / 2] = t[t.size() / 2] == 'A' ? 'B' : 'A';
         return t;
     },
     "checksum"},
    {"UnknownFormat", [] { return WithBytes([](auto& b) { b[3] = 9; }); }, "format 9"},
    {"CutShort", [] { return WithBytes([](auto& b) { b.erase(b.begin() + 20, b.end() - 4); }); },
     "cut short"},
    {"TrailingBytes", [] { return WithBytes([](auto& b) { b.insert(b.end() - 4, 0); }); },
     "after its inputs"},
    {"UnknownMode", [] { return WithBytes([](auto& b) { b[13] = 2; }); }, "mode"},
    {"LevelOutOfRange", [] { return WithReplay([](Replay& r) { r.level = kMaxReplayLevel + 1; }); },
     "level"},
    {"HighestNoPowerOfTwo", [] { return WithReplay([](Replay& r) { r.result.highest = 96; }); },
     "power of two"},
    {"TooLongARound", [] { return WithReplay([](Replay& r) { r.steps = kMaxReplaySteps + 1; }); },
     "length"},
    {"InputAfterTheEnd",
     [] {
         return WithReplay([](Replay& r) {
             r.inputs[3].step = r.steps + 1;
             r.inputs.pop_back();
             // ShotLimit calls for an end input, and that was just removed. With SlotsFull the
             // late tap, at step 6081 of 6080, is the only fault.
             r.endCause = ReplayEnd::SlotsFull;
         });
     },
     "after the round's end"},
    {"MoreShotsThanTaps", [] { return WithReplay([](Replay& r) { r.result.shots = 4; }); },
     "more shots"},
    {"EndNotLast",
     [] {
         return WithReplay([](Replay& r) {
             std::swap(r.inputs[3], r.inputs[4]);
             // After the swap the end stands before the tap at 5000. Giving it that step too keeps
             // the steps from running backwards, so only the order is wrong.
             r.inputs[3].step = r.inputs[4].step;
         });
     },
     "end input"},
    {"ClosedWithoutAnEnd", [] { return WithReplay([](Replay& r) { r.inputs.pop_back(); }); },
     "without an end input"},
    {"CountBeyondTheBytes",
     [] {
         // The input count's byte, claiming many more than the bytes that follow.
         Replay bare = Sample();
         bare.inputs.clear();
         // With no inputs the count is the last byte before the four of the checksum. The full
         // sample has it at the same place, where 0x7F claims 127 inputs instead of five.
         const size_t at = EncodeReplay(bare).size() - 4 - 1;  // the fields are the same
         return WithBytes([at](auto& b) { b[at] = 0x7F; });
     },
     "input count"},
    {"NotPacked",
     [] {
         return WithBytes([](auto& b) {
             // 0x81 0x00 spells 1 in two bytes, seven bits each with the low ones first, where
             // 0x01 would do. Refusing the longer form leaves a number one spelling.
             b[4] = 0x81;
             b.insert(b.begin() + 5, 0x00);
         });
     },
     "not packed"},
};

class BadReplays : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadReplays, AreRefusedWithOneLine) {
    const std::string text = GetParam().text();
    Replay out;
    std::string error;
    EXPECT_FALSE(DecodeReplayText(text, out, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Never played: the proof calls it bad.
    const ReplayVerdict v = VerifyReplay(text);
    EXPECT_EQ(v.code, 2);
    EXPECT_EQ(v.line, "");
    EXPECT_EQ(v.message, error);
}

// The case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Replays, BadReplays, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// These replays are well formed, so the refusal comes from VerifyReplay's own checks. Code 2 tells
// them from a round that was played and differed.
TEST(ReplayFormat, OtherRulesAreRefusedByName) {
    Replay r = Sample();
    r.rulesVersion += 1;
    ReplayVerdict v = VerifyReplay(EncodeReplayText(r));
    EXPECT_EQ(v.code, 2);
    EXPECT_NE(v.message.find("rules version " + std::to_string(r.rulesVersion)), std::string::npos)
        << v.message;
    // Starts afresh, or the changed rules version would still be there to be refused in place of
    // the fingerprint.
    r = Sample();
    r.fingerprint ^= 1;
    v = VerifyReplay(EncodeReplayText(r));
    EXPECT_EQ(v.code, 2);
    EXPECT_NE(v.message.find("other rule constants"), std::string::npos) << v.message;
    r = Sample();
    r.endCause = ReplayEnd::InPlay;
    // A round in play has no end yet, so its end input goes along with the cause.
    r.inputs.pop_back();
    v = VerifyReplay(EncodeReplayText(r));
    EXPECT_EQ(v.code, 2);
    EXPECT_NE(v.message.find("still in play"), std::string::npos) << v.message;
}

}  // namespace
