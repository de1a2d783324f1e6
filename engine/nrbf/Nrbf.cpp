/*
 * Writes and reads one class record of primitive members in the .NET binary serialization format,
 * and converts .NET ticks to and from civil dates and system_clock times. Write emits the header,
 * an optional library, the class description, the values and an end record into a growing buffer.
 * Read walks the same order with a bounds-checked cursor that keeps the first error and its
 * offset, and gives up at the first thing it cannot accept. The date functions share one scale:
 * 100 ns ticks counted from 0001-01-01.
 */
#include "engine/nrbf/Nrbf.h"

#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "engine/Log.h"

namespace eng::nrbf {

namespace {

// Types 2 and 3 are listed so that Read can refuse them with a precise message; Write does not
// produce them.
enum RecordType : uint8_t {
    kHeader = 0,
    kClassWithMembers = 3,
    kSystemClassWithMembers = 2,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
};

// One object and at most one library are written, so fixed ids are enough. Read accepts other ids
// as long as they agree with each other.
constexpr int32_t kObjectId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// 719162 days lie between 0001-01-01 and 1970-01-01; times kTicksPerDay that gives this number.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

const char* BinaryTypeName(uint8_t t) {
    static const char* const names[] = {"Primitive",   "String",        "Object",
                                        "SystemClass", "Class",         "ObjectArray",
                                        "StringArray", "PrimitiveArray"};
    // The code comes straight from the input, so it is bounded before it indexes the table.
    return t < 8 ? names[t] : "unknown";
}

// Guards the later cast to PrimType. Code 4 is a gap in the format; 17 and 18 stand for null and
// string, which are not primitives.
bool IsPrimType(uint8_t t) {
    return t >= 1 && t <= 16 && t != 4;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // Integer division truncates towards zero; the shift makes it round down for negative years,
    // which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day within the March-based year: March 1 gives 0. The 153/5 factor reproduces the run of 31
    // and 30 day months without a table.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make 400 years, and 719468 days separate 0000-03-01 from 1970-01-01. For
    // 2000-03-01, era is 5 and doe is 0, so the result is 730485 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365, or the last day of a leap year would
    // slip into the next one. For doe = 1460 this gives 1459 / 365 = 3, where a plain division
    // would give 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year but belong to the next calendar year.
    y = int(yoe + era * 400 + (m <= 2));
}

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// seconds + ticks since 1970 -> time_point, nullopt when the clock cannot hold it.
std::optional<std::chrono::system_clock::time_point> FromUnix(int64_t secs, int64_t frac) {
    using namespace std::chrono;
    // One second below the clock's maximum, which leaves room for the fraction added afterwards. A
    // clock with 64-bit nanoseconds reaches only about 292 years either side of 1970, far less
    // than .NET dates do.
    const int64_t limit = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
    if (secs >= limit || secs <= -limit) return std::nullopt;
    using Ticks = duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    // A clock coarser than 100 ns loses the finer part of the fraction here.
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(secs))) +
           duration_cast<system_clock::duration>(Ticks(frac));
}

// --- writing ---

