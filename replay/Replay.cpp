/*
 * Packs a recorded round into a few bytes, turns those into base64url text for files and links,
 * and reads both back with every field checked. The bytes are a mark, a format version, the
 * round's settings and result, its inputs, and a checksum over all of it. EncodeReplay and
 * DecodeReplay must name the fields in the same order, as nothing in the bytes labels them.
 * ReplayTextFrom finds the text in a command-line argument, and DecodeReplayText then judges it.
 * The last two functions print a result and compare a recorded one with a played one.
 */
#include "replay/Replay.h"

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Files.h"
#include "engine/Log.h"

namespace {

// These three bytes always encode to the four characters "Uk1Q", which LooksLikeText relies on;
// changing the mark means changing that text too.
constexpr uint8_t kMagic[3] = {'R', 'M', 'P'};
constexpr uint8_t kFormatVersion = 1;
constexpr size_t kCrcBytes = 4;
// Bumped whenever a rule of the round changes: older replays are then refused by name.
constexpr uint32_t kRulesVersion = 1;

// The values of the round's rules, as the round scene sets them up (a test holds the scene to
// them). Any change here changes the fingerprint, so a replay never plays under other rules.
constexpr std::pair<const char*, const char*> kRuleValues[] = {
    {"step", "1/64"},
    {"slots", "1+6+12"},
    {"merge.group", "3"},
    {"launcher.secondsPerLap", "3"},
    {"launcher.turnBackDegrees", "45"},
    {"orb.speed", "10"},
    {"laps.classic", "level*2+10+1"},
    {"laps.infinity", "99999"},
    {"laps.continue", "6"},
    {"random", "mt19937_64 seeded at the round's start"},
};

// The common reflected CRC-32, taking a byte at a time through a table that is built on the first
// call and then shared.
uint32_t Crc32(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One round for each bit of the byte, lowest first: a set bit shifts out and folds the
            // polynomial in, a clear one only shifts.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; from zero they would leave the sum
    // unchanged.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// No padding is written. Three bytes give four characters, a leftover byte gives two and a
// leftover pair three, which is what the reserve works out: for 4 bytes, (16 + 2) / 3 = 6.
std::string Base64Url(const std::vector<uint8_t>& b) {
    std::string out;
    out.reserve((b.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += kB64[(v >> s) & 63];
    }
    if (b.size() - i == 1) {
        // A lone 0x52 becomes "Ug": its top six bits are 20, and its last two, followed by four
        // zero bits, are 32.
        const uint32_t v = uint32_t(b[i]) << 16;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
    } else if (b.size() - i == 2) {
        const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
    }
    return out;
}

// Gives -1 for anything outside the alphabet, '=' included, so padded text is refused.
int B64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

bool FromBase64Url(std::string_view t, std::vector<uint8_t>& out, std::string& error) {
    // Four characters hold three bytes, and a remainder of one character has only six bits, too
    // few for a byte.
    if (t.size() % 4 == 1) {
        error = "not a replay: its text has a length no base64url text has";
        return false;
    }
    out.clear();
    out.reserve(t.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const int v = B64Value(t[i]);
        if (v < 0) {
            error = "not a replay: character " + std::to_string(i + 1) + " is not base64url";
            return false;
        }
        // Fewer than eight bits are left over between characters, so the mask never cuts one still
        // needed. For "Ug", acc is 0x520 with 12 bits; the top eight give 0x52 and four zero bits
        // remain. "Uk" would give the same byte but leaves a 4 behind, which the check after the
        // loop refuses, so the same bytes cannot come from two texts.
        acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // The unused low bits of the last character are zero in a text this game wrote.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        error = "not a replay: its last character has stray bits";
        return false;
    }
    return true;
}

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. Small numbers, the usual case for steps between inputs, take one byte.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// Lowest byte first by shifting, so the result does not depend on the machine's byte order.
void PutFixed64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Reads what Encode wrote, each field checked as it is read; the first fault is the error.
struct Reader {
    // Only a reference: the bytes must outlive the reader. The end lies before the checksum, so no
    // field can read into it.
    const std::vector<uint8_t>& b;
    size_t at;
    size_t end;
    std::string error;

    bool Fail(const std::string& what) {
        // Later failures keep the first message. The false returned lets a check report and give
        // up in one statement.
        if (error.empty()) error = what;
        return false;
    }
    bool Byte(uint8_t& v, const char* field) {
        if (at >= end) return Fail(std::string("replay cut short in ") + field);
        v = b[at++];
        return true;
    }
    // Refuses a value above max and a form longer than needed: 0x80 0x00 would also mean 0, but
    // its closing zero byte is rejected.
    bool Varint(uint64_t& v, uint64_t max, const char* field) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t c = 0;
            if (!Byte(c, field)) return false;
            // Only the shortest form: one replay, one text.
            if (c == 0 && shift > 0) return Fail(std::string("replay ") + field + " is not packed");
            // The tenth byte has room for one bit only, as 9 * 7 = 63 are already filled. Anything
            // above 1 would overflow or carry on, so it counts as too long.
            if (shift == 63 && c > 1) break;
            v |= uint64_t(c & 0x7F) << shift;
            if (!(c & 0x80)) {
                if (v > max)
                    return Fail(std::string("replay ") + field + " " + std::to_string(v) +
                                " is out of range (at most " + std::to_string(max) + ")");
                return true;
            }
        }
        return Fail(std::string("replay ") + field + " is too long a number");
    }
    bool Fixed64(uint64_t& v, const char* field) {
        // Comparing at with end first keeps the unsigned subtraction from wrapping.
        if (at > end || end - at < 8) return Fail(std::string("replay cut short in ") + field);
        v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(b[at + i]) << (8 * i);
        at += 8;
        return true;
    }
};

// Taking one away flips the lowest set bit and those under it: 8 & 7 is 0, while 12 & 11 is 8.
// Zero passes as well, for a round without a highest orb.
bool IsPowerOfTwoOrZero(uint64_t v) {
    return (v & (v - 1)) == 0;
}

}  // namespace

