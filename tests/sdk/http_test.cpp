/*
 * Runs CurlHttpClient against plain sockets on the loopback address, with the test itself playing
 * the server. The client hands a finished request back as a function given to the poster it was
 * built with; the poster puts it into a list under a mutex, and the test's own thread runs it,
 * which is when the result callback fires. One test destroys the client in mid-request, the others
 * use OneAnswer as the server and SendAndWait as the calling side.
 */
#include "sdk/Http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Quitting with a postback to a server that never answers: the client ends at once, the
// request is cut off (the server sees the connection close) and no result is handed on.
TEST(HttpClient, EndsAtOnceWithARequestInFlightAndHandsNothingOn) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, which lets the system pick a free one; getsockname then reads back
    // which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/pb";

    // The poster may run on a thread of the client's, so the list needs the lock. The counter
    // needs none as long as results arrive through the list, which this thread runs.
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    int done = 0;
    // Held by pointer so the test can choose the moment of destruction. The list and the mutex are
    // declared first and so outlive the client.
    auto client = std::make_unique<sdk::CurlHttpClient>(
        [&](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back(std::move(fn));
        },
        3600 * 1000);  // its own timeout is an hour away
    client->Get(url, [&](const sdk::HttpResult&) { ++done; });

    // The request is on the wire; the server reads it and says nothing.
    pollfd p{listener, POLLIN, 0};
    // accept would block for good if the client never came; polling first turns that into a
    // failure after 30 seconds.
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    const int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    char buf[4096];
    pollfd q{conn, POLLIN, 0};
    ASSERT_EQ(poll(&q, 1, 30000), 1);
    ASSERT_GT(recv(conn, buf, sizeof buf, 0), 0);

    // Has to return with the connection already closed, since the next poll does not wait at all.
    client.reset();
    // By now the client has let go of the connection.
    ASSERT_EQ(poll(&q, 1, 0), 1);
    // A closed peer makes recv return 0; a connection still open and silent would give -1 here.
    EXPECT_EQ(recv(conn, buf, sizeof buf, MSG_DONTWAIT), 0);
    for (auto& fn : posted) fn();
    EXPECT_EQ(done, 0);
    close(conn);
    close(listener);
}

// One connection on a free loopback port: reads a request with its body, keeps it, and
// answers with what it was given.
class OneAnswer {
  public:
    // If a socket step fails, url stays empty and no thread starts. Listening begins before url is
    // set, so a client may connect before the thread reaches accept.
    explicit OneAnswer(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread uses the socket and the strings, so it is joined before the socket is closed.
    ~OneAnswer() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    std::string url;
    // What reached it, once it has answered.
    std::string Request() {
        // Joining is also what makes request_ readable here without a lock, as the thread no
        // longer writes to it. A second call skips the join.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

  private:
    void Serve() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 30000) != 1) return;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        // The largest size stands for a length not known yet, so reading goes on until the headers
        // are complete.
        size_t want = std::string::npos;
        while (request_.size() < want) {
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 30000) != 1) break;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, size_t(n));
            const size_t end = request_.find("\r\n\r\n");
            const size_t at = request_.find("Content-Length: ");
            // The total is the headers, the 4 bytes that end them and the body. A request without
            // Content-Length ends with its headers; the same words found later belong to the body
            // and are ignored. 16 is the length of the header's name with its colon and space.
            if (end != std::string::npos)
                want = end + 4 + (at < end ? std::stoul(request_.substr(at + 16)) : 0);
        }
        // send may take just part of a long answer, hence the loop. MSG_NOSIGNAL matters when the
        // client hangs up early: the error ends the loop instead of a signal ending the tests.
        for (size_t sent = 0; sent < answer_.size();) {
            const ssize_t n = send(c, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(c);
    }
    std::string answer_, request_;
    int fd_ = -1;
    std::thread thread_;
};

// Sends one request and blocks until its result is posted or 30 seconds pass; after a timeout the
// result returned is still as constructed. The client is declared after the mutex, the condition
// variable and the list, so it is destroyed before them.
sdk::HttpResult SendAndWait(const sdk::HttpRequest& r) {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::function<void()>> posted;
    sdk::CurlHttpClient client(
        [&](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back(std::move(fn));
            cv.notify_all();
        },
        30000);
    sdk::HttpResult got;
    client.Send(r, [&](const sdk::HttpResult& res) { got = res; });
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return !posted.empty(); });
    for (auto& fn : posted) fn();  // as the main thread would
    return got;
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
    const std::string json = "{\"rank\": 3}";
    OneAnswer server("HTTP/1.1 201 Created\r\nContent-Length: " + std::to_string(json.size()) +
                     "\r\nConnection: close\r\n\r\n" + json);
    sdk::HttpRequest r;
    r.method = "PUT";
    r.url = server.url + "/v1/players/me/name";
    r.headers = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}};
    r.body = "{\"name\": \"Ada\"}";
    const sdk::HttpResult got = SendAndWait(r);
    EXPECT_EQ(got.status, 201);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.body, json);
    const std::string seen = server.Request();
    // Searching backwards from position 0 can match nowhere but at the start, so this is a
    // starts-with test.
    EXPECT_EQ(seen.rfind("PUT /v1/players/me/name HTTP/1.1\r\n", 0), 0u) << seen;
    // The line breaks on both sides make sure the header is a line of its own, not part of
    // another.
    EXPECT_NE(seen.find("\r\nAuthorization: Bearer abc\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(seen.size() - r.body.size()), r.body);
}

// A server that answers without end cannot fill the game's memory.
TEST(HttpClient, AnAnswerPastTheLimitFailsTheRequest) {
    // One byte over, the smallest answer that has to fail.
    const std::string big(sdk::kMaxAnswerBytes + 1, 'x');
    OneAnswer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) +
                     "\r\nConnection: close\r\n\r\n" + big);
    sdk::HttpRequest r;
    r.url = server.url + "/v1/board";
    const sdk::HttpResult got = SendAndWait(r);
    EXPECT_EQ(got.error, "the answer is too long");
    // Nothing of the answer is passed on, not even the part that fitted.
    EXPECT_EQ(got.body, "");
    server.Request();
}

}  // namespace
