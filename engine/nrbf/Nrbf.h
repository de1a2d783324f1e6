#pragma once
// Reader and writer for the .NET binary serialization stream, limited to one class
// record whose members are all primitives: the shape of the game's save file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng::nrbf {

// Type codes as they appear on the wire.
enum class PrimType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

const char* PrimTypeName(PrimType t);

enum class DateKind : uint8_t {
    Unset = 0,  // no zone recorded; read as local
    Utc = 1,
    Local = 2,
    LocalAmbiguousDst = 3,  // .NET's marker for the repeated hour; still local time
};

// The raw 64-bit DateTime: low 62 bits are 100 ns ticks since 0001-01-01, top 2 the kind.
struct DateTimeValue {
    uint64_t raw = 0;

    static constexpr uint64_t kTicksMask = (uint64_t{1} << 62) - 1;
    static constexpr uint64_t kMaxTicks = 3155378975999999999ull;  // 9999-12-31 23:59:59.9999999

    static DateTimeValue Make(uint64_t ticks, DateKind kind) {
        return {(ticks & kTicksMask) | (uint64_t(kind) << 62)};
    }
    uint64_t Ticks() const { return raw & kTicksMask; }
    DateKind Kind() const { return DateKind(raw >> 62); }
    friend bool operator==(DateTimeValue, DateTimeValue) = default;
};

struct TimeSpanValue {
    int64_t ticks = 0;  // 100 ns units, may be negative
    friend bool operator==(TimeSpanValue, TimeSpanValue) = default;
};

// Decimals travel as invariant-culture text ("-12.50"); we keep the text as is.
struct DecimalValue {
    std::string text;
    friend bool operator==(const DecimalValue&, const DecimalValue&) = default;
};

// Each wire type has its own C++ type, so a member's type is never out of step with its
// value. Char is one UTF-16 unit, as in .NET.
using Value =
    std::variant<bool, uint8_t, char16_t, DecimalValue, double, int16_t, int32_t, int64_t, int8_t,
                 float, TimeSpanValue, DateTimeValue, uint16_t, uint32_t, uint64_t>;

PrimType TypeOf(const Value& v);

struct Member {
    std::string name;
    Value value;

    PrimType Type() const { return TypeOf(value); }
};

// An empty libraryName means a system class (written without a library record).
struct ClassRecord {
    std::string className;
    std::string libraryName;
    std::vector<Member> members;

    const Member* Find(std::string_view name) const;
};

// Limits the reader enforces; Write does not check them, so a record past them, with
// duplicate member names, invalid UTF-8 or DateTime ticks beyond kMaxTicks will not read back.
constexpr size_t kMaxStringBytes = 1 << 20;
constexpr size_t kMaxMembers = 4096;

std::vector<uint8_t> Write(const ClassRecord& record);

struct ReadResult {
    std::optional<ClassRecord> record;
    std::string error;         // set exactly when record is empty; names the byte offset
    size_t bytesAfterEnd = 0;  // with ReadOptions::stopAtEnd: what followed the end record
};

// Strict by default. The .NET reader itself is more forgiving: it reads one record and
// stops, and it takes any non-zero Boolean byte as true.
struct ReadOptions {
    bool stopAtEnd = false;
    bool nonZeroIsTrue = false;
};

// Total: any input gives a record or an error. Unless options say otherwise, nothing may
// follow the end record and a Boolean is 0 or 1.
ReadResult Read(const uint8_t* data, size_t size, ReadOptions options = {});
inline ReadResult Read(const std::vector<uint8_t>& bytes, ReadOptions options = {}) {
    return Read(bytes.data(), bytes.size(), options);
}

// Typed lookups: nullopt when the member is missing or holds another type.
template <class T>
std::optional<T> Get(const ClassRecord& r, std::string_view name) {
    const Member* m = r.Find(name);
    if (!m) return std::nullopt;
    if (const T* v = std::get_if<T>(&m->value)) return *v;
    return std::nullopt;
}
inline std::optional<bool> GetBool(const ClassRecord& r, std::string_view name) {
    return Get<bool>(r, name);
}
inline std::optional<int32_t> GetInt32(const ClassRecord& r, std::string_view name) {
    return Get<int32_t>(r, name);
}
inline std::optional<uint32_t> GetUInt32(const ClassRecord& r, std::string_view name) {
    return Get<uint32_t>(r, name);
}
inline std::optional<int64_t> GetInt64(const ClassRecord& r, std::string_view name) {
    return Get<int64_t>(r, name);
}
inline std::optional<double> GetDouble(const ClassRecord& r, std::string_view name) {
    return Get<double>(r, name);
}
inline std::optional<DateTimeValue> GetDateTime(const ClassRecord& r, std::string_view name) {
    return Get<DateTimeValue>(r, name);
}

// Wall-clock fields of a DateTime; fraction is in 100 ns ticks (0..9999999).
struct CivilTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint32_t fraction = 0;
    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Pure calendar arithmetic, no time zone. Fields are not range-checked beyond what the
// tick count can hold: nullopt for dates outside 0001..9999 or out-of-range fields.
std::optional<uint64_t> CivilToTicks(const CivilTime& c);
CivilTime TicksToCivil(uint64_t ticks);

// What .NET writes for DateTime.Now: the local wall clock of t, kind Local.
// nullopt when the local time falls outside 0001..9999.
std::optional<DateTimeValue> FromTimePoint(std::chrono::system_clock::time_point t);

// Utc ticks convert directly; every other kind is taken as local wall-clock time and
// resolved with the current time zone (mktime). nullopt when the instant does not fit
// system_clock or the zone cannot resolve it.
std::optional<std::chrono::system_clock::time_point> ToTimePoint(DateTimeValue v);

}  // namespace eng::nrbf
