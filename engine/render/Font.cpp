/*
 * Asks fontconfig for the closest installed face, then checks the answer, because a match can name
 * a substitute. The path is returned only when the family is the requested one, a bold request got
 * a bold enough weight, and the file exists; otherwise the result is empty.
 */
#include "engine/render/Font.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>

namespace eng {

std::string FindFontFile(const std::string& family, bool bold) {
    if (!FcInit()) return {};
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitution steps must run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) return {};

    std::string path;
    bool familyOk = false;
    FcChar8* s = nullptr;
    // A face may list several family names, so one exact, case-sensitive hit is enough.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (family == reinterpret_cast<const char*>(s)) familyOk = true;
    int weight = 0;
    // A bold request answered by the regular face is no bold face.
    const bool weightOk =
        !bold || (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
                  weight >= FC_WEIGHT_DEMIBOLD);
    if (familyOk && weightOk && FcPatternGetString(match, FC_FILE, 0, &s) == FcResultMatch) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(reinterpret_cast<const char*>(s), ec))
            path = reinterpret_cast<const char*>(s);
    }
    FcPatternDestroy(match);
    return path;
}

}  // namespace eng
