// The ad settings: read, or the defaults with one clean reason and nothing changed.
#include "sdk/HouseAdsConfig.h"
#include "tests/fuzz/FuzzHarness.h"

// The two marker values set before parsing show what the parser touched: link must survive a good
// file, fill a refused one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    const auto ids = [](const std::string& name) -> std::optional<std::string> {
        if (name == "Reward" || name == "Banner") return "unit/" + name;
        return std::nullopt;
    };
    sdk::HouseAdsConfig config;
    // 0.125 is exact in binary, so the plain != below sees a change and no rounding.
    config.defaults.fill = 0.125;
    config.link = "kept";
    std::string error;
    if (sdk::ParseHouseAdsConfig(std::string(reinterpret_cast<const char*>(data), size), ids,
                                 config, &error)) {
        const sdk::AdUnitSettings& u = config.defaults;
        // Written as negated tests so that a NaN, which fails every comparison, counts as out of
        // range too.
        if (!(u.fill >= 0 && u.fill <= 1) || !(u.latency >= 0) || config.link != "kept")
            fuzz::Broken("settings out of their range");
        return 0;
    }
    fuzz::ExpectCleanLine(error, "error");
    if (config.defaults.fill != 0.125) fuzz::Broken("a refused file changed the settings");
    return 0;
}