// Decoding puts these names into the result's end, where ReplayDifference compares them as text,
// so their spelling matters.
const char* ReplayEndName(ReplayEnd e) {
    switch (e) {
        case ReplayEnd::SlotsFull:
            return "SlotsFull";
        case ReplayEnd::LapsFinshed:
            return "LapsFinshed";
        case ReplayEnd::ShotLimit:
            return "ShotLimit";
        case ReplayEnd::Declined:
            return "Declined";
        case ReplayEnd::InPlay:
            return "InPlay";
    }
    return "InPlay";
}

uint32_t CurrentRulesVersion() {
    return kRulesVersion;
}

// The fingerprint is taken over this text, so reordering or renaming entries changes it just as a
// new value does.
std::string RuleConstantsText() {
    std::string s;
    for (const auto& [name, value] : kRuleValues) s += std::string(name) + "=" + value + "\n";
    return s;
}

uint64_t CurrentConstantsFingerprint() {
    // FNV-1a: the same on every platform, and enough to tell two sets of rules apart.
    uint64_t h = 0xcbf29ce484222325ull;
    // Read as unsigned char, so a byte above 127 would hash alike whether plain char is signed or
    // not.
    for (unsigned char c : RuleConstantsText()) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Inputs must be in step order, as each is stored by its distance from the one before. A mode
// other than "Infinity" is written as 0 and reads back as "Classic". The seconds and the end's
// name are not stored, because decoding derives them from the steps and the end cause.
std::vector<uint8_t> EncodeReplay(const Replay& r) {
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kFormatVersion);
    PutVarint(out, r.rulesVersion);
    PutFixed64(out, r.fingerprint);
    out.push_back(r.mode == "Infinity" ? 1 : 0);
    // Here and below, a negative value is written as 0; cast to unsigned it would become a huge
    // number.
    PutVarint(out, uint64_t(std::max(r.level, 0)));
    PutFixed64(out, r.seed);
    PutVarint(out, uint64_t(std::max<int64_t>(r.result.score, 0)));
    PutVarint(out, uint64_t(std::max(r.result.shots, 0)));
    PutVarint(out, uint64_t(std::max(r.result.merges, 0)));
    PutVarint(out, uint64_t(std::max(r.result.highest, 0)));
    PutVarint(out, uint64_t(std::max(r.result.laps, 0)));
    out.push_back(uint8_t(r.endCause));
    PutVarint(out, r.steps);
    PutVarint(out, r.inputs.size());
    uint32_t last = 0;
    for (const ReplayInput& in : r.inputs) {
        // The distance and the two-bit kind share one number: step 130 after step 100 with kind 1
        // is 30 * 4 + 1 = 121, a single byte. A tap has no argument byte, and decoding skips it
        // likewise.
        PutVarint(out, uint64_t(in.step - last) << 2 | uint8_t(in.kind));
        if (in.kind != ReplayInput::Kind::Tap) out.push_back(in.arg);
        last = in.step;
    }
    // Taken last, over everything before it, the mark and version included.
    const uint32_t crc = Crc32(out.data(), out.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(crc >> (8 * i)));
    return out;
}

