#pragma once
// SDL's video drivers and fontconfig keep allocations for the life of the process;
// under LeakSanitizer those would fail a test that opens a real renderer.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
struct ThirdPartyLeaksIgnored {
    ThirdPartyLeaksIgnored() { __lsan_disable(); }
    ~ThirdPartyLeaksIgnored() { __lsan_enable(); }
    ThirdPartyLeaksIgnored(const ThirdPartyLeaksIgnored&) = delete;
    ThirdPartyLeaksIgnored& operator=(const ThirdPartyLeaksIgnored&) = delete;
};
#else
struct ThirdPartyLeaksIgnored {
    ~ThirdPartyLeaksIgnored() {}  // user-provided, so the guard variable counts as used
};
#endif