class Out {
  public:
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // The byte length goes first, seven bits at a time from the low end, with the high bit set
    // while more follow: 300 becomes AC 02. The loop body runs at least once, so an empty string
    // still writes a zero byte.
    void String(std::string_view s) {
        uint64_t n = s.size();
        do {
            U8(uint8_t((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
            n >>= 7;
        } while (n);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Char(char16_t c) {
        // A lone surrogate has no UTF-8 form; .NET would substitute U+FFFD too.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) {
            U8(uint8_t(c));
        } else if (c < 0x800) {
            U8(uint8_t(0xC0 | (c >> 6)));
            U8(uint8_t(0x80 | (c & 0x3F)));
        } else {
            // Three bytes cover the rest of the 16-bit range: U+20AC becomes E2 82 AC.
            U8(uint8_t(0xE0 | (c >> 12)));
            U8(uint8_t(0x80 | ((c >> 6) & 0x3F)));
            U8(uint8_t(0x80 | (c & 0x3F)));
        }
    }

  private:
    // Shifting puts the lowest byte first whatever the byte order of the host.
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
};

// Copies the bit pattern, where a cast would convert the number: 1.0f gives 0x3F800000. Negative
// zero keeps its sign this way.
template <class T>
uint64_t Bits(T v) {
    static_assert(sizeof(T) <= 8);
    std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t> b;
    static_assert(sizeof(b) == sizeof(T));
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The stored C++ type alone selects the overload and so the number of bytes written. ReadValue
// must consume exactly the same layout for the matching type code.
struct ValueWriter {
    Out& o;
    void operator()(bool v) { o.U8(v ? 1 : 0); }
    void operator()(uint8_t v) { o.U8(v); }
    void operator()(int8_t v) { o.U8(uint8_t(v)); }
    void operator()(char16_t v) { o.Char(v); }
    // Decimals travel as length-prefixed text, not as binary digits.
    void operator()(const DecimalValue& v) { o.String(v.text); }
    void operator()(double v) { o.U64(Bits(v)); }
    void operator()(float v) { o.U32(uint32_t(Bits(v))); }
    void operator()(int16_t v) { o.U16(uint16_t(v)); }
    void operator()(uint16_t v) { o.U16(v); }
    void operator()(int32_t v) { o.U32(uint32_t(v)); }
    void operator()(uint32_t v) { o.U32(v); }
    void operator()(int64_t v) { o.U64(uint64_t(v)); }
    void operator()(uint64_t v) { o.U64(v); }
    void operator()(TimeSpanValue v) { o.U64(uint64_t(v.ticks)); }
    // The whole word is sent, so the kind travels with the ticks.
    void operator()(DateTimeValue v) { o.U64(v.raw); }
};

// --- reading ---

bool ValidUtf8(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are touched, so a sequence cut off at the end is
        // refused without reading past it.
        if (n - i < size_t(len)) return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest code point each length may carry, which rules out overlong forms: C0 80
        // decodes to 0, below the 0x80 needed for two bytes.
        static const uint32_t minForLen[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Takes an optional minus, at least one digit, and a point only with digits after it. "-12.5" and
// "007" pass; "+1", ".5", "5." and "1e3" do not.
bool ValidDecimalText(const std::string& s) {
    size_t i = s[0] == '-' ? 1 : 0;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (digits == 0) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t frac = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac;
        if (frac == 0) return false;
    }
    return i == s.size();
}

// Cursor over a borrowed buffer that must outlive it. Reads check the space first, so pos_ does
// not pass size_ and Left() cannot wrap around.
class In {
  public:
    In(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Pos() const { return pos_; }
    size_t Left() const { return size_ - pos_; }
    const std::string& Error() const { return error_; }

    // Only the first message is kept, as it comes from closest to the fault. Returning false lets
    // a caller fail and return in one statement.
    bool Fail(size_t at, const std::string& msg) {
        if (error_.empty()) error_ = "offset " + std::to_string(at) + ": " + msg;
        return false;
    }

    bool Need(size_t n, const std::string& what) {
        // Compares with what is left instead of adding n to the position, a sum that could wrap.
        if (Left() >= n) return true;
        return Fail(pos_, "data ends inside " + what + " (" + std::to_string(n) +
                              " byte(s) needed, " + std::to_string(Left()) + " left)");
    }

    bool U8(uint8_t& v, const std::string& what) {
        if (!Need(1, what)) return false;
        v = data_[pos_++];
        return true;
    }
    // n is at most 8, the bytes that fit in v.
    bool Le(uint64_t& v, int n, const std::string& what) {
        if (!Need(size_t(n), what)) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += size_t(n);
        return true;
    }
    bool I32(int32_t& v, const std::string& what) {
        uint64_t u;
        if (!Le(u, 4, what)) return false;
        v = int32_t(uint32_t(u));
        return true;
    }

    bool String(std::string& s, const std::string& what) {
        const size_t start = pos_;
        uint64_t len = 0;
        for (int i = 0;; ++i) {
            // Five groups of seven bits make 35 bits, so the 64-bit length cannot overflow before
            // the limit below is applied.
            if (i == 5) return Fail(start, "length prefix of " + what + " is longer than 5 bytes");
            uint8_t b = 0;
            if (!U8(b, "the length prefix of " + what)) return false;
            // Low group first: AC 02 gives 44 + 2 * 128 = 300.
            len |= uint64_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        // This limit and the next check come before the copy, so a false prefix cannot cause a
        // huge allocation.
        if (len > kMaxStringBytes) {
            return Fail(start, what + " claims " + std::to_string(len) + " bytes, over the " +
                                   std::to_string(kMaxStringBytes) + " byte limit");
        }
        if (len > Left()) {
            return Fail(start, what + " claims " + std::to_string(len) + " bytes but only " +
                                   std::to_string(Left()) + " remain");
        }
        if (!ValidUtf8(data_ + pos_, size_t(len))) return Fail(pos_, what + " is not valid UTF-8");
        s.assign(reinterpret_cast<const char*>(data_ + pos_), size_t(len));
        pos_ += size_t(len);
        return true;
    }

    // One UTF-16 unit sent as UTF-8, so 1 to 3 bytes and never a surrogate.
    bool Char(char16_t& c, const std::string& what) {
        const size_t start = pos_;
        uint8_t b0;
        if (!U8(b0, what)) return false;
        // Four-byte sequences are refused because their code points need two UTF-16 units. A stray
        // continuation byte also ends up with length 0.
        int len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
        if (len == 0) return Fail(start, what + " is not a UTF-8 encoded 16-bit character");
        if (!Need(size_t(len - 1), what)) return false;
        // Runs from the lead byte, so overlong forms and surrogates fail here and the value
        // decoded below fits in 16 bits.
        if (!ValidUtf8(data_ + start, size_t(len)))
            return Fail(start, what + " is not valid UTF-8");
        uint32_t cp = len == 1 ? b0 : len == 2 ? b0 & 0x1F : b0 & 0x0F;
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (data_[start + k] & 0x3F);
        pos_ = start + size_t(len);
        c = char16_t(cp);
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    std::string error_;
};

// The casts in each case choose the variant alternative that is stored, and with it the type
// TypeOf later reports. The text in what serves only the error messages.
bool ReadValue(In& in, PrimType t, const std::string& what, const ReadOptions& options,
               Value& out) {
    uint64_t u = 0;
    // Taken before reading, so a message about a bad value points to its first byte.
    const size_t at = in.Pos();
    switch (t) {
        case PrimType::Boolean: {
            uint8_t b = 0;
            if (!in.U8(b, what)) return false;
            // With nonZeroIsTrue a byte such as 2 is read as true; otherwise it is an error.
            if (b > 1 && !options.nonZeroIsTrue)
                return in.Fail(at, what + " is " + std::to_string(b) + ", not 0 or 1");
            out = b != 0;
            return true;
        }
        case PrimType::Byte:
            if (!in.Le(u, 1, what)) return false;
            out = uint8_t(u);
            return true;
        case PrimType::SByte:
            if (!in.Le(u, 1, what)) return false;
            // Narrowed to eight bits first, so that FF becomes -1 and not 255.
            out = int8_t(uint8_t(u));
            return true;
        case PrimType::Char: {
            char16_t c = 0;
            if (!in.Char(c, what)) return false;
            out = c;
            return true;
        }
        case PrimType::Decimal: {
            DecimalValue d;
            if (!in.String(d.text, what)) return false;
            // The empty case is refused first, so the validator sees at least one character.
            if (d.text.empty() || !ValidDecimalText(d.text)) {
                return in.Fail(at, what + " is not a decimal number");
            }
            out = std::move(d);
            return true;
        }
        case PrimType::Double: {
            if (!in.Le(u, 8, what)) return false;
            double d;
            std::memcpy(&d, &u, 8);
            out = d;
            return true;
        }
        case PrimType::Single: {
            if (!in.Le(u, 4, what)) return false;
            const uint32_t b = uint32_t(u);
            float f;
            std::memcpy(&f, &b, 4);
            out = f;
            return true;
        }
        case PrimType::Int16:
            if (!in.Le(u, 2, what)) return false;
            out = int16_t(uint16_t(u));
            return true;
        case PrimType::UInt16:
            if (!in.Le(u, 2, what)) return false;
            out = uint16_t(u);
            return true;
        case PrimType::Int32:
            if (!in.Le(u, 4, what)) return false;
            out = int32_t(uint32_t(u));
            return true;
        case PrimType::UInt32:
            if (!in.Le(u, 4, what)) return false;
            out = uint32_t(u);
            return true;
        case PrimType::Int64:
            if (!in.Le(u, 8, what)) return false;
            out = int64_t(u);
            return true;
        case PrimType::UInt64:
            if (!in.Le(u, 8, what)) return false;
            out = u;
            return true;
        case PrimType::TimeSpan:
            if (!in.Le(u, 8, what)) return false;
            out = TimeSpanValue{int64_t(u)};
            return true;
        case PrimType::DateTime: {
            if (!in.Le(u, 8, what)) return false;
            const DateTimeValue v{u};
            // Refused here, so that a date which was read stays within the range the conversions
            // below work with.
            if (v.Ticks() > DateTimeValue::kMaxTicks) {
                return in.Fail(
                    at, what + " has " + std::to_string(v.Ticks()) + " ticks, past 9999-12-31");
            }
            out = v;
            return true;
        }
    }
    // Reached only by a type that matches no case. Read filters the codes with IsPrimType
    // beforehand.
    return in.Fail(at, what + " has an unsupported type");
}

// Names come from the file: their bytes must not reach a log line raw.
std::string Quote(const std::string& s) {
    return Log::Quote(s);
}

}  // namespace

const char* PrimTypeName(PrimType t) {
    switch (t) {
        case PrimType::Boolean:
            return "Boolean";
        case PrimType::Byte:
            return "Byte";
        case PrimType::Char:
            return "Char";
        case PrimType::Decimal:
            return "Decimal";
        case PrimType::Double:
            return "Double";
        case PrimType::Int16:
            return "Int16";
        case PrimType::Int32:
            return "Int32";
        case PrimType::Int64:
            return "Int64";
        case PrimType::SByte:
            return "SByte";
        case PrimType::Single:
            return "Single";
        case PrimType::TimeSpan:
            return "TimeSpan";
        case PrimType::DateTime:
            return "DateTime";
        case PrimType::UInt16:
            return "UInt16";
        case PrimType::UInt32:
            return "UInt32";
        case PrimType::UInt64:
            return "UInt64";
    }
    return "unknown";
}

PrimType TypeOf(const Value& v) {
    // Must follow the order of the alternatives in Value. The assert compares only the counts, so
    // swapping two alternatives would still compile and report wrong types.
    static constexpr PrimType byIndex[] = {
        PrimType::Boolean, PrimType::Byte,   PrimType::Char,     PrimType::Decimal,
        PrimType::Double,  PrimType::Int16,  PrimType::Int32,    PrimType::Int64,
        PrimType::SByte,   PrimType::Single, PrimType::TimeSpan, PrimType::DateTime,
        PrimType::UInt16,  PrimType::UInt32, PrimType::UInt64};
    static_assert(std::size(byIndex) == std::variant_size_v<Value>);
    return byIndex[v.index()];
}

// Linear search that returns null when the name is absent. The pointer leads into members and is
// lost when that vector reallocates.
const Member* ClassRecord::Find(std::string_view name) const {
    for (const Member& m : members) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

// Read refuses repeated names and more than kMaxMembers members, so a record meant to be read back
// has to respect both.
std::vector<uint8_t> Write(const ClassRecord& record) {
    Out o;
    o.U8(kHeader);
    o.I32(kObjectId);  // root
    o.I32(-1);         // no remoting headers
    // Major and minor version, 1.0, the only one Read accepts.
    o.I32(1);
    o.I32(0);

    // An empty library name marks a system class, which has neither a library record nor a library
    // id after its type codes.
    const bool system = record.libraryName.empty();
    if (!system) {
        // Must precede the class record, which refers to the library by this id.
        o.U8(kBinaryLibrary);
        o.I32(kLibraryId);
        o.String(record.libraryName);
    }
    o.U8(system ? kSystemClassWithMembersAndTypes : kClassWithMembersAndTypes);
    o.I32(kObjectId);
    o.String(record.className);
    o.I32(int32_t(record.members.size()));
    // The format lists all names, then all binary types, then all type codes, so these loops
    // cannot be merged into one per member.
    for (const Member& m : record.members) o.String(m.name);
    for (size_t i = 0; i < record.members.size(); ++i) o.U8(0);  // all primitive
    for (const Member& m : record.members) o.U8(uint8_t(m.Type()));
    if (!system) o.I32(kLibraryId);

    // Values follow without tags or separators; the type codes above are what tells a reader where
    // each one ends.
    for (const Member& m : record.members) std::visit(ValueWriter{o}, m.value);
    o.U8(kMessageEnd);
    return std::move(o.bytes);
}

ReadResult Read(const uint8_t* data, size_t size, ReadOptions options) {
    // Stands in for null data. The size is then 0, so the first read fails with a normal error and
    // nothing is dereferenced.
    static const uint8_t kEmpty = 0;
    In in(data ? data : &kEmpty, data ? size : 0);
    auto fail = [&in]() { return ReadResult{std::nullopt, in.Error()}; };

    uint8_t rt;
    if (!in.U8(rt, "the header record")) return fail();
    if (rt != kHeader) {
        in.Fail(0, "expected the serialization header (record type 0), found record type " +
                       std::to_string(rt));
        return fail();
    }
    int32_t rootId, headerId, major, minor;
    if (!in.I32(rootId, "the header's root id") || !in.I32(headerId, "the header's header id"))
        return fail();
    const size_t versionAt = in.Pos();
    if (!in.I32(major, "the header's major version") ||
        !in.I32(minor, "the header's minor version"))
        return fail();
    if (headerId != -1) {
        // Offset 5 is where the header id starts, after one byte of record type and four of root
        // id.
        in.Fail(5, "header id is " + std::to_string(headerId) + ", expected -1");
        return fail();
    }
    if (major != 1 || minor != 0) {
        in.Fail(versionAt, "format version is " + std::to_string(major) + "." +
                               std::to_string(minor) + ", expected 1.0");
        return fail();
    }

    ClassRecord rec;
    bool haveLibrary = false;
    int32_t libraryId = 0;
    std::string libraryName;
    // Passes over at most one library record and leaves at the class record; other record types
    // end in an error.
    for (;;) {
        const size_t at = in.Pos();
        if (!in.U8(rt, "the record type after the header")) return fail();
        if (rt == kBinaryLibrary) {
            if (haveLibrary) {
                in.Fail(at, "a second library record; only one class is supported");
                return fail();
            }
            haveLibrary = true;
            if (!in.I32(libraryId, "the library id") || !in.String(libraryName, "the library name"))
                return fail();
            continue;
        }
        if (rt == kClassWithMembersAndTypes || rt == kSystemClassWithMembersAndTypes) break;
        if (rt == kClassWithMembers || rt == kSystemClassWithMembers) {
            in.Fail(at, "class record type " + std::to_string(rt) +
                            " carries no member types and is not supported");
        } else if (rt == kMessageEnd) {
            in.Fail(at, "end record before any class record");
        } else {
            in.Fail(at, "expected a library (12) or class (4, 5) record, found record type " +
                            std::to_string(rt));
        }
        return fail();
    }
    const bool system = rt == kSystemClassWithMembersAndTypes;

    const size_t idAt = in.Pos();
    int32_t objectId;
    if (!in.I32(objectId, "the class's object id")) return fail();
    // Only one object is supported, so the class has to be the root the header announced.
    if (objectId != rootId) {
        in.Fail(idAt, "object id " + std::to_string(objectId) + " is not the header's root id " +
                          std::to_string(rootId));
        return fail();
    }
    if (!in.String(rec.className, "the class name")) return fail();

    const size_t countAt = in.Pos();
    int32_t count;
    if (!in.I32(count, "the member count")) return fail();
    // Each member costs at least a name length, a binary type, a type code and one value byte.
    if (count < 0 || size_t(count) > kMaxMembers || size_t(count) > in.Left() / 4) {
        in.Fail(countAt, "member count " + std::to_string(count) + " is negative, over the " +
                             std::to_string(kMaxMembers) + " limit, or more than the " +
                             std::to_string(in.Left()) + " bytes left can hold");
        return fail();
    }
    const size_t n = size_t(count);

    // The count has been checked against both the limit and the bytes left, so this allocation
    // stays in proportion to the input.
    rec.members.resize(n);
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < n; ++i) {
        const size_t at = in.Pos();
        if (!in.String(rec.members[i].name, "the name of member " + std::to_string(i)))
            return fail();
        // Find returns the first match, so a second member of the same name could not be reached
        // by it.
        if (!seen.insert(rec.members[i].name).second) {
            in.Fail(at, "member name " + Quote(rec.members[i].name) + " appears twice");
            return fail();
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t at = in.Pos();
        uint8_t bt;
        if (!in.U8(bt, "the binary type of member " + Quote(rec.members[i].name))) return fail();
        // Nonzero types change how the member is laid out in the data, so parsing cannot continue
        // past one.
        if (bt != 0) {
            in.Fail(at, "member " + Quote(rec.members[i].name) + " has binary type " +
                            std::to_string(bt) + " (" + BinaryTypeName(bt) +
                            "); only primitive members are supported");
            return fail();
        }
    }
    // Held back because the values come only after all type codes and, for a non-system class, the
    // library id.
    std::vector<PrimType> types(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = in.Pos();
        uint8_t pt;
        if (!in.U8(pt, "the type of member " + Quote(rec.members[i].name))) return fail();
        if (!IsPrimType(pt)) {
            in.Fail(at, "member " + Quote(rec.members[i].name) + " has type code " +
                            std::to_string(pt) +
                            (pt == 18 ? " (String), which is not a primitive"
                                      : ", which is not a primitive type"));
            return fail();
        }
        types[i] = PrimType(pt);
    }
    if (!system) {
        const size_t at = in.Pos();
        int32_t classLibrary;
        if (!in.I32(classLibrary, "the class's library id")) return fail();
        // libraryId is 0 until a library record is read, so without the flag a class naming id 0
        // would pass with no library declared.
        if (!haveLibrary || classLibrary != libraryId) {
            in.Fail(at, "the class names library id " + std::to_string(classLibrary) +
                            ", which no library record declared");
            return fail();
        }
        // Taken only here, so a library record ahead of a system class is accepted but its name is
        // dropped.
        rec.libraryName = std::move(libraryName);
    }

    for (size_t i = 0; i < n; ++i) {
        const std::string what =
            "member " + Quote(rec.members[i].name) + " (" + PrimTypeName(types[i]) + ")";
        if (!ReadValue(in, types[i], what, options, rec.members[i].value)) return fail();
    }

    const size_t endAt = in.Pos();
    if (!in.U8(rt, "the end record")) return fail();
    if (rt != kMessageEnd) {
        in.Fail(endAt, "expected the end record (11) after the members, found record type " +
                           std::to_string(rt));
        return fail();
    }
    // With stopAtEnd the record may be the start of longer data.
    if (in.Left() != 0 && !options.stopAtEnd) {
        in.Fail(in.Pos(), std::to_string(in.Left()) + " byte(s) follow the end record");
        return fail();
    }
    // The third field is the number of unread bytes, nonzero only under stopAtEnd; the caller can
    // find the next data from it.
    return ReadResult{std::move(rec), {}, in.Left()};
}

std::optional<uint64_t> CivilToTicks(const CivilTime& c) {
    // The month is tested before the day because DaysInMonth needs a valid month, and the order of
    // the conditions guarantees it.
    if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > DaysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 ||
        c.minute > 59 || c.second < 0 || c.second > 59 || c.fraction >= kTicksPerSecond)
        return std::nullopt;
    // DaysFromCivil(1, 1, 1) is -719162; subtracting it moves day zero from 1970 to 0001-01-01.
    const int64_t days = DaysFromCivil(c.year, c.month, c.day) - DaysFromCivil(1, 1, 1);
    const int64_t secs = c.hour * 3600 + c.minute * 60 + c.second;
    return uint64_t(days * kTicksPerDay + secs * kTicksPerSecond + c.fraction);
}

CivilTime TicksToCivil(uint64_t ticks) {
    // Larger inputs are clamped to the last valid tick, so the year stays at 9999 or below.
    if (ticks > DateTimeValue::kMaxTicks) ticks = DateTimeValue::kMaxTicks;
    const int64_t t = int64_t(ticks);
    CivilTime c;
    CivilFromDays(t / kTicksPerDay + DaysFromCivil(1, 1, 1), c.year, c.month, c.day);
    const int64_t inDay = t % kTicksPerDay;
    const int64_t secs = inDay / kTicksPerSecond;
    c.hour = int(secs / 3600);
    c.minute = int(secs / 60 % 60);
    c.second = int(secs % 60);
    c.fraction = uint32_t(inDay % kTicksPerSecond);
    return c;
}

// Yields local wall-clock time with kind Local, or nullopt when the local time cannot be computed
// or its year falls outside 1 to 9999.
std::optional<DateTimeValue> FromTimePoint(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    using Ticks = duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    // Floor keeps the fraction non-negative before 1970: -0.25 s becomes -1 second plus 7500000
    // ticks, where truncation would leave a negative remainder.
    const auto secs = floor<seconds>(t.time_since_epoch());
    const auto frac = floor<Ticks>(t.time_since_epoch() - secs);
    const time_t tt = time_t(secs.count());
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return std::nullopt;
    CivilTime c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second folds into :59
    c.fraction = uint32_t(frac.count());
    const auto ticks = CivilToTicks(c);
    if (!ticks) return std::nullopt;
    return DateTimeValue::Make(*ticks, DateKind::Local);
}

std::optional<std::chrono::system_clock::time_point> ToTimePoint(DateTimeValue v) {
    if (v.Ticks() > DateTimeValue::kMaxTicks) return std::nullopt;
    const int64_t ticks = int64_t(v.Ticks());
    // UTC needs plain arithmetic only. Any other kind is treated as local time and goes through
    // mktime below.
    if (v.Kind() == DateKind::Utc) {
        const int64_t sinceEpoch = ticks - kUnixEpochTicks;
        int64_t secs = sinceEpoch / kTicksPerSecond, frac = sinceEpoch % kTicksPerSecond;
        // Division truncated towards zero, so a negative remainder borrows a second: -2500000
        // ticks become -1 second and 7500000 ticks.
        if (frac < 0) frac += kTicksPerSecond, --secs;
        return FromUnix(secs, frac);
    }
    const CivilTime c = TicksToCivil(v.Ticks());
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // Lets mktime work out whether daylight saving applies. For an hour that occurs twice when
    // clocks go back, the C library picks one.
    tm.tm_isdst = -1;
    tm.tm_wday = -1;  // mktime sets it on success; -1 alone is a valid result
    const time_t tt = mktime(&tm);
    if (tt == time_t(-1) && tm.tm_wday == -1) return std::nullopt;
    // mktime handles whole seconds only, so the fraction bypasses it and is added back here.
    return FromUnix(int64_t(tt), c.fraction);
}

}  // namespace eng::nrbf