std::string EncodeReplayText(const Replay& replay) {
    return Base64Url(EncodeReplay(replay));
}

// Leaves out untouched unless the whole replay passes, as the fields are read into a local copy
// that is moved out at the end.
bool DecodeReplay(const std::vector<uint8_t>& b, Replay& out, std::string& error) {
    if (b.size() < sizeof kMagic + 1 + kCrcBytes ||
        !std::equal(std::begin(kMagic), std::end(kMagic), b.begin())) {
        error = "not a replay (it does not start as one)";
        return false;
    }
    // Tested before the checksum, so another format is named as such instead of being called
    // damaged.
    if (b[3] != kFormatVersion) {
        error = "replay format " + std::to_string(b[3]) + " is not known (this game reads " +
                std::to_string(kFormatVersion) + ")";
        return false;
    }
    const size_t body = b.size() - kCrcBytes;
    uint32_t stored = 0;
    for (size_t i = 0; i < 4; ++i) stored |= uint32_t(b[body + i]) << (8 * i);
    // Checked before any field is read, so plain damage is reported as damage and not as some odd
    // field value.
    if (Crc32(b.data(), body) != stored) {
        error = "replay damaged (its checksum does not match)";
        return false;
    }
    Reader rd{b, sizeof kMagic + 1, body, {}};
    Replay r;
    uint64_t v = 0;
    uint8_t byte = 0;
    // Copies the reader's message out. In the returns below that use a comma, rd.Fail records the
    // message first and fail() then hands it on.
    auto fail = [&] {
        error = rd.error;
        return false;
    };
    if (!rd.Varint(v, UINT32_MAX, "rules version")) return fail();
    r.rulesVersion = uint32_t(v);
    if (!rd.Fixed64(r.fingerprint, "fingerprint")) return fail();
    if (!rd.Byte(byte, "mode")) return fail();
    if (byte > 1) return rd.Fail("replay mode " + std::to_string(byte) + " is not known"), fail();
    r.mode = byte == 1 ? "Infinity" : "Classic";
    if (!rd.Varint(v, kMaxReplayLevel, "level")) return fail();
    r.level = int32_t(v);
    if (!rd.Fixed64(r.seed, "seed")) return fail();
    if (!rd.Varint(v, INT32_MAX, "score")) return fail();
    r.result.score = int64_t(v);
    if (!rd.Varint(v, kMaxReplayInputs, "shots")) return fail();
    r.result.shots = int32_t(v);
    if (!rd.Varint(v, kMaxReplaySteps, "merges")) return fail();
    r.result.merges = int32_t(v);
    // 2^30 is the largest power of two an int32_t can hold.
    if (!rd.Varint(v, uint64_t(1) << 30, "highest orb")) return fail();
    if (!IsPowerOfTwoOrZero(v)) return rd.Fail("replay highest orb is no power of two"), fail();
    r.result.highest = int32_t(v);
    if (!rd.Varint(v, 10000000, "laps")) return fail();
    r.result.laps = int32_t(v);
    if (!rd.Byte(byte, "end")) return fail();
    if (byte > uint8_t(ReplayEnd::InPlay))
        return rd.Fail("replay end " + std::to_string(byte) + " is not known"), fail();
    r.endCause = ReplayEnd(byte);
    r.result.end = r.endCause == ReplayEnd::InPlay ? "" : ReplayEndName(r.endCause);
    if (!rd.Varint(v, kMaxReplaySteps, "length")) return fail();
    r.steps = uint32_t(v);
    r.result.seconds = double(r.steps) / kReplayStepsPerSecond;
    if (!rd.Varint(v, kMaxReplayInputs, "input count")) return fail();
    // Every input takes a byte at least: a count the bytes cannot hold is refused before
    // anything is allocated for it.
    if (v > body - rd.at) return rd.Fail("replay input count exceeds its bytes"), fail();
    r.inputs.reserve(size_t(v));
    uint64_t step = 0;
    size_t taps = 0;
    for (uint64_t i = 0; i < v; ++i) {
        uint64_t packed = 0;
        if (!rd.Varint(packed, uint64_t(kMaxReplaySteps) << 2 | 3, "input")) return fail();
        ReplayInput in;
        // The running sum has 64 bits and is checked against the round's length after every
        // addition, so it cannot wrap round to an earlier step.
        step += packed >> 2;
        if (step > r.steps)
            return rd.Fail("replay input " + std::to_string(i + 1) + " lies after the round's end"),
                   fail();
        in.step = uint32_t(step);
        const uint8_t kind = packed & 3;
        if (kind > uint8_t(ReplayInput::Kind::End))
            return rd.Fail("replay input " + std::to_string(i + 1) + " is of no known kind"),
                   fail();
        in.kind = ReplayInput::Kind(kind);
        if (in.kind != ReplayInput::Kind::Tap && !rd.Byte(in.arg, "input")) return fail();
        if (in.kind == ReplayInput::Kind::Tap) ++taps;
        if (in.kind == ReplayInput::Kind::Continue && in.arg != 0)
            return rd.Fail("replay continue " + std::to_string(i + 1) + " is of no known kind"),
                   fail();
        if (in.kind == ReplayInput::Kind::End) {
            // Only the round's last input, at its end, and saying how it ended.
            if (i + 1 != v || in.step != r.steps || in.arg != uint8_t(r.endCause) ||
                (r.endCause != ReplayEnd::ShotLimit && r.endCause != ReplayEnd::Declined))
                return rd.Fail("replay end input " + std::to_string(i + 1) +
                               " does not match the round's end"),
                       fail();
        }
        r.inputs.push_back(in);
    }
    if (rd.at != body) return rd.Fail("replay has bytes after its inputs"), fail();
    // A tap need not have become a shot, so more taps than shots is fine, but not the reverse.
    if (size_t(r.result.shots) > taps)
        return rd.Fail("replay counts more shots than it has taps"), fail();
    // Together with the check inside the loop this works both ways: an end input is there exactly
    // when the cause is ShotLimit or Declined.
    const bool closed = !r.inputs.empty() && r.inputs.back().kind == ReplayInput::Kind::End;
    if ((r.endCause == ReplayEnd::ShotLimit || r.endCause == ReplayEnd::Declined) && !closed)
        return rd.Fail("replay ends by its player without an end input"), fail();
    out = std::move(r);
    return true;
}

