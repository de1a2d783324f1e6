#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A round as the inputs that decided it: its start, every input at its step of the round's own
// clock, and the result it must come to again.

// The round's clock runs this many steps a second of game time.
inline constexpr int kReplayStepsPerSecond = 64;

struct ReplayResult {  // the fields of the autoplay line
    int64_t score = 0;
    int32_t shots = 0, merges = 0, highest = 0, laps = 0;
    std::string end;     // the end cause, as the autoplay line writes it
    double seconds = 0;  // game seconds

    friend bool operator==(const ReplayResult&, const ReplayResult&) = default;
};

struct ReplayInput {
    enum class Kind : uint8_t {
        Tap = 0,       // a tap on the board: fire
        Continue = 1,  // the continue offer was taken: six more laps
        End = 2,       // the round was closed by its player (arg: the ReplayEnd)
    };
    uint32_t step = 0;  // of the round's clock
    Kind kind = Kind::Tap;
    uint8_t arg = 0;

    friend bool operator==(const ReplayInput&, const ReplayInput&) = default;
};

// How a round ended; the names are the autoplay line's.
enum class ReplayEnd : uint8_t {
    SlotsFull = 0,
    LapsFinshed = 1,
    ShotLimit = 2,  // the bot ends an Infinity round after its shots
    Declined = 3,   // the continue offer was turned down
    InPlay = 4,     // not ended: a kept round's replay so far
};
const char* ReplayEndName(ReplayEnd e);

struct Replay {
    std::string mode;  // "Classic" or "Infinity"
    uint32_t rulesVersion = 0;
    uint64_t fingerprint = 0;  // of the rule constants the round read
    ReplayResult result;       // what the round recorded

    int32_t level = 0;   // the player's level at the round's start
    uint64_t seed = 0;   // the random source is seeded with it as the round is made
    uint32_t steps = 0;  // the round's length (so far, while InPlay) in steps of its clock
    ReplayEnd endCause = ReplayEnd::InPlay;
    std::vector<ReplayInput> inputs;

    friend bool operator==(const Replay&, const Replay&) = default;
};

// Limits on what is read: a real round is far inside them.
inline constexpr size_t kMaxReplayText = 64 * 1024;
inline constexpr uint32_t kMaxReplaySteps = 2 * 3600 * kReplayStepsPerSecond;  // two hours
inline constexpr size_t kMaxReplayInputs = 20000;
inline constexpr int32_t kMaxReplayLevel = 100000;

// Binary form <-> text form (base64url, no padding). Decode checks everything and never
// throws; on failure it returns false and a one-line message.
bool DecodeReplayText(std::string_view text, Replay& out, std::string& error);
std::string EncodeReplayText(const Replay& replay);
std::vector<uint8_t> EncodeReplay(const Replay& replay);
bool DecodeReplay(const std::vector<uint8_t>& bytes, Replay& out, std::string& error);
uint32_t CurrentRulesVersion();
uint64_t CurrentConstantsFingerprint();  // of the constants this build runs with
// The rule values the fingerprint is of, one "name=value" a line.
std::string RuleConstantsText();

// A link to the page that plays it: base + "#replay=" + the text.
std::string ReplayLink(const std::string& webUrl, const Replay& replay);
// What --replay was given (a file's path, the text itself or a link) as the text; false with
// a one-line message when it is none of them or a file cannot be read.
bool ReplayTextFrom(const std::string& argument, std::string& text, std::string& error);

// The autoplay line's fields for a round (JSON, one line); round > 0 leads with its number.
std::string ReplayResultLine(const std::string& mode, const ReplayResult& r, int longestCascade,
                             int round = 0);
// What differs between the recorded result and the played one, in one line; empty if nothing.
std::string ReplayDifference(const ReplayResult& recorded, const ReplayResult& played);
