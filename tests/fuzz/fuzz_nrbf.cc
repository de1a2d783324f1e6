// libFuzzer target for the save-file reader. Any input must give a record or an error,
// and a record that was read must survive being written and read again unchanged.
//
// With RINGMERGE_NRBF_SEEDS=<folder> set, writes a few valid streams there and exits,
// so the fuzz script can seed its corpus without shipping binary files.
#include <cstdio>
#include <cstdlib>

#include "engine/Files.h"
#include "engine/nrbf/Nrbf.h"

namespace {

using namespace eng::nrbf;

// Three records, written as seed-0 to seed-2: a game save, one with many value types, and one
// without fields. Any failed write ends the process with status 1, so the calling script can
// notice it.
void WriteSeeds(const std::string& dir) {
    const ClassRecord game{
        "GameData",
        "RingMerge, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null",
        {{"sound", true},
         {"music", false},
         {"level", int32_t{7}},
         {"highscore", uint32_t{4294967295u}},
         {"currxp", int32_t{-1}},
         {"lastPlayedDate", DateTimeValue::Make(639079632000000000ull, DateKind::Local)}}};
    // One field per value type, so that mutated inputs start out with all of these encodings and
    // need not find them by chance.
    const ClassRecord every{"Every",
                            "",
                            {{"bo", true},
                             {"by", uint8_t{200}},
                             {"ch", char16_t{0x20AC}},
                             {"de", DecimalValue{"-12.50"}},
                             {"do", 0.5},
                             {"i16", int16_t{-2}},
                             {"i32", int32_t{-3}},
                             {"i64", int64_t{-4}},
                             {"sb", int8_t{-5}},
                             {"si", 1.5f},
                             {"ts", TimeSpanValue{-6}},
                             {"dt", DateTimeValue::Make(0, DateKind::Utc)},
                             {"u16", uint16_t{7}},
                             {"u32", uint32_t{8}},
                             {"u64", uint64_t{9}}}};
    const ClassRecord empty{"Empty", "Lib", {}};
    int i = 0;
    for (const ClassRecord* r : {&game, &every, &empty}) {
        std::string error;
        const std::string path = eng::files::Join(dir, "seed-" + std::to_string(i++));
        if (!eng::files::WriteFileAtomic(path, Write(*r), &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so with the variable set the process exits
// before any fuzzing starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("RINGMERGE_NRBF_SEEDS")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ReadResult first = Read(data, size);
    // True in both bad cases: a record together with an error, or neither of them. Exactly one
    // must be there.
    if (first.record.has_value() == !first.error.empty()) {
        std::fprintf(stderr, "record and error disagree: '%s'\n", first.error.c_str());
        std::abort();
    }
    if (!first.record) return 0;
    // The input is not compared with these bytes, because a stream may be valid without being laid
    // out as Write does it. From here on the layout must stay fixed.
    const std::vector<uint8_t> bytes = Write(*first.record);
    const ReadResult second = Read(bytes);
    if (!second.record) {
        std::fprintf(stderr, "rewritten record does not read: %s\n", second.error.c_str());
        std::abort();
    }
    // Comparing the bytes of two writes covers names, types, values and order at once, without
    // comparing the records field by field.
    if (Write(*second.record) != bytes) {
        std::fprintf(stderr, "rewritten record reads back different\n");
        std::abort();
    }
    return 0;
}