// The length is limited before any decoding, so an overlong text costs no memory for its bytes.
bool DecodeReplayText(std::string_view text, Replay& out, std::string& error) {
    if (text.size() > kMaxReplayText) {
        error = "replay too long (" + std::to_string(text.size()) + " characters, at most " +
                std::to_string(kMaxReplayText) + ")";
        return false;
    }
    if (text.empty()) {
        error = "no replay (the text is empty)";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!FromBase64Url(text, bytes, error)) return false;
    return DecodeReplay(bytes, out, error);
}

// The replay goes behind the '#', the part of an address that browsers do not send to the server.
// An address ending in "#top" loses that ending first.
std::string ReplayLink(const std::string& webUrl, const Replay& replay) {
    std::string base = webUrl.empty() ? "http://localhost:8000/" : webUrl;
    // A link names one replay: whatever fragment the address had gives way to it.
    if (const auto hash = base.find('#'); hash != std::string::npos) base.resize(hash);
    return base + "#replay=" + EncodeReplayText(replay);
}

namespace {

// The result points into the caller's text, which must outlive it. The casts matter because
// std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The text after "#replay=" up to the fragment's next field, when s holds one.
std::optional<std::string_view> FromLink(std::string_view s) {
    // Only the first "replay=" is looked at, and it must open the text or follow '#' or '&', so
    // "myreplay=" does not count.
    const auto at = s.find("replay=");
    if (at == std::string_view::npos || (at > 0 && s[at - 1] != '#' && s[at - 1] != '&'))
        return std::nullopt;
    // Seven is the length of "replay=". From "#replay=Uk1Q&x=1" this leaves "Uk1Q".
    std::string_view t = s.substr(at + 7);
    if (const auto amp = t.find('&'); amp != std::string_view::npos) t = t.substr(0, amp);
    return t;
}

// A cheap guess that decides between text and file name; the decoder does the real checking.
bool LooksLikeText(std::string_view s) {
    if (s.size() < 8) return false;
    for (char c : s)
        if (B64Value(c) < 0) return false;
    return s.substr(0, 4) == "Uk1Q";  // the mark's first bytes, as text
}

}  // namespace

