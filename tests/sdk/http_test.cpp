#include "sdk/Http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Quitting with a postback to a server that never answers: the client ends at once, the
// request is cut off (the server sees the connection close) and no result is handed on.
TEST(HttpClient, EndsAtOnceWithARequestInFlightAndHandsNothingOn) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/pb";

    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    int done = 0;
    auto client = std::make_unique<sdk::CurlHttpClient>(
        [&](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back(std::move(fn));
        },
        3600 * 1000);  // its own timeout is an hour away
    client->Get(url, [&](const sdk::HttpResult&) { ++done; });

    // The request is on the wire; the server reads it and says nothing.
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    const int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    char buf[4096];
    pollfd q{conn, POLLIN, 0};
    ASSERT_EQ(poll(&q, 1, 30000), 1);
    ASSERT_GT(recv(conn, buf, sizeof buf, 0), 0);

    client.reset();
    // By now the client has let go of the connection.
    ASSERT_EQ(poll(&q, 1, 0), 1);
    EXPECT_EQ(recv(conn, buf, sizeof buf, MSG_DONTWAIT), 0);
    for (auto& fn : posted) fn();
    EXPECT_EQ(done, 0);
    close(conn);
    close(listener);
}

}  // namespace
