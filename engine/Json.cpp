#include "engine/Json.h"

namespace eng {

namespace {

// Position of the first byte that nests past maxDepth, or npos. Strings are skipped, so a
// bracket inside one does not count.
size_t TooDeep(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

std::optional<nlohmann::json> Refuse(std::string* error, const std::string& what, size_t at) {
    if (error) *error = what + " (at byte " + std::to_string(at) + ")";
    return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error, int maxDepth) {
    // The parser would skip it; a file that starts with one is not the document we wrote.
    if (text.starts_with("\xEF\xBB\xBF"))
        return Refuse(error, "not valid JSON: it starts with a byte-order mark", 1);
    // The parser takes a NUL for the end of the text and would accept what stands before it.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        return Refuse(error, "not valid JSON", nul + 1);
    if (const size_t deep = TooDeep(text, maxDepth); deep != std::string_view::npos)
        return Refuse(
            error, "not valid JSON: nested more than " + std::to_string(maxDepth) + " levels deep",
            deep + 1);
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        return Refuse(error, "not valid JSON", e.byte);
    } catch (const nlohmann::json::exception&) {
        // A number past a double's range is refused as out_of_range, with no position.
        if (error) *error = "not valid JSON: a number is out of range";
        return std::nullopt;
    } catch (const std::exception&) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
}

}  // namespace eng
