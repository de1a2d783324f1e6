/*
 * Provides sign-in and leaderboards on the local machine, with the system account as the player
 * and one JSON file as the store. Activate must come first, then SignIn; until both have
 * succeeded, ReportScore and ShowLeaderboard refuse. ReportScore goes through Write, which merges
 * all waiting posts into the file's boards and hands the result to the save queue. Posts wait in
 * unsaved_ until a save is accepted, and come back through lost_ if it fails later.
 * ShowLeaderboard merges the same waiting posts through Read and passes the boards to a presenter.
 */
#include "sdk/GameServices.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/SaveQueue.h"
#include "sdk/Analytics.h"

namespace sdk {

namespace {

GameServices* gInstance = nullptr;
// Shared by all local services, and used by Present when a service has no presenter of its own.
LocalGameServices::Presenter gPresenter;

constexpr size_t kMaxFileBytes = 4u << 20;

std::string Quoted(const std::string& path) {
    return eng::Log::Quote(path, PATH_MAX);
}

// Highest score first, and the earlier date first among equals. Dates are compared as text, which
// matches time order because Iso8601Utc writes fixed-width fields from year down to millisecond.
void SortBest(std::vector<LeaderboardEntry>& v) {
    std::stable_sort(v.begin(), v.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) {
        return a.score != b.score ? a.score > b.score : a.date < b.date;
    });
}

// A board keeps one row per player, as the online services do: the player's best, the
// earliest of equal bests. Files from before hold every post; they read into this form.
void OnePerPlayer(std::vector<LeaderboardEntry>& v) {
    // Sorting first makes the first row seen for a name that player's best. Ann 50, Bob 70, Ann 90
    // sorts to Ann 90, Bob 70, Ann 50; the second Ann is already in the set, so her 50 is erased.
    SortBest(v);
    std::set<std::string> seen;
    std::erase_if(v, [&](const LeaderboardEntry& e) { return !seen.insert(e.name).second; });
}

// Accepts whole numbers that fit int64_t. The parser stores non-negative numbers as unsigned, and
// one above 9223372036854775807 would turn negative in the later conversion. Fractions are
// refused.
bool IsScore(const nlohmann::json& s) {
    if (s.is_number_unsigned()) return s.get<uint64_t>() <= uint64_t(INT64_MAX);
    return s.is_number_integer();
}

// One board's entries as stored; false for anything but a list of complete entries.
bool ParseEntries(const nlohmann::json& list, std::vector<LeaderboardEntry>* out) {
    // On false, out may already hold the entries before the bad one; ParseFile clears its boards
    // for that reason.
    if (!list.is_array()) return false;
    for (const auto& j : list) {
        if (!j.is_object()) return false;
        const auto name = j.find("name"), score = j.find("score"), date = j.find("date");
        if (name == j.end() || !name->is_string() || score == j.end() || !IsScore(*score) ||
            date == j.end() || !date->is_string())
            return false;
        out->push_back({name->get<std::string>(), score->get<int64_t>(), date->get<std::string>()});
    }
    return true;
}

using Boards = std::map<std::string, std::vector<LeaderboardEntry>>;

// The file as a document and its boards by id. A missing file is an empty one; anything but
// a whole leaderboard file is refused, so that a write never drops what it cannot read.
bool ParseFile(const std::string& path, nlohmann::json* doc, Boards* boards, std::string* error) {
    *doc = nlohmann::json::object();
    boards->clear();
    if (!eng::files::Exists(path)) return true;
    const auto bytes = eng::files::ReadFile(path, error, kMaxFileBytes);
    if (!bytes) return false;
    std::string jsonError;
    auto parsed =
        eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, &jsonError);
    if (!parsed) {
        if (error) *error = "not a leaderboard file: " + jsonError;
        return false;
    }
    nlohmann::json d = std::move(*parsed);
    // The iterator points into d, so d is moved to doc only after the loop below. On each refusal
    // doc therefore stays the empty object set at the start, ready for Write to begin a new file
    // with.
    const auto all = d.is_object() ? d.find("leaderboards") : d.end();
    if (!d.is_object() || all == d.end() || !all->is_object()) {
        if (error) *error = "not a leaderboard file";
        return false;
    }
    for (const auto& [id, list] : all->items())
        if (!ParseEntries(list, &(*boards)[id])) {
            if (error) *error = "a malformed entry in " + eng::Log::Quote(id);
            // One bad entry refuses the whole file. The boards parsed so far go too, so the caller
            // never merges into half a file.
            boards->clear();
            return false;
        }
    *doc = std::move(d);
    return true;
}

}  // namespace

