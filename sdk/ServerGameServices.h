#pragma once
// Game services on a leaderboard server of our own: an anonymous account per device and
// server, scores posted with the round's replay as their proof, and the boards of every
// player. The local service stays underneath, so the device's own rounds are kept (and
// shown) whether the server answers or not.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/GameServices.h"
#include "sdk/Http.h"

namespace sdk {

struct OnlineRow {
    int64_t rank = 0;  // 1 is the best
    std::string name;  // as SafeName leaves it
    int64_t score = 0;
    std::string date;     // as the server wrote it, made safe to show
    std::string replay;   // the replay's id; "" when the row has none
    bool player = false;  // this device's account
    friend bool operator==(const OnlineRow&, const OnlineRow&) = default;
};

struct OnlineBoard {
    std::vector<OnlineRow> top;     // best first
    std::vector<OnlineRow> around;  // the player's row and those next to it; empty when unknown
};

enum class Period { All, Week, Day };
const char* PeriodText(Period p);  // as the server's query has it

// What a leaderboard screen asks of the server. Every answer comes on a later frame, on the
// main thread, and never while the call is still running.
class OnlineBoards {
  public:
    using BoardDone = std::function<void(bool ok, const OnlineBoard&, const std::string& error)>;
    using NameDone = std::function<void(bool ok, const std::string& error)>;
    using ReplayDone =
        std::function<void(bool ok, const std::string& text, const std::string& error)>;
    virtual ~OnlineBoards() = default;

    // False once a request found no server (or no account could be made), true again when
    // the server answers.
    virtual bool reachable() const = 0;
    virtual void FetchBoard(Period period, size_t top, BoardDone done) = 0;
    // The name shown on the boards; refused with a message the player can read.
    virtual void SetName(const std::string& name, NameDone done) = 0;
    virtual std::string name() const = 0;  // the one last set from this device; "" for none
    // The replay's text form, to watch a row's round.
    virtual void FetchReplay(const std::string& id, ReplayDone done) = 0;
};

class ServerGameServices : public GameServices, public OnlineBoards {
  public:
    using Poster = std::function<void(std::function<void()>)>;
    using HttpFactory = std::function<std::shared_ptr<HttpClient>(Poster)>;
    struct Config {
        std::string url;          // the server's base address, http or https
        std::string accountFile;  // where the account is kept; mode 0600
    };

    // local keeps the device's own rounds; post hands work to the main thread (the engine's
    // Post). The HTTP client is made with a poster of its own, so that Flush can tell when
    // every request has been answered.
    ServerGameServices(Config config, std::unique_ptr<GameServices> local, Poster post,
                       HttpFactory http = MakeHttpClient);
    ~ServerGameServices() override;
    ServerGameServices(const ServerGameServices&) = delete;
    ServerGameServices& operator=(const ServerGameServices&) = delete;

    void Activate(std::vector<Board> boards) override;
    bool IsSignedIn() const override { return local_->IsSignedIn(); }
    std::string userName() const override { return local_->userName(); }
    void SignIn(SignInDone done) override;
    void SignOut() override { local_->SignOut(); }
    void ReportScore(int64_t score, const std::string& board, PostDone done) override;
    void ReportScoreWithReplay(int64_t score, const std::string& board, const std::string& replay,
                               PostDone done) override;
    void ShowLeaderboard(const std::string& board) override { local_->ShowLeaderboard(board); }
    OnlineBoards* online() override { return this; }

    bool reachable() const override { return reachable_; }
    void FetchBoard(Period period, size_t top, BoardDone done) override;
    void SetName(const std::string& name, NameDone done) override;
    std::string name() const override { return account_.name; }
    void FetchReplay(const std::string& id, ReplayDone done) override;

    bool hasAccount() const { return !account_.secret.empty(); }
    const std::string& url() const { return config_.url; }
    GameServices& local() { return *local_; }
    // Waits, up to the time given, until a score post on its way has been answered, and
    // handles the answers that came, so that quitting right after a game over still sends
    // it and logs the result. Main thread only; returns at once when no post is on its way.
    void Flush(int timeoutMs);

  private:
    struct Account {
        std::string id, secret, name;
    };
    struct Counter;  // requests sent and answered, shared with the HTTP client's poster

    void EnsureAccount(std::function<void(bool)> then);
    bool LoadAccount();
    void SaveAccount();
    void ForgetAccount();
    void Send(HttpRequest r, bool withSecret, HttpClient::Done done);
    std::string Address(const std::string& path) const;
    void Unreachable(const std::string& why);
    void Later(std::function<void(ServerGameServices&)> fn);

    Config config_;
    std::unique_ptr<GameServices> local_;
    Poster post_;
    std::shared_ptr<Counter> counter_;
    std::shared_ptr<HttpClient> http_;
    std::vector<Board> boards_;
    Account account_;
    bool reachable_ = true;
    bool loaded_ = false;
    bool creating_ = false;
    std::vector<std::function<void(bool)>> waiting_;  // for the account being made
    int scorePosts_ = 0;                              // on their way
    std::string lastProblem_;                         // logged once until something else happens
    std::shared_ptr<ServerGameServices*> self_;
};

// Text from outside made safe to draw: valid UTF-8 (a bad sequence becomes U+FFFD), no
// control, format (such as the bidirectional overrides), invisible or line-breaking
// characters, runs of spaces as one, trimmed, at most maxChars characters (cut with an
// ellipsis). "" when nothing is left.
std::string SafeName(std::string_view text, size_t maxChars = 16);

// The name rule of the boards: 1 to 16 characters after trimming, none of them a control,
// format or invisible character. "" when name keeps it, else what is wrong, for the player.
std::string NameProblem(const std::string& name);
std::string TrimName(const std::string& name);

// "" when url can be a server's base address (http or https, a host, no query, fragment,
// blank or control character), else what is wrong with it.
std::string ServerUrlProblem(const std::string& url);

}  // namespace sdk
