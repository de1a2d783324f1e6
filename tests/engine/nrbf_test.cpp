/*
 * Checks the NRBF reader and writer against streams written out by hand, so that a mistake shared
 * by both cannot hide. Hex, Text and Cat build the bytes, and GameData and GameDataBytes describe
 * one object as a record and as its stream. The error cases swap one field of a small valid stream
 * and compare the offset the reader reports. The date tests cover tick arithmetic first and then,
 * under a fixed time zone, the conversion to and from system_clock.
 */
#include "engine/nrbf/Nrbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>

namespace {

using namespace eng::nrbf;
using Bytes = std::vector<uint8_t>;

// Skips whatever is not a hex digit, so spaces only group the bytes for the eye. hi holds the
// first digit of a pair, or -1 between pairs: "0C 02" gives {12, 2}. A lone last digit is dropped.
Bytes Hex(std::string_view s) {
    Bytes out;
    int hi = -1;
    for (char c : s) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(uint8_t(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

// Adds neither a length nor a terminator; the caller puts the length byte in the Hex piece before
// it, such as 05 before "sound".
Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 2026-03-01 12:00:00 local: 2025 whole years from 0001 = 2025*365 + (506 - 20 + 5) leap days
// = 739616 days, plus Jan 31 + Feb 28 = 739675 days. Ticks = 739675 * 864000000000
// + 43200 * 10^7 = 639079632000000000 = 0x08DE778A108C2000; kind Local sets bit 63.
constexpr uint64_t kNoonTicks = 639079632000000000ull;
// Bit 63 turns the leading 0x08 into 0x88; Ticks() has to mask it off again to give kNoonTicks.
constexpr uint64_t kNoonLocalRaw = 0x88DE778A108C2000ull;

const char kLibrary[] = "RingMerge, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// The order of the members and the C++ type of each value both count, since the writer takes the
// type codes from them: int32_t gives 08, uint32_t gives 0F. A change here needs the same change
// in GameDataBytes.
ClassRecord GameData() {
    return {"GameData",
            kLibrary,
            {{"sound", true},
             {"music", false},
             {"level", int32_t{7}},
             {"highscore", uint32_t{4294967295u}},
             {"playcount", uint32_t{3}},
             {"todayshigh", uint32_t{0}},
             {"totalscore", uint32_t{10}},
             {"currscore", uint32_t{0}},
             {"currxp", int32_t{-1}},
             {"video", true},
             {"lastPlayedDate", DateTimeValue{kNoonLocalRaw}}}};
}

// All names come first, then one binary type per member, one primitive type per member, the
// library id and the values. Values are packed in member order without padding, numbers
// little-endian: level 7 is 07000000 right after the two Boolean bytes 01 00.
Bytes GameDataBytes() {
    return Cat({
        Hex("00 01000000 FFFFFFFF 01000000 00000000"),  // header: root 1, no headers, v1.0
        Hex("0C 02000000 40"),
        Text(kLibrary),  // library 2, 64-byte name
        Hex("05 01000000 08"),
        Text("GameData"),  // class, object 1
        Hex("0B000000"),   // 11 members
        Hex("05"),
        Text("sound"),
        Hex("05"),
        Text("music"),
        Hex("05"),
        Text("level"),
        Hex("09"),
        Text("highscore"),
        Hex("09"),
        Text("playcount"),
        Hex("0A"),
        Text("todayshigh"),
        Hex("0A"),
        Text("totalscore"),
        Hex("09"),
        Text("currscore"),
        Hex("06"),
        Text("currxp"),
        Hex("05"),
        Text("video"),
        Hex("0E"),
        Text("lastPlayedDate"),
        Hex("00 00 00 00 00 00 00 00 00 00 00"),  // all primitive
        Hex("01 01 08 0F 0F 0F 0F 0F 08 01 0D"),  // Bool Bool Int32 UInt32 x5 Int32 Bool DateTime
        Hex("02000000"),                          // library id
        Hex("01 00 07000000 FFFFFFFF 03000000 00000000 0A000000 00000000 FFFFFFFF 01"),
        Hex("00208C108A77DE88"),  // kNoonLocalRaw, little-endian
        Hex("0B"),
    });
}

TEST(NrbfWrite, GameDataMatchesHandWrittenStreamAndReadsBack) {
    const Bytes expected = GameDataBytes();
    EXPECT_EQ(Write(GameData()), expected);

    // Reads the bytes written by hand, not the writer's output, so each direction is checked on
    // its own.
    const ReadResult r = Read(expected);
    ASSERT_TRUE(r.record) << r.error;
    EXPECT_EQ(r.error, "");
    const ClassRecord& c = *r.record;
    EXPECT_EQ(c.className, "GameData");
    EXPECT_EQ(c.libraryName, kLibrary);
    // Stops the test on a wrong count, because members[10] is indexed next.
    ASSERT_EQ(c.members.size(), 11u);
    EXPECT_EQ(c.members[10].name, "lastPlayedDate");
    EXPECT_EQ(c.members[10].Type(), PrimType::DateTime);
    EXPECT_EQ(GetBool(c, "sound"), true);
    EXPECT_EQ(GetBool(c, "music"), false);
    EXPECT_EQ(GetInt32(c, "level"), 7);
    EXPECT_EQ(GetUInt32(c, "highscore"), 4294967295u);
    EXPECT_EQ(GetUInt32(c, "playcount"), 3u);
    EXPECT_EQ(GetUInt32(c, "todayshigh"), 0u);
    EXPECT_EQ(GetUInt32(c, "totalscore"), 10u);
    EXPECT_EQ(GetUInt32(c, "currscore"), 0u);
    EXPECT_EQ(GetInt32(c, "currxp"), -1);
    EXPECT_EQ(GetBool(c, "video"), true);
    const auto when = GetDateTime(c, "lastPlayedDate");
    ASSERT_TRUE(when);
    EXPECT_EQ(when->raw, kNoonLocalRaw);
    EXPECT_EQ(when->Ticks(), kNoonTicks);
    EXPECT_EQ(when->Kind(), DateKind::Local);

    // Wrong type or missing name gives nothing rather than a converted value.
    EXPECT_EQ(GetInt32(c, "highscore"), std::nullopt);
    EXPECT_EQ(GetBool(c, "level"), std::nullopt);
    // Names are matched by case, so "Sound" does not find "sound".
    EXPECT_EQ(GetBool(c, "Sound"), std::nullopt);
}

// The reader is tied to no class, library or set of members. Lookups go by name, so a record with
// members moved or added still reads, and an absent one gives nullopt.
TEST(NrbfRead, AnyMemberOrderAndUnknownMembers) {
    ClassRecord shuffled{"Other.Save",
                         "SomeOtherAssembly",
                         {{"lastPlayedDate", DateTimeValue{kNoonLocalRaw}},
                          {"futureThing", int64_t{-5}},
                          {"currxp", int32_t{-1}},
                          {"level", int32_t{42}},
                          {"ratio", 0.25},
                          {"sound", false}}};
    const ReadResult r = Read(Write(shuffled));
    ASSERT_TRUE(r.record) << r.error;
    EXPECT_EQ(r.record->libraryName, "SomeOtherAssembly");
    EXPECT_EQ(GetInt32(*r.record, "level"), 42);
    EXPECT_EQ(GetBool(*r.record, "sound"), false);
    EXPECT_EQ(GetInt32(*r.record, "currxp"), -1);
    EXPECT_EQ(GetInt64(*r.record, "futureThing"), -5);
    EXPECT_EQ(GetDouble(*r.record, "ratio"), 0.25);
    EXPECT_EQ(GetDateTime(*r.record, "lastPlayedDate")->raw, kNoonLocalRaw);
    EXPECT_EQ(GetUInt32(*r.record, "highscore"), std::nullopt);
}

// The multi-byte and text-carried types, hand-encoded, in a system class (no library).
TEST(NrbfRead, SystemClassWithEveryOtherType) {
    // Record type 04 has no library id, so the values follow the type codes at once. Char values
    // vary in width, one byte for 41 and three for E282AC, so a wrong width would shift every
    // value after them.
    const Bytes stream = Cat({
        Hex("00 01000000 FFFFFFFF 01000000 00000000"),
        Hex("04 01000000 01"),
        Text("S"),
        Hex("09000000"),
        Hex("01"),
        Text("c"),
        Hex("01"),
        Text("e"),
        Hex("01"),
        Text("d"),
        Hex("01"),
        Text("s"),
        Hex("01"),
        Text("i"),
        Hex("01"),
        Text("u"),
        Hex("01"),
        Text("b"),
        Hex("01"),
        Text("t"),
        Hex("01"),
        Text("q"),
        Hex("00 00 00 00 00 00 00 00 00"),
        Hex("03 03 05 0B 07 0E 0A 0C 10"),  // Char Char Decimal Single Int16 UInt16 SByte TimeSpan
                                            // UInt64
        Hex("41"),
        Hex("E282AC"),  // 'A', U+20AC
        Hex("06"),
        Text("-12.50"),   // decimal as text
        Hex("0000C03F"),  // 1.5f
        Hex("FEFF"),
        Hex("3412"),
        Hex("80"),
        Hex("FFFFFFFFFFFFFFFF"),  // TimeSpan -1 tick
        Hex("0100000000000080"),  // 2^63 + 1
        Hex("0B"),
    });
    const ReadResult r = Read(stream);
    ASSERT_TRUE(r.record) << r.error;
    const ClassRecord& c = *r.record;
    EXPECT_EQ(c.libraryName, "");
    EXPECT_EQ(Get<char16_t>(c, "c"), u'A');
    EXPECT_EQ(Get<char16_t>(c, "e"), u'\u20AC');
    // The decimal is kept as text; its trailing zero has to survive for the written stream to
    // match at the end.
    EXPECT_EQ(Get<DecimalValue>(c, "d"), DecimalValue{"-12.50"});
    EXPECT_EQ(Get<float>(c, "s"), 1.5f);
    // FE FF is 0xFFFE in little-endian order, which is -2 as a signed 16-bit number.
    EXPECT_EQ(Get<int16_t>(c, "i"), -2);
    EXPECT_EQ(Get<uint16_t>(c, "u"), 0x1234);
    EXPECT_EQ(Get<int8_t>(c, "b"), -128);
    EXPECT_EQ(Get<TimeSpanValue>(c, "t"), TimeSpanValue{-1});
    // Needs all 64 bits: going through a double would round the 1 away.
    EXPECT_EQ(Get<uint64_t>(c, "q"), 0x8000000000000001ull);
    // A library-less record is written back as a system class, byte for byte.
    EXPECT_EQ(Write(c), stream);
}

// A small valid stream split into fields, so each error case swaps one field and knows
// at which offset the reader should complain.
enum Field { kHead, kLib, kClass, kCount, kNames, kBinTypes, kPrimTypes, kLibId, kValues, kEnd };

// Holds one entry per Field value in stream order, as Build joins them in turn and Start adds up
// those before. Left unchanged, it is a valid stream with a = 7 and b = true.
struct Parts {
    std::string f[10] = {
        "00 01000000 FFFFFFFF 01000000 00000000",
        "0C 02000000 01 4C",  // library "L"
        "05 01000000 01 43",  // class "C"
        "02000000",
        "01 61 01 62",  // "a", "b"
        "00 00",
        "08 01",  // Int32, Boolean
        "02000000",
        "07000000 01",
        "0B",
    };
    Bytes Build() const {
        Bytes out;
        for (const auto& s : f) {
            const Bytes b = Hex(s);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    // Measures the text as it now stands, so a swapped field moves only the fields after it. The
    // header is 1 + 4 * 4 bytes, which puts kLib at 17, and the library record is 7, which puts
    // kClass at 24.
    size_t Start(Field which) const {
        size_t n = 0;
        for (int i = 0; i < which; ++i) n += Hex(f[i]).size();
        return n;
    }
};

TEST(NrbfRead, RejectsBadStreamsWithOffset) {
    struct Case {
        Field field;
        const char* hex;
        size_t at;  // offset within the field where the error is reported
        const char* message;
    };
    // Lengths are stored in groups of 7 bits, lowest first, so FFFFFFFF0F is 4 * 7 + 4 set bits,
    // or 4294967295. The 18 bytes left after the count are 4 of names, 2 + 2 of types, 4 of
    // library id, 5 of values and the end record. Count 01100000 is 0x1001, or 4097.
    const Case cases[] = {
        {kHead, "05 01000000 FFFFFFFF 01000000 00000000", 0, "serialization header"},
        {kHead, "00 01000000 00000000 01000000 00000000", 5, "header id is 0"},
        {kHead, "00 01000000 FFFFFFFF 02000000 00000000", 9, "version is 2.0"},
        {kLib, "07 02000000 01 4C", 0, "found record type 7"},
        {kLib, "0B", 0, "end record before any class"},
        {kLib, "0C 02000000 01 4C 0C 03000000 01 4D", 7, "second library record"},
        {kLib, "0C 02000000 FFFFFFFF0F", 5, "4294967295 bytes, over the 1048576 byte limit"},
        {kLib, "0C 02000000 FFFFFFFFFF01", 5, "longer than 5 bytes"},
        {kLib, "0C 02000000 02 C328", 6, "not valid UTF-8"},
        {kClass, "03 01000000 01 43", 0, "no member types"},
        {kClass, "05 09000000 01 43", 1, "not the header's root id 1"},
        {kClass, "05 01000000 7F 43", 5, "claims 127 bytes but only"},
        {kCount, "00000080", 0, "member count -2147483648"},
        {kCount, "FFFFFF7F", 0, "member count 2147483647"},
        {kCount, "01100000", 0, "member count 4097"},
        {kCount, "05000000", 0, "more than the 18 bytes left"},
        {kNames, "01 61 01 61", 2, "'a' appears twice"},
        {kBinTypes, "00 01", 1, "member 'b' has binary type 1 (String)"},
        {kBinTypes, "04 00", 0, "binary type 4 (Class)"},
        {kPrimTypes, "08 12", 1, "(String), which is not a primitive"},
        {kPrimTypes, "04 01", 0, "type code 4, which is not a primitive"},
        {kLibId, "03000000", 0, "library id 3, which no library record declared"},
        {kValues, "07000000 02", 4, "member 'b' (Boolean) is 2, not 0 or 1"},
        {kEnd, "", 0, "data ends inside the end record"},
        {kEnd, "0C", 0, "expected the end record"},
        {kEnd, "0B 00 00", 1, "2 byte(s) follow the end record"},
    };
    for (const Case& c : cases) {
        Parts p;
        p.f[c.field] = c.hex;
        const ReadResult r = Read(p.Build());
        // A kLib case with at = 5 expects "offset 22: ". The error must begin with this text, and
        // the colon keeps offset 2 from passing for 22.
        const std::string where = "offset " + std::to_string(p.Start(c.field) + c.at) + ": ";
        EXPECT_FALSE(r.record) << c.hex;
        EXPECT_EQ(r.error.rfind(where, 0), 0u) << c.hex << " -> " << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.hex << " -> " << r.error;
    }
    // A library-less class still needs its library record when it is type 5.
    Parts noLib;
    noLib.f[kLib] = "";
    EXPECT_NE(Read(noLib.Build()).error.find("no library record"), std::string::npos);
}

TEST(NrbfRead, RejectsBadValuesOfTheRarerTypes) {
    // In the first value the top byte 3F leaves the two kind bits at 0 and sets all 62 tick bits.
    // F09F9880 is valid UTF-8, but its character needs two 16-bit units, hence another message
    // than for the broken sequences.
    const struct {
        const char* type;
        const char* value;
        const char* message;
    } cases[] = {
        {"0D", "FFFFFFFFFFFFFF3F", "past 9999-12-31"},     // 2^62 - 1 ticks
        {"03", "FF", "not a UTF-8 encoded 16-bit"},        // no lead byte
        {"03", "F09F9880", "not a UTF-8 encoded 16-bit"},  // outside the 16-bit range
        {"03", "EDA080", "not valid UTF-8"},               // surrogate
        {"03", "C1BF", "not valid UTF-8"},                 // overlong
        {"05", "05 312E322E33", "not a decimal"},          // "1.2.3"
        {"05", "00", "not a decimal"},
    };
    for (const auto& c : cases) {
        Parts p;
        // Cuts the class down to the single member "a", so its value begins at kValues. The error
        // is expected there even when the bad byte comes later, as in "1.2.3".
        p.f[kCount] = "01000000";
        p.f[kNames] = "01 61";
        p.f[kBinTypes] = "00";
        p.f[kPrimTypes] = c.type;
        p.f[kValues] = c.value;
        const ReadResult r = Read(p.Build());
        EXPECT_FALSE(r.record) << c.value;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.value << " -> " << r.error;
        EXPECT_EQ(r.error.rfind("offset " + std::to_string(p.Start(kValues)), 0), 0u) << r.error;
    }
}

TEST(NrbfRead, EveryTruncationAndRandomInputFails) {
    const Bytes valid = GameDataBytes();
    // The end record is the last byte of the stream, so even the longest cut, one byte short, has
    // to fail.
    for (size_t n = 0; n < valid.size(); ++n) {
        const ReadResult r = Read(valid.data(), n);
        EXPECT_FALSE(r.record) << n;
        EXPECT_NE(r.error, "") << n;
    }
    EXPECT_FALSE(Read(nullptr, 0).record);

    // The fixed seed gives the same inputs on every run, so a failing index can be reproduced.
    // Length 0 can occur too.
    std::mt19937 rng(1234);
    for (int i = 0; i < 1000; ++i) {
        Bytes junk(rng() % 200);
        for (auto& b : junk) b = uint8_t(rng());
        const ReadResult r = Read(junk);
        EXPECT_FALSE(r.record) << i;
        EXPECT_NE(r.error, "") << i;
    }

    // Single-byte corruptions of a real stream: either refused, or a record that
    // survives another write and read unchanged.
    for (size_t at = 0; at < valid.size(); ++at) {
        Bytes bad = valid;
        // The mask lies between 1 and 255, never 0, so the byte really changes.
        bad[at] ^= uint8_t(1 + rng() % 255);
        const ReadResult r = Read(bad);
        if (!r.record) {
            EXPECT_NE(r.error, "");
            continue;
        }
        // Some changes still give a valid stream, for instance another value for level. Then the
        // two written streams have to agree with each other; neither is compared with bad.
        const Bytes again = Write(*r.record);
        const ReadResult r2 = Read(again);
        ASSERT_TRUE(r2.record) << at << ": " << r2.error;
        EXPECT_EQ(Write(*r2.record), again) << at;
    }
}

TEST(NrbfDateTime, CivilTicksArithmetic) {
    // Tick 0 is the start of 0001-01-01 and the last civil field counts 100 ns ticks. 1970-01-01
    // is 719162 days later: 719162 * 864000000000 = 621355968000000000.
    const struct {
        CivilTime civil;
        uint64_t ticks;
    } cases[] = {
        {{1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 1, 0, 0, 0, 0}, 621355968000000000ull},
        {{2026, 3, 1, 12, 0, 0, 0}, kNoonTicks},
        {{2024, 2, 29, 23, 59, 59, 9999999}, 638448479999999999ull},
        {{9999, 12, 31, 23, 59, 59, 9999999}, DateTimeValue::kMaxTicks},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CivilToTicks(c.civil), c.ticks) << c.civil.year;
        EXPECT_EQ(TicksToCivil(c.ticks), c.civil) << c.ticks;
    }
    // Fields out of range are refused, not carried into the next unit: 10000000 ticks would make a
    // full second. 1900 divides by 100 but not by 400, so it has no February 29.
    for (const CivilTime bad :
         {CivilTime{2026, 2, 29}, CivilTime{1900, 2, 29}, CivilTime{0, 1, 1},
          CivilTime{10000, 1, 1}, CivilTime{2026, 13, 1}, CivilTime{2026, 1, 1, 24},
          CivilTime{2026, 1, 1, 0, 0, 0, 10000000}})
        EXPECT_EQ(CivilToTicks(bad), std::nullopt) << bad.year << "-" << bad.month;
}

// Time zone dependent conversions, under a fixed zone three hours east of UTC with no DST.
class NrbfZone : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        // POSIX counts the offset westwards, so -3 means three hours ahead of UTC. tzset makes the
        // C library take up the new value.
        setenv("TZ", "<+03>-3", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Holds nothing if TZ was unset before the test; TearDown then removes the variable, as an
    // empty TZ is not the same as none.
    std::optional<std::string> saved_;
};

using std::chrono::system_clock;
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

// 2026-03-01 12:00:00 UTC.
const system_clock::time_point kNoonUtc =
    system_clock::time_point(std::chrono::seconds(1772366400));

TEST_F(NrbfZone, LocalKindsUseTheWallClock) {
    // Noon UTC is 15:00 on the wall in this zone, and the 0.1234567 s on top has to come through
    // both conversions.
    const auto t = kNoonUtc + std::chrono::duration_cast<system_clock::duration>(Ticks(1234567));
    const auto v = FromTimePoint(t);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Kind(), DateKind::Local);
    EXPECT_EQ(TicksToCivil(v->Ticks()), (CivilTime{2026, 3, 1, 15, 0, 0, 1234567}));
    EXPECT_EQ(ToTimePoint(*v), t);

    // Kind 0 and the ambiguous-hour marker read as local wall clock too.
    for (DateKind k : {DateKind::Unset, DateKind::Local, DateKind::LocalAmbiguousDst}) {
        // Noon on the wall in this zone is 09:00 UTC.
        EXPECT_EQ(ToTimePoint(DateTimeValue::Make(kNoonTicks, k)), kNoonUtc - std::chrono::hours(3))
            << int(k);
    }
}

TEST_F(NrbfZone, UtcKindIgnoresTheZone) {
    EXPECT_EQ(ToTimePoint(DateTimeValue::Make(kNoonTicks, DateKind::Utc)), kNoonUtc);
    // One tick before 1970 has to give -1, not wrap around in the unsigned tick count.
    EXPECT_EQ(
        ToTimePoint(DateTimeValue::Make(621355968000000000ull - 1, DateKind::Utc)),
        system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(Ticks(-1))));
    // Year 1 is past a nanosecond clock's reach; that must be refused, not wrapped.
    using namespace std::chrono;
    // A signed 64-bit count of nanoseconds reaches about 292 years, far below the 2000 asked for
    // here. A coarser clock can hold year 1, so there the check does not apply.
    if (duration_cast<hours>(system_clock::duration::max()).count() < 24 * 366 * 2000) {
        EXPECT_EQ(ToTimePoint(DateTimeValue::Make(0, DateKind::Utc)), std::nullopt);
        EXPECT_EQ(ToTimePoint(DateTimeValue::Make(0, DateKind::Local)), std::nullopt);
    }
}

}  // namespace
