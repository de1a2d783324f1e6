#pragma once
// The table of entry points between the game and its libcurl module; only sdk/Http uses it.
#include <functional>
#include <memory>
#include <string>

#include "sdk/Http.h"

namespace sdk {

struct NetModuleApi {
    int version;
    std::string (*getUrl)(const std::string& base, const std::string& path, const std::string& key,
                          const std::string& value, std::string* error);
    std::unique_ptr<HttpClient> (*makeClient)(std::function<void(std::function<void()>)> post,
                                              long timeoutMs);
};

// Raised whenever the table changes shape, so a stale module is refused, not called.
constexpr int kNetModuleVersion = 2;

// The module, loaded on the first call (from any thread); null when it cannot be, logged once.
const NetModuleApi* NetModule();

}  // namespace sdk

// The one symbol the module exports: its NetModuleApi.
extern "C" const void* ringmerge_net_module();
