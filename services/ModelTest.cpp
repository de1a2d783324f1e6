/*
 * Reads the attribution service's JSON into a ModelTest by walking a table that pairs each text
 * key with a member, so a new text field needs its declaration and one table row. Keys outside the
 * table are ignored, except interests, a list read on its own.
 */
#include "services/ModelTest.h"

#include <nlohmann/json.hpp>

#include "engine/Json.h"

namespace {

using Json = nlohmann::json;

struct TextField {
    const char* key;
    std::string ModelTest::*field;
};

constexpr TextField kTextFields[] = {
    {"af_status", &ModelTest::af_status},
    {"media_source", &ModelTest::media_source},
    {"agency", &ModelTest::agency},
    {"campaign", &ModelTest::campaign},
    {"is_fb", &ModelTest::is_fb},
    {"adset", &ModelTest::adset},
    {"adset_id", &ModelTest::adset_id},
    {"ad_id", &ModelTest::ad_id},
    {"is_first_launch", &ModelTest::is_first_launch},
    {"af_siteid", &ModelTest::af_siteid},
    {"af_sub1", &ModelTest::af_sub1},
    {"af_sub2", &ModelTest::af_sub2},
    {"af_sub3", &ModelTest::af_sub3},
    {"af_sub4", &ModelTest::af_sub4},
    {"af_sub5", &ModelTest::af_sub5},
    {"install_time", &ModelTest::install_time},
    {"click_time", &ModelTest::click_time},
};

// The service sends some fields as numbers or booleans ("is_first_launch": true): those
// read as their JSON text. Null, objects and arrays are no text and leave the default.
std::optional<std::string> AsText(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number() || j.is_boolean()) return j.dump();
    return std::nullopt;
}

}  // namespace

std::optional<ModelTest> ModelTest::FromJson(const std::string& text) {
    // Text that does not parse becomes JSON null here, so the object check below refuses both bad
    // JSON and, say, a bare array.
    const Json doc = eng::ParseJson(text).value_or(nullptr);
    if (!doc.is_object()) return std::nullopt;
    ModelTest m;
    for (const TextField& f : kTextFields) {
        const auto it = doc.find(f.key);
        if (it == doc.end()) continue;
        if (auto t = AsText(*it)) m.*f.field = *t;
    }
    // Elements that are no text are dropped: ["a", null, 3] gives "a" and "3". Anything but an
    // array leaves the list empty.
    if (const auto it = doc.find("interests"); it != doc.end() && it->is_array())
        for (const Json& i : *it)
            if (auto t = AsText(i)) m.interests.push_back(*t);
    return m;
}