// Tries a link first, then a file, then the argument itself as text. Success means only that some
// text was found, possibly empty or damaged; DecodeReplayText finds that out.
bool ReplayTextFrom(const std::string& argument, std::string& text, std::string& error) {
    const std::string_view arg = Trim(argument);
    if (arg.empty()) {
        error = "--replay wants a file, a replay's text or a link";
        return false;
    }
    if (auto t = FromLink(arg)) {
        text = std::string(*t);
        return true;
    }
    std::error_code ec;
    // An existing file wins even if its name looks like replay text. With the error code, a failed
    // lookup counts as no file instead of throwing.
    if (!LooksLikeText(arg) || std::filesystem::is_regular_file(argument, ec)) {
        std::string readError;
        // The extra 1024 bytes leave room for a link's address or blank space around the longest
        // text allowed.
        const auto bytes = eng::files::ReadFile(argument, &readError, kMaxReplayText + 1024);
        if (!bytes) {
            error = "cannot read the replay " + eng::Log::Quote(argument) + ": " + readError;
            return false;
        }
        // Raw bytes are turned into text, so the caller has one form to handle whatever the file
        // held.
        if (bytes->size() >= 3 &&
            std::equal(std::begin(kMagic), std::end(kMagic), bytes->begin())) {
            text = Base64Url(*bytes);  // a replay kept as bytes
            return true;
        }
        const std::string_view content =
            Trim(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (auto t = FromLink(content)) {
            text = std::string(*t);
            return true;
        }
        text = std::string(content);
        return true;
    }
    text = std::string(arg);
    return true;
}

std::string ReplayResultLine(const std::string& mode, const ReplayResult& r, int longestCascade,
                             int round) {
    // The ordered type keeps the keys as inserted; the library's plain one would sort them by
    // name.
    nlohmann::ordered_json line;
    if (round > 0) line["round"] = round;
    line["mode"] = mode;
    line["score"] = r.score;
    line["shots"] = r.shots;
    line["merges"] = r.merges;
    line["longestCascade"] = longestCascade;
    line["end"] = r.end;
    line["seconds"] = r.seconds;
    line["highest"] = r.highest;
    line["laps"] = r.laps;
    return line.dump();
}

std::string ReplayDifference(const ReplayResult& want, const ReplayResult& got) {
    std::ostringstream out;
    // Adds only fields that differ, and a comma only once something is written: "score 12 where
    // the replay recorded 10, laps 3 where the replay recorded 4".
    auto field = [&](const char* name, auto a, auto b) {
        if (a == b) return;
        if (out.tellp() > 0) out << ", ";
        out << name << " " << b << " where the replay recorded " << a;
    };
    field("score", want.score, got.score);
    field("shots", want.shots, got.shots);
    field("merges", want.merges, got.merges);
    field("highest orb", want.highest, got.highest);
    field("laps", want.laps, got.laps);
    field("end", want.end, got.end);
    // Compared exactly. A decoded replay has its steps divided by kReplayStepsPerSecond here, so
    // the played round must reach its seconds in a way that gives the same double.
    field("seconds", want.seconds, got.seconds);
    return out.str().empty() ? std::string() : "the round played differs: " + out.str();
}
