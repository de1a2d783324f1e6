#pragma once
// Game services as the game asks for them: the player's sign-in, scores posted to
// leaderboards by id, and the leaderboard screens.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdk {

class OnlineBoards;

struct LeaderboardEntry {
    std::string name;
    int64_t score = 0;
    std::string date;  // UTC, as Iso8601Utc writes it
    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

struct Leaderboard {
    std::string id, title;
    std::vector<LeaderboardEntry>
        entries;  // one per player; best first, equal scores earliest first
};

// What a leaderboard screen shows.
struct LeaderboardScreen {
    bool all = false;  // the list of every board; else boards holds the one asked for
    std::vector<Leaderboard> boards;
    std::string player;  // the signed-in name, whose best the screen marks
};

class GameServices {
  public:
    using SignInDone = std::function<void(bool success, const std::string& userName)>;
    using PostDone = std::function<void(bool success)>;
    struct Board {
        std::string id, title;
    };

    virtual ~GameServices() = default;
    // Makes the service usable, with the leaderboards the game has.
    virtual void Activate(std::vector<Board> boards) = 0;
    virtual bool IsSignedIn() const = 0;
    virtual std::string userName() const = 0;
    // Answers on a later frame, on the main thread; an existing sign-in answers success.
    virtual void SignIn(SignInDone done) = 0;
    virtual void SignOut() = 0;
    // Answers on a later frame, on the main thread.
    virtual void ReportScore(int64_t score, const std::string& board, PostDone done) = 0;
    // The board's screen; the empty id shows the list of every board.
    virtual void ShowLeaderboard(const std::string& board) = 0;
    // The same with the replay of the round that made the score ("" when there is none), for
    // a service that proves scores by their rounds.
    virtual void ReportScoreWithReplay(int64_t score, const std::string& board,
                                       const std::string& replay, PostDone done) {
        (void)replay;
        ReportScore(score, board, std::move(done));
    }
    // The boards of every player, where a server is configured; null otherwise.
    virtual OnlineBoards* online() { return nullptr; }

    // The service the game uses. Until one is set, a LocalGameServices on
    // "leaderboard.json" in the data folder is made on first use.
    static GameServices& Instance();
    // Tests install their own; nullptr goes back to the desktop service. Not owned.
    static void SetInstance(GameServices* s);
};

// Desktop service: the player is the system account, with one row on each board of a
// leaderboard file (their best), rewritten atomically when it changes. A screen is drawn by
// the presenter.
class LocalGameServices : public GameServices {
  public:
    using AccountName = std::function<std::string()>;  // "" when there is none
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Presenter = std::function<void(const LeaderboardScreen&)>;
    // A board keeps its best players' rows up to this count, so the file cannot grow forever.
    static constexpr size_t kMaxEntries = 1000;

    explicit LocalGameServices(std::string path, AccountName account = nullptr,
                               Clock clock = nullptr);

    // The screen every local service draws with, unless an instance has its own.
    static void SetDefaultPresenter(Presenter p);
    Presenter presenter;

    void Activate(std::vector<Board> boards) override;
    bool IsSignedIn() const override { return signedIn_; }
    std::string userName() const override { return signedIn_ ? name_ : std::string(); }
    void SignIn(SignInDone done) override;
    void SignOut() override;
    void ReportScore(int64_t score, const std::string& board, PostDone done) override;
    void ShowLeaderboard(const std::string& board) override;

    // The activated boards with their stored entries and those still waiting to be written;
    // false with error set when the file cannot be read.
    bool Read(std::vector<Leaderboard>* out, std::string* error) const;
    const std::string& path() const { return path_; }
    // Scores that could not be written yet: they go with the next save that succeeds.
    size_t unsaved() const {
        std::lock_guard<std::mutex> lock(lost_->mutex);
        return unsaved_.size() + lost_->entries.size();
    }

  private:
    // Adds e and whatever still waits to the file; what cannot be written waits on.
    bool Write(const std::string& board, const LeaderboardEntry& e, std::string* error);
    // Runs fn on the next frame, unless this service is gone by then.
    void Later(std::function<void(LocalGameServices&)> fn);
    void Present(const LeaderboardScreen& s);

    std::string path_;
    AccountName account_;
    Clock clock_;
    bool activated_ = false;
    bool signedIn_ = false;
    std::string name_;
    std::vector<Board> boards_;
    std::vector<std::pair<std::string, LeaderboardEntry>> unsaved_;  // board, entry
    // Entries of a save that failed on the save worker, until the main thread takes them back.
    struct Lost {
        std::mutex mutex;
        std::vector<std::pair<std::string, LeaderboardEntry>> entries;
    };
    std::shared_ptr<Lost> lost_ = std::make_shared<Lost>();
    void TakeBackLost();
    std::shared_ptr<LocalGameServices*> self_;
};

// The name of the account this process runs as: its full name, else its login, else "".
std::string SystemAccountName();

}  // namespace sdk
