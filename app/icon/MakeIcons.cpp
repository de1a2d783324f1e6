// Build step: draws the desktop icon at every size it is installed at.
// Usage: ringmerge_icons OUTDIR NAME  (writes OUTDIR/hicolor/NxN/apps/NAME.png)
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/icon/IconArt.h"
#include "engine/render/Png.h"

// Returns 2 for a wrong argument count and 1 for a failed folder or file. The first failure ends
// the run, leaving the sizes already written on disk.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ringmerge_icons OUTDIR NAME\n");
        return 2;
    }
    for (const int size : icon::kSizes) {
        const std::string n = std::to_string(size);
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / "hicolor" / (n + "x" + n) / "apps";
        std::error_code ec;
        // With ec passed, failure is reported there instead of thrown; a folder that already
        // exists is no error.
        std::filesystem::create_directories(dir, ec);
        std::string error;
        const std::string path = (dir / (std::string(argv[2]) + ".png")).string();
        // Testing ec first means nothing is drawn or written without a folder.
        if (ec || !eng::WritePng(path, icon::DrawAppIcon(size), &error)) {
            std::fprintf(stderr, "ringmerge_icons: %s: %s\n", path.c_str(),
                         ec ? ec.message().c_str() : error.c_str());
            return 1;
        }
    }
    return 0;
}
