/*
 * Checks that eng::OpenModule gives a table only when file, entry name and version all match, and
 * that this is the very table sdk::NetModule() returns.
 */
#include "engine/Module.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/NetModule.h"

namespace {

// The network module is built next to the test program, as the game's modules are.
TEST(Module, OpensOnlyAModuleOfThisBuild) {
    std::string why;
    EXPECT_EQ(eng::OpenModule("ringmerge_nothing.so", "ringmerge_net_module", 1, &why), nullptr);
    EXPECT_EQ(why, "not found");

    why.clear();
    // The file and entry exist here and only the version is one too high, so the error has to name
    // the file rather than say it was not found.
    EXPECT_EQ(eng::OpenModule("ringmerge_net.so", "ringmerge_net_module",
                              sdk::kNetModuleVersion + 1, &why),
              nullptr);
    EXPECT_NE(why.find("ringmerge_net.so' is of another build"), std::string::npos) << why;

    why.clear();
    EXPECT_EQ(eng::OpenModule("ringmerge_net.so", "no_such_entry", sdk::kNetModuleVersion, &why),
              nullptr);
    EXPECT_NE(why.find("is of another build"), std::string::npos) << why;

    const void* table =
        eng::OpenModule("ringmerge_net.so", "ringmerge_net_module", sdk::kNetModuleVersion, &why);
    ASSERT_NE(table, nullptr) << why;
    EXPECT_EQ(table, sdk::NetModule());
    EXPECT_EQ(sdk::NetModule()->version, sdk::kNetModuleVersion);
}

}  // namespace
