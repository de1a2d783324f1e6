/*
 * Turns raw request bodies into checked values, or into a one-line message saying why not. The two
 * readers share a JSON step that insists on an object, then pick out their own keys and ignore
 * others. A name goes on through decoding to code points, trimming, a length check and a look at
 * its characters, and is encoded as UTF-8 again on the way out. Nothing is kept between calls.
 */
#include "server/Bodies.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace srv {
namespace {

// Decodes strict UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool DecodeUtf8(std::string_view s, std::vector<char32_t>& out) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c, extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte. With 2 bytes left at i = 0 and extra
        // = 2, index 2 is past the end, so a cut-off sequence is refused before the loop reads it.
        if (i + extra >= s.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest value that needs each length. The bytes C0 AF decode to 0x2F with one extra
        // byte; that is below 0x80, so this longer spelling of a slash is refused.
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += 1 + extra;
    }
    return true;
}

// CleanName trims these at both ends of a name, but inside one it accepts just the plain space.
bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x3000 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x1680;
}

// Characters that draw nothing, or change how the text around them draws.
bool IsHidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // controls
    if (c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
        c == 0x17B5 || c == 0x180E || c == 0x3164 || c == 0xFEFF || c == 0xFFA0)
        return true;
    if ((c >= 0x600 && c <= 0x605) || c == 0x6DD || c == 0x70F || c == 0x8E2) return true;
    if (c >= 0x180B && c <= 0x180F) return true;  // Mongolian selectors
    if (c >= 0x200B && c <= 0x200F) return true;  // zero widths, LRM, RLM
    if (c >= 0x2028 && c <= 0x202E) return true;  // separators, embeddings, overrides
    if (c >= 0x2060 && c <= 0x206F) return true;  // joiners, isolates, invisible operators
    if (c >= 0xFFF9 && c <= 0xFFFB) return true;
    if (c == 0xFFFE || c == 0xFFFF || (c >= 0xFDD0 && c <= 0xFDEF)) return true;
    if (c >= 0xE000 && c <= 0xF8FF) return true;  // private use
    if (c >= 0xF0000) return true;                // private use planes
    if (c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F)) return true;
    if ((c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A)) return true;
    if (c >= 0xE0000 && c <= 0xE0FFF) return true;  // tags and their selectors
    return false;
}

// Undoes DecodeUtf8 and relies on its checks for the range: 0x20AC goes out as E2 82 AC.
void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

bool ParseObject(std::string_view body, nlohmann::json& j, std::string& error) {
    // The false turns exceptions off, so broken JSON comes back as a discarded value instead of a
    // throw.
    j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) {
        error = "the body is not JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "the body must be a JSON object";
        return false;
    }
    return true;
}

}  // namespace

bool CleanName(std::string_view raw, std::string& out, std::string& error) {
    std::vector<char32_t> cps;
    if (!DecodeUtf8(raw, cps)) {
        error = "the name is not valid UTF-8";
        return false;
    }
    size_t b = 0, e = cps.size();
    while (b < e && IsSpace(cps[b])) ++b;
    while (e > b && IsSpace(cps[e - 1])) --e;
    if (b == e) {
        error = "the name is empty";
        return false;
    }
    // This counts code points, not bytes: 16 characters of four bytes each make 64 bytes and pass,
    // while a letter with a separate accent counts as two.
    if (e - b > 16) {
        error = "the name is longer than 16 characters";
        return false;
    }
    // From here on a refusal leaves part of the name in out, so use it only after true.
    out.clear();
    for (size_t i = b; i < e; ++i) {
        char32_t c = cps[i];
        // A no-break space at either end has been trimmed by now; one between letters is refused.
        // Hidden characters are refused even at the ends, since trimming does not touch them.
        if (IsHidden(c) || (IsSpace(c) && c != ' ')) {
            error = "the name holds a control, format or invisible character";
            return false;
        }
        AppendUtf8(out, c);
    }
    return true;
}

bool ReadNameBody(std::string_view body, std::string& name, std::string& error) {
    nlohmann::json j;
    if (!ParseObject(body, j, error)) return false;
    auto it = j.find("name");
    if (it == j.end() || !it->is_string()) {
        error = "the body needs \"name\", a string";
        return false;
    }
    return CleanName(it->get_ref<const std::string&>(), name, error);
}

bool ReadScoreBody(std::string_view body, size_t maxReplayBytes, ScoreBody& out,
                   std::string& error) {
    nlohmann::json j;
    if (!ParseObject(body, j, error)) return false;
    auto s = j.find("score");
    if (s == j.end() || !(s->is_number_integer() || s->is_number_unsigned())) {
        error = "the body needs \"score\", a whole number";
        return false;
    }
    // The parser stores numbers without a minus sign as unsigned. They are compared as such,
    // because 2^63 read as int64_t would turn negative. 0 and INT64_MAX pass.
    if (s->is_number_unsigned() ? s->get<uint64_t>() > uint64_t(INT64_MAX)
                                : s->get<int64_t>() < 0) {
        error = "\"score\" is out of range";
        return false;
    }
    out.score = s->get<int64_t>();
    auto r = j.find("replay");
    if (r == j.end() || !r->is_string()) {
        error = "the body needs \"replay\", the replay's text";
        return false;
    }
    const auto& text = r->get_ref<const std::string&>();
    if (text.empty()) {
        error = "the replay is empty";
        return false;
    }
    // The limit applies to the text after JSON escapes are decoded, so the body itself may be
    // longer.
    if (text.size() > maxReplayBytes) {
        error = "the replay is longer than " + std::to_string(maxReplayBytes) + " bytes";
        return false;
    }
    // Set once every check has passed, so after a false return a fresh ScoreBody still has an
    // empty replay.
    out.replay = text;
    return true;
}

}  // namespace srv
