#pragma once
#include <optional>
#include <string>
#include <vector>

// The install's conversion data as the attribution service words it. A field whose key is
// missing keeps its default; the empty text stands for no value.
struct ModelTest {
    std::string af_status;
    std::string media_source = "Organic_install";
    std::string agency;
    std::string campaign = "Null";
    std::string is_fb;
    std::string adset;
    std::string adset_id;
    std::string ad_id;
    std::string is_first_launch;
    std::string af_siteid;
    std::string af_sub1;
    std::string af_sub2;
    std::string af_sub3;
    std::string af_sub4;
    std::string af_sub5;
    std::string install_time;
    std::string click_time;
    std::vector<std::string> interests;

    // The text read into a new record; nullopt when it is not a JSON object.
    static std::optional<ModelTest> FromJson(const std::string& text);
};