GameServices& GameServices::Instance() {
    if (gInstance) return *gInstance;
    // Follows the data folder, which the app sets before its first scene.
    static std::unique_ptr<LocalGameServices> desktop;
    const std::string path = eng::files::Join(eng::Paths::DataDir(), "leaderboard.json");
    // The new service is given only the path. Boards, sign-in and waiting posts of the old one do
    // not carry over.
    if (!desktop || desktop->path() != path) desktop = std::make_unique<LocalGameServices>(path);
    return *desktop;
}

void GameServices::SetInstance(GameServices* s) {
    gInstance = s;
}

std::string SystemAccountName() {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // The call returns 0 with found null when the user has no entry, so both are tested. The
    // strings point into buf and are copied out before it goes.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
        // The first field of the comment is the full name where one is set.
        const std::string gecos = found->pw_gecos ? found->pw_gecos : "";
        // "Player One,Room 4" gives "Player One". Without a comma, find returns npos and substr
        // takes the whole text. An empty full name falls back to the login name, then to USER.
        const std::string full = gecos.substr(0, gecos.find(','));
        if (!full.empty()) return full;
        if (found->pw_name && *found->pw_name) return found->pw_name;
    }
    const char* user = std::getenv("USER");
    return user ? user : "";
}

// self_ serves the calls made through Later: they hold it weakly and do nothing once the service
// is gone.
LocalGameServices::LocalGameServices(std::string path, AccountName account, Clock clock)
    : path_(std::move(path)),
      account_(std::move(account)),
      clock_(std::move(clock)),
      self_(std::make_shared<LocalGameServices*>(this)) {
    if (!account_) account_ = SystemAccountName;
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

void LocalGameServices::SetDefaultPresenter(Presenter p) {
    gPresenter = std::move(p);
}

void LocalGameServices::Activate(std::vector<Board> boards) {
    boards_ = std::move(boards);
    activated_ = true;
}

// Runs fn from the engine's posted calls, or at once, inside the caller, when there is no engine.
// If the service is destroyed first, fn is dropped, and with it any done callback it carries.
void LocalGameServices::Later(std::function<void(LocalGameServices&)> fn) {
    const std::weak_ptr<LocalGameServices*> weak = self_;
    auto run = [weak, fn = std::move(fn)] {
        if (auto s = weak.lock()) fn(**s);
    };
    if (eng::Engine::HasCurrent())
        eng::Engine::Current().Post(std::move(run));
    else
        run();
}

// The activation check is made when the posted call runs, not when SignIn is called. A player
// already signed in keeps the name, and the account is not asked again. Refusal and success alike
// reach done.
void LocalGameServices::SignIn(SignInDone done) {
    Later([done = std::move(done)](LocalGameServices& s) {
        if (!s.activated_) {
            eng::Log::Line("Game services are not activated; sign-in refused");
        } else if (!s.signedIn_) {
            s.name_ = s.account_();
            s.signedIn_ = !s.name_.empty();
            if (!s.signedIn_) eng::Log::Line("Game services: no system account name to sign in");
        }
        if (done) done(s.signedIn_, s.userName());
    });
}

// Posts still waiting to be saved keep the name they were made under, since each entry has its own
// copy.
void LocalGameServices::SignOut() {
    signedIn_ = false;
    name_.clear();
}

// The score is handled before this returns; only done is put off through Later. A true result
// means that the save was accepted or the file needed no change. A write that fails afterwards on
// the save worker is logged, but done does not hear of it.
void LocalGameServices::ReportScore(int64_t score, const std::string& board, PostDone done) {
    bool ok = false;
    std::string error;
    if (!activated_ || !signedIn_) {
        error = "not signed in";
    } else if (std::none_of(boards_.begin(), boards_.end(),
                            [&](const Board& b) { return b.id == board; })) {
        error = "no leaderboard " + eng::Log::Quote(board);
    } else {
        ok = Write(board, {name_, score, Iso8601Utc(clock_())}, &error);
    }
    if (!ok)
        eng::Log::Line("Game services: score not recorded (" + error + ")" +
                       (unsaved_.empty() ? "" : "; kept to be written with the next score"));
    Later([ok, done = std::move(done)](LocalGameServices&) {
        if (done) done(ok);
    });
}

bool LocalGameServices::Write(const std::string& board, const LeaderboardEntry& e,
                              std::string* error) {
    // Kept until a save succeeds, as the settings are; a board holds no more than its best.
    TakeBackLost();
    // Added before any step that can fail, so each early return below leaves the post waiting for
    // the next call.
    unsaved_.push_back({board, e});
    // The oldest post is at the front and is the one given up when too many are waiting.
    if (unsaved_.size() > kMaxEntries * 4) unsaved_.erase(unsaved_.begin());
    eng::files::RemoveStaleTemporaries(path_);
    nlohmann::json doc;
    Boards boards;
    std::string readError;
    if (!ParseFile(path_, &doc, &boards, &readError)) {
        // Never throw the player's scores away: keep the bytes beside the new file.
        std::string asideError;
        // The clock's tick count in the suffix keeps copies set aside at different times apart. If
        // the move fails, nothing is written, because a save would replace the only copy of the
        // old scores.
        const std::string aside = eng::files::MoveAside(
            path_, ".corrupt-" + std::to_string(clock_().time_since_epoch().count()), &asideError);
        if (aside.empty()) {
            *error = "the file " + Quoted(path_) + " cannot be read (" + readError +
                     ") nor moved aside (" + asideError + ")";
            return false;
        }
        eng::Log::Line("Leaderboard file " + Quoted(path_) + " cannot be read (" + readError +
                       "); kept it as " + Quoted(aside) + " and started a new one");
    }

    // The boards as read, kept to tell whether the merge changes anything.
    Boards before = boards;
    std::map<std::string, bool> touched;
    // Posts left from earlier failures may belong to other boards, so each board named in unsaved_
    // is merged, not just the one reported now.
    for (const auto& [id, entry] : unsaved_) {
        boards[id].push_back(entry);
        touched[id] = true;
    }
    bool changed = false;
    for (const auto& [id, unused] : touched) {
        std::vector<LeaderboardEntry>& entries = boards[id];
        // With Ann 90 stored, a repeated 90 with a later date sorts behind it and is dropped,
        // leaving the list equal to the stored one. A touched board with several rows for one
        // player comes out shorter than it was read, so it counts as changed and is rewritten.
        OnePerPlayer(entries);
        // The list is sorted by now, so the cut takes the lowest scores.
        if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
        // The game-over screen posts the stored best every time: mostly nothing new.
        if (entries == before[id]) continue;
        changed = true;
        nlohmann::json list = nlohmann::json::array();
        for (const auto& x : entries)
            list.push_back({{"name", x.name}, {"score", x.score}, {"date", x.date}});
        doc["leaderboards"][id] = std::move(list);  // other boards stay as they were
    }

    // No waiting post beats what the file holds, so all of them are done with and the file is left
    // alone.
    if (!changed) {
        unsaved_.clear();
        return true;
    }
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !eng::files::MakeDirs(folder)) {
        *error = "cannot create the folder " + Quoted(folder);
        return false;
    }
    // Names come from the system and may hold anything; replace bad UTF-8 rather than throw.
    const std::string text =
        doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // On the save worker when it runs: a failure there is logged, and the entries it held
    // come back to wait in memory for the next save.
    const auto lost = lost_;
    // A copy for the failure callback, which can run on the worker after unsaved_ has been cleared
    // or this service has gone. The callback uses lost and held, never this.
    const auto held = unsaved_;
    const bool queued = eng::files::SaveQueue::Instance().Write(
        path_, {text.begin(), text.end()}, error, [lost, held](const std::string& why) {
            eng::Log::Line("Game services: score not recorded (" + why +
                           "); kept to be written with the next score");
            std::lock_guard<std::mutex> lock(lost->mutex);
            lost->entries.insert(lost->entries.end(), held.begin(), held.end());
        });
    // Not accepted: the posts stay in unsaved_ for the next call. Once accepted they are cleared,
    // and held brings them back if the write fails.
    if (!queued) return false;
    unsaved_.clear();
    return true;
}

