// The browser build's stand-in for std::to_chars(double) must write what the desktop's
// library writes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "web/compat/ShortestDouble.h"

namespace {

// Runs a fixed table of doubles through std::to_chars and ShortestText and expects identical text,
// so the running build's own library is the reference and no expected strings are kept here.
TEST(ShortestDouble, WritesWhatTheDesktopLibraryWrites) {
    // Several entries sit where plain and exponent form compete: 0.00012 ties with 1.2e-04 at
    // seven characters and stays plain, while 1e5 is shorter as 1e+05. Others cover signed zero,
    // the largest double and the smallest subnormal.
    const double cases[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            5.5,
                            5.015625,
                            0.1,
                            0.3,
                            1.0 / 3,
                            2.0 / 3,
                            100,
                            1e5,
                            1e6,
                            123456,
                            1234567,
                            1e15,
                            1e16,
                            1e17,
                            1.5e17,
                            1e21,
                            1e22,
                            1e-4,
                            1e-5,
                            0.00012,
                            1.2e-5,
                            123e-7,
                            1e300,
                            1e-300,
                            5e-324,
                            -2.5e-8,
                            1.7976931348623157e308,
                            4.9406564584124654e-324,
                            9007199254740993.0,
                            0.30000000000000004};
    for (double v : cases) {
        char buf[64];
        // to_chars writes no terminating null, so the text ends at r.ptr.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        EXPECT_EQ(ringmerge_compat::ShortestText(v), std::string(buf, r.ptr)) << v;
    }
}

}  // namespace
