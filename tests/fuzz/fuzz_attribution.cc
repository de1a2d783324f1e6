// The attribution service's own files: the install record and the push token. Whatever they
// hold, the service starts, and a token that could not be read is replaced by a good one.
#include <filesystem>

#include "sdk/Attribution.h"
#include "sdk/Push.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    std::error_code ec;
    const std::string dir = fuzz::Scratch() + "/attribution";
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    fuzz::Put("attribution/attribution_install.json", data, size);
    fuzz::Put("attribution/push.json", data, size);

    sdk::LocalAttribution a(dir);
    a.SetAppId("app");
    a.Start("key", "Receiver");
    if (!a.started()) fuzz::Broken("the service did not start");

    sdk::LocalPushMessaging push(dir + "/push.json");
    const std::string token = push.Token();
    if (token.empty() || !fuzz::CleanLine(token)) fuzz::Broken("no usable push token");
    sdk::LocalPushMessaging again(dir + "/push.json");
    if (again.Token() != token) fuzz::Broken("the token was not kept");
    return 0;
}