// Lost posts are older than those in unsaved_, so they go in at the front, which keeps the oldest
// first for the limit in Write. The lock is needed because the failure callback may be adding
// entries from the save worker.
void LocalGameServices::TakeBackLost() {
    std::lock_guard<std::mutex> lock(lost_->mutex);
    unsaved_.insert(unsaved_.begin(), lost_->entries.begin(), lost_->entries.end());
    lost_->entries.clear();
}

// Fills out even when it returns false: the boards then hold just the posts still waiting in
// memory. Those are merged as copies, so reading does not change what the next Write will save.
bool LocalGameServices::Read(std::vector<Leaderboard>* out, std::string* error) const {
    out->clear();
    nlohmann::json doc;
    Boards boards;
    const bool ok = ParseFile(path_, &doc, &boards, error);
    std::vector<std::pair<std::string, LeaderboardEntry>> waiting = unsaved_;
    {
        std::lock_guard<std::mutex> lock(lost_->mutex);
        waiting.insert(waiting.end(), lost_->entries.begin(), lost_->entries.end());
    }
    for (const auto& [id, entry] : waiting) boards[id].push_back(entry);
    // Boards come out in the order given to Activate, an unused one with no entries. A board that
    // is in the file but was not activated is left out.
    for (const Board& b : boards_) {
        out->push_back({b.id, b.title, boards[b.id]});
        OnePerPlayer(out->back().entries);
    }
    return ok;
}

