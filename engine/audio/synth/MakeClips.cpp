// Build step: synthesises the game's clips into a source file that embeds them.
// Usage: ringmerge_clips OUTPUT.cpp
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/synth/Synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ringmerge_clips OUTPUT.cpp\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::filesystem::path tmp = out.string() + ".tmp";
    std::vector<eng::AudioClip> clips = eng::SynthesizeGameClips();
    {
        std::ofstream f(tmp, std::ios::binary);
        f << "// Made by the build (ringmerge_clips); do not edit.\n"
             "#include \"engine/audio/PackedClips.h\"\n\nnamespace eng {\nnamespace {\n\n";
        static const char kHex[] = "0123456789abcdef";
        for (size_t c = 0; c < clips.size(); ++c) {
            f << "const char kClip" << c << "[] =";
            std::string line;
            for (size_t i = 0; i < clips[c].samples.size(); ++i) {
                if (i % 16 == 0) {
                    f << line << "\n    \"";
                    line.clear();
                }
                // Little-endian whatever the build machine is.
                const unsigned v = uint16_t(clips[c].samples[i]);
                for (unsigned byte : {v & 0xff, v >> 8}) {
                    line += "\\x";
                    line += kHex[byte >> 4];
                    line += kHex[byte & 15];
                }
                if (i % 16 == 15 || i + 1 == clips[c].samples.size()) line += '"';
            }
            f << line << ";\n\n";
        }
        f << "}  // namespace\n\nconst PackedClip kPackedClips[] = {\n";
        for (size_t c = 0; c < clips.size(); ++c)
            f << "    {\"" << clips[c].name << "\", kClip" << c << ", " << clips[c].samples.size()
              << "},\n";
        f << "};\nconst size_t kPackedClipCount = " << clips.size() << ";\n\n}  // namespace eng\n";
        if (!f.flush()) {
            std::fprintf(stderr, "ringmerge_clips: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    // Renamed into place so an interrupted build never leaves half a file.
    std::error_code ec;
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "ringmerge_clips: cannot write %s: %s\n", out.c_str(),
                     ec.message().c_str());
        return 1;
    }
    return 0;
}
