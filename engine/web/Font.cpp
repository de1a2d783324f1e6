#include "engine/render/Font.h"

#include <filesystem>

namespace eng {

// The page packs the two faces the game uses; there is no font service to ask.
std::string FindFontFile(const std::string& family, bool bold) {
    if (family != "DejaVu Sans") return {};
    std::string path = bold ? "/game/fonts/DejaVuSans-Bold.ttf" : "/game/fonts/DejaVuSans.ttf";
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace eng