void LocalGameServices::ShowLeaderboard(const std::string& board) {
    if (!activated_ || !signedIn_) {
        eng::Log::Line("Game services: no leaderboard shown (not signed in)");
        return;
    }
    LeaderboardScreen screen;
    // An empty board id asks for all boards.
    screen.all = board.empty();
    screen.player = name_;
    std::string error;
    std::vector<Leaderboard> boards;
    // A failed read does not stop the screen; it is logged, and the boards Read filled in are
    // still shown.
    if (!Read(&boards, &error)) {
        eng::Log::Line("Leaderboard file " + Quoted(path_) + " cannot be read (" + error +
                       "); showing no scores");
    }
    for (Leaderboard& b : boards)
        if (screen.all || b.id == board) screen.boards.push_back(std::move(b));
    // An unknown id ends here, while a request for all boards goes on to the presenter even with
    // an empty list.
    if (screen.boards.empty() && !screen.all) {
        eng::Log::Line("Game services: no leaderboard " + eng::Log::Quote(board));
        return;
    }
    Present(screen);
}

void LocalGameServices::Present(const LeaderboardScreen& s) {
    if (presenter)
        presenter(s);
    else if (gPresenter)
        gPresenter(s);
    else
        eng::Log::Line("Game services: no screen to show the leaderboard on");
}

}  // namespace sdk
