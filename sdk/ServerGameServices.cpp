/*
 * Plays two roles: it passes rounds to a local game service that keeps them on the device, and
 * talks JSON over HTTP to a leaderboard server. Requests go out through Send, and their answers
 * are queued in a shared Counter and run on the main thread, by a posted RunAnswers or by Flush.
 * EnsureAccount must have run, through SignIn or SetName, before a score can go online or the
 * player's own place can be fetched, since it loads or creates the account. An answer of 401 drops
 * that account. Text from the server passes SafeName or a strict character check before it is kept
 * for display or put in a path. Callbacks reach the object through a weak pointer, so one that
 * arrives after destruction does nothing.
 */
#include "sdk/ServerGameServices.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Platform.h"

namespace sdk {

namespace {

// 64u << 10 is 65536 bytes. LoadAccount and SaveAccount must read with the same limit, or one
// would accept a file that the other rejects.
constexpr size_t kMaxAccountFileBytes = 64u << 10;
// Caps the rows taken from one answer, whatever number was asked for or sent.
constexpr size_t kMaxRows = 100;
constexpr size_t kMaxReplayChars = 64u << 10;
constexpr const char* kNoAccount = "not signed in to the leaderboard server";

const char* const kLog = "Leaderboard server: ";

std::string Quoted(const std::string& path) {
    return eng::Log::Quote(path, PATH_MAX);
}

// True when s has between minLen and maxLen bytes, both included, and each is a letter, a digit or
// in extra. With minLen 0 an empty string passes.
bool TokenChars(const std::string& s, std::string_view extra, size_t minLen, size_t maxLen) {
    if (s.size() < minLen || s.size() > maxLen) return false;
    // Unsigned, because std::isalnum is undefined for the negative values a plain char can have.
    for (unsigned char c : s)
        if (!std::isalnum(c) && extra.find(char(c)) == std::string_view::npos) return false;
    return true;
}

// The secret goes into a header and the id and replay ids into paths: nothing else may.
bool IsSecret(const std::string& s) {
    return TokenChars(s, "-._~+/=", 16, 512);
}
// Without a dot, slash, percent sign or question mark an id remains one path segment, so it can be
// appended to an address without escaping.
bool IsId(const std::string& s) {
    return TokenChars(s, "-_", 1, 128);
}

// One code point from s at i (advancing i); U+FFFD for a bad or overlong sequence.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const unsigned char c = s[i++];
    if (c < 0x80) return c;
    // Picks the number of continuation bytes from the lead byte. 0x80 to 0xBF cannot start a
    // sequence, and 0xC0 and 0xC1 could only start overlong ones, so they give -1.
    int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 further bytes. For
    // E2 82 AC, 0xE2 & 0x0F is 2, and the loop then makes 0x82 and 0x20AC, the euro sign.
    char32_t cp = c & (0x3F >> more);
    const size_t start = i;
    for (int k = 0; k < more; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            return 0xFFFD;  // the bytes read so far are dropped, the rest read anew
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    (void)start;
    // Two-byte forms need no test here: the smallest accepted lead, 0xC2, already gives 0x80.
    // Surrogates are refused below because UTF-8 may not encode them.
    const bool overlong = (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// The reverse of NextCodePoint, for code points that came from it; cp is not checked here. 0x2026
// takes the three-byte branch and becomes E2 80 A6.
void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Controls, format characters (the bidirectional ones among them), invisible fillers and
// line breaks: what could make a name look like something else, or like nothing.
bool Hidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
        c == 0x17B5 || c == 0x180E || c == 0x3164 || c == 0xFEFF || c == 0xFFA0)
        return true;
    if ((c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
        (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFFF0 && c <= 0xFFFB) ||
        (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF))
        return true;
    // The mask finds the last two code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);  // noncharacters
}

bool Space(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Status 0 means that no HTTP answer came, so the client's own error is used. Otherwise the result
// is the status and, if the body is an object with a string under "error" or else "message", that
// text, as in "200: not a board".
std::string ErrorText(const HttpResult& r) {
    if (r.status == 0) return r.error.empty() ? "no answer" : r.error;
    std::string message;
    if (auto j = eng::ParseJson(r.body); j && j->is_object())
        for (const char* key : {"error", "message"})
            if (auto it = j->find(key); it != j->end() && it->is_string()) {
                // The text comes from the server and ends up in the log or on screen, hence the
                // cleaning and the limit of 200 characters.
                message = SafeName(it->get<std::string>(), 200);
                break;
            }
    return std::to_string(r.status) + (message.empty() ? "" : ": " + message);
}

bool Integer(const nlohmann::json& j, int64_t* out) {
    if (j.is_number_unsigned()) {
        // Non-negative numbers are parsed as unsigned, so one above INT64_MAX would turn negative
        // in the cast.
        if (j.get<uint64_t>() > uint64_t(INT64_MAX)) return false;
        *out = int64_t(j.get<uint64_t>());
        return true;
    }
    if (!j.is_number_integer()) return false;
    *out = j.get<int64_t>();
    return true;
}

// The rows of a board answer; false for anything else. A row the game cannot show is left out.
bool ParseRows(const std::string& body, std::vector<OnlineRow>* out) {
    auto j = eng::ParseJson(body);
    if (!j || !j->is_object()) return false;
    const auto rows = j->find("rows");
    if (rows == j->end() || !rows->is_array()) return false;
    // A window around the player names the player's rank beside its rows.
    int64_t mine = 0;
    if (auto rank = j->find("rank"); rank != j->end() && !Integer(*rank, &mine)) mine = 0;
    for (const auto& r : *rows) {
        if (out->size() >= kMaxRows) break;
        if (!r.is_object()) continue;
        OnlineRow row;
        const auto rank = r.find("rank"), name = r.find("name"), score = r.find("score");
        // Rank and score are required, so a row without them is skipped. Name, date and replay are
        // optional: a bad one is left empty or replaced, and the row stays.
        if (rank == r.end() || !Integer(*rank, &row.rank) || row.rank < 1) continue;
        if (score == r.end() || !Integer(*score, &row.score)) continue;
        if (name != r.end() && name->is_string()) row.name = SafeName(name->get<std::string>());
        if (row.name.empty()) row.name = "Player";
        // A date is shown by its first ten characters: printable ASCII only, so that a cut
        // never splits a character.
        if (auto d = r.find("date");
            d != r.end() && d->is_string() && TokenChars(d->get<std::string>(), "-:.+TZ ", 0, 40))
            row.date = d->get<std::string>();
        if (auto rp = r.find("replay");
            rp != r.end() && rp->is_string() && IsId(rp->get<std::string>()))
            row.replay = rp->get<std::string>();
        // Ranks start at 1, so a mine of 0 stands for "not given" and marks no row.
        row.player = mine > 0 && row.rank == mine;
        out->push_back(std::move(row));
    }
    return true;
}

bool IsReplayText(const std::string& s) {
    return TokenChars(s, "-_", 1, kMaxReplayChars);
}

}  // namespace

const char* PeriodText(Period p) {
    switch (p) {
        case Period::Week:
            return "week";
        case Period::Day:
            return "day";
        case Period::All:
            break;
    }
    return "all";
}

// Works on code points, not bytes, so the limit and the cut never split a character. Collects what
// may be shown first, then encodes it.
std::string SafeName(std::string_view text, size_t maxChars) {
    std::vector<char32_t> kept;
    bool space = false;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (Hidden(c)) continue;
        if (Space(c) || c == '\t') {
            // A space is only remembered here and written when a visible character follows. This
            // merges runs and drops spaces at both ends: "  a   b " becomes "a b".
            space = !kept.empty();
            continue;
        }
        if (space) kept.push_back(' ');
        space = false;
        kept.push_back(c);
        // Once the text is known to be too long the rest cannot change the result, so a huge input
        // is not read to its end.
        if (kept.size() > maxChars + 1) break;
    }
    std::string out;
    const bool cut = kept.size() > maxChars;
    // The ellipsis counts as a character. With maxChars 16, a name of 20 letters gives 15 letters
    // and the ellipsis, while one of exactly 16 is left whole.
    for (size_t k = 0; k < kept.size() && k < (cut ? maxChars - 1 : maxChars); ++k)
        Append(out, kept[k]);
    if (cut) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\xE2\x80\xA6";
    }
    return out;
}

// Strips only blanks and tabs, not line ends or Unicode spaces. A string of nothing else gives "".
std::string TrimName(const std::string& name) {
    const size_t a = name.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return name.substr(a, name.find_last_not_of(" \t") - a + 1);
}

std::string NameProblem(const std::string& raw) {
    const std::string name = TrimName(raw);
    if (name.empty()) return "A name needs at least one character";
    // Counts code points: 16 two-byte letters take 32 bytes and still pass.
    size_t chars = 0;
    for (size_t i = 0; i < name.size();) {
        const char32_t c = NextCodePoint(name, i);
        if (c == 0xFFFD || Hidden(c)) return "A name cannot hold that character";
        ++chars;
    }
    if (chars > 16) return "A name has at most 16 characters";
    return {};
}

std::string ServerUrlProblem(const std::string& url) {
    std::string lower;
    for (unsigned char c : url) {
        if (c <= ' ' || c >= 0x7F) return "a server address has no blanks or special characters";
        lower += char(std::tolower(c));
    }
    // hostAt is the index just after the scheme, 8 or 7, and 0 when neither scheme matches.
    const size_t hostAt = lower.rfind("https://", 0) == 0  ? 8
                          : lower.rfind("http://", 0) == 0 ? 7
                                                           : 0;
    if (hostAt == 0) return "a server address starts with http:// or https://";
    if (url.size() == hostAt || url[hostAt] == '/' || url[hostAt] == ':')
        return "a server address names its host";
    if (url.find_first_of("?#") != std::string::npos)
        return "a server address holds no query or fragment";
    return {};
}

// Counts requests sent and answered, and holds the answers until the main thread runs them:
// on its next frame, or in Flush when there is none.
struct ServerGameServices::Counter {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t sent = 0, answered = 0;
    std::deque<std::function<void()>> answers;

    // The queue is swapped out under the lock and run without it, because an answer may call Send,
    // which takes the same mutex. If Flush has already run the answers, the posted call finds an
    // empty queue and does nothing.
    void RunAnswers() {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready.swap(answers);
        }
        for (auto& fn : ready) fn();
    }
};

ServerGameServices::ServerGameServices(Config config, std::unique_ptr<GameServices> local,
                                       Poster post, HttpFactory http)
    : config_(std::move(config)),
      local_(std::move(local)),
      post_(std::move(post)),
      counter_(std::make_shared<Counter>()),
      self_(std::make_shared<ServerGameServices*>(this)) {
    // One account per server, however its address is written.
    while (!config_.url.empty() && config_.url.back() == '/') config_.url.pop_back();
    // The client's poster counts and queues an answer before posting, so Flush can see and run it
    // even if no further frame comes. It captures copies of counter_ and post_ rather than this,
    // so it stays valid after the service is gone.
    http_ = http([counter = counter_, post = post_](std::function<void()> fn) {
        {
            std::lock_guard<std::mutex> lock(counter->mutex);
            ++counter->answered;
            counter->answers.push_back(std::move(fn));
        }
        counter->changed.notify_all();
        post([counter] { counter->RunAnswers(); });
    });
}

ServerGameServices::~ServerGameServices() {
    self_.reset();  // answers still on their way find nobody
    // Goes after self_, so that whatever the client still hands over while closing is dropped.
    http_.reset();
}

// Runs fn in posted work rather than inside the current call, which keeps the promise that answers
// never arrive while the call is running. If the service is destroyed first, fn is not run.
void ServerGameServices::Later(std::function<void(ServerGameServices&)> fn) {
    const std::weak_ptr<ServerGameServices*> weak = self_;
    post_([weak, fn = std::move(fn)] {
        if (auto s = weak.lock()) fn(**s);
    });
}

std::string ServerGameServices::Address(const std::string& path) const {
    return config_.url + path;
}

// The common route for all requests. done runs only while the service is alive, which is why
// callers may capture this in it; after destruction it is not called at all.
void ServerGameServices::Send(HttpRequest r, bool withSecret, HttpClient::Done done) {
    r.headers.push_back({"Accept", "application/json"});
    if (!r.body.empty()) r.headers.push_back({"Content-Type", "application/json"});
    if (withSecret) r.headers.push_back({"Authorization", "Bearer " + account_.secret});
    {
        // Counted before the client gets the request. A fast answer could otherwise be counted
        // first, and Flush would compare against a total that lacks this request.
        std::lock_guard<std::mutex> lock(counter_->mutex);
        ++counter_->sent;
    }
    const std::weak_ptr<ServerGameServices*> weak = self_;
    http_->Send(r, [weak, done = std::move(done)](const HttpResult& result) {
        auto s = weak.lock();
        if (!s) return;
        ServerGameServices& me = **s;
        // Any HTTP status, even an error such as 401 or 500, proves that the server answers. This
        // is set before done runs, so that EnsureAccount can still overrule it. Clearing
        // lastProblem_ lets a later outage be logged again.
        if (result.status == 0) {
            me.Unreachable(result.error);
        } else {
            me.reachable_ = true;
            me.lastProblem_.clear();
        }
        if (done) done(result);
    });
}

void ServerGameServices::Unreachable(const std::string& why) {
    reachable_ = false;
    const std::string line = std::string(kLog) + config_.url + " cannot be reached (" + why +
                             "); the leaderboard shows this device's rounds";
    if (line != lastProblem_) eng::Log::Line(line);
    lastProblem_ = line;
}

// A score post is the reason to wait, but the condition covers every request sent, so a board
// fetch under way can also use up the time. After a timeout, the answers that did arrive are still
// run.
void ServerGameServices::Flush(int timeoutMs) {
    // A page's answers arrive only between its frames: waiting here would wait for nothing.
    if (!eng::kThreads || scorePosts_ == 0) return;
    {
        std::unique_lock<std::mutex> lock(counter_->mutex);
        counter_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return counter_->answered >= counter_->sent; });
    }
    // No frame follows: what came back is logged here, as a frame would have.
    counter_->RunAnswers();
}

void ServerGameServices::Activate(std::vector<Board> boards) {
    // Copied before the move, because both services need the list. The first board is the one
    // whose scores go online.
    boards_ = boards;
    local_->Activate(std::move(boards));
}

// Expects an object "servers" that maps each base address to an id, a secret and a name. A missing
// file or a missing entry for this address is normal and returns false without a log line; a file
// that cannot be read or a damaged entry is logged.
bool ServerGameServices::LoadAccount() {
    if (!eng::files::Exists(config_.accountFile)) return false;
    std::string error;
    const auto bytes = eng::files::ReadFile(config_.accountFile, &error, kMaxAccountFileBytes);
    std::optional<nlohmann::json> doc;
    if (bytes)
        doc = eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, &error);
    // Points into doc, which therefore has to stay alive and unchanged while entry is used.
    const nlohmann::json* entry = nullptr;
    if (doc && doc->is_object())
        if (auto servers = doc->find("servers"); servers != doc->end() && servers->is_object())
            if (auto it = servers->find(config_.url); it != servers->end() && it->is_object())
                entry = &*it;
    if (!doc || !doc->is_object()) {
        eng::Log::Line(std::string(kLog) + "the account file " + Quoted(config_.accountFile) +
                       " cannot be read (" + (error.empty() ? "not an account file" : error) +
                       "); a new account is made");
        return false;
    }
    if (!entry) return false;
    auto text = [&](const char* key) {
        auto it = entry->find(key);
        return it != entry->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    Account a{text("id"), text("secret"), text("name")};
    if (!IsId(a.id) || !IsSecret(a.secret)) {
        eng::Log::Line(std::string(kLog) + "the account kept for " + config_.url +
                       " is damaged; a new account is made");
        return false;
    }
    // The name is only for show, so a bad one is dropped without giving up the account.
    if (!NameProblem(a.name).empty()) a.name.clear();
    account_ = std::move(a);
    return true;
}

void ServerGameServices::SaveAccount() {
    // The other servers' accounts stay as they were.
    nlohmann::json doc = nlohmann::json::object();
    // The file is read again and only this address's entry changed. If it has no usable "servers"
    // object, the new content starts from an empty document.
    if (auto bytes = eng::files::ReadFile(config_.accountFile, nullptr, kMaxAccountFileBytes))
        if (auto d = eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
            d && d->is_object() && d->contains("servers") && (*d)["servers"].is_object())
            doc = std::move(*d);
    if (account_.secret.empty())
        doc["servers"].erase(config_.url);
    else
        doc["servers"][config_.url] = {
            {"id", account_.id}, {"secret", account_.secret}, {"name", account_.name}};
    // The replace handler keeps dump from throwing on a string that is not valid UTF-8.
    const std::string text =
        doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string error;
    eng::files::RemoveStaleTemporaries(config_.accountFile);
    if (!eng::files::WritePrivateFileAtomic(config_.accountFile, {text.begin(), text.end()},
                                            &error))
        eng::Log::Line(std::string(kLog) + "the account cannot be kept (" + error +
                       "); it lasts until the game ends");
}

void ServerGameServices::ForgetAccount() {
    eng::Log::Line(std::string(kLog) +
                   "the server no longer knows this device's account; a new "
                   "one is made at the next sign-in");
    // An empty secret makes hasAccount() false. loaded_ stays true, so the next EnsureAccount asks
    // the server for an account and does not read the file again.
    account_ = {};
    SaveAccount();
}

// Calls then with true once an account is there, or false if none could be made; then may be null.
// The file is read on the first call only.
void ServerGameServices::EnsureAccount(std::function<void(bool)> then) {
    if (!loaded_) {
        loaded_ = true;
        LoadAccount();
    }
    if (hasAccount()) {
        if (then) Later([then](ServerGameServices&) { then(true); });
        return;
    }
    // Queued before the creating_ test, so callers that come while a request is on its way share
    // its result and only one account is requested.
    if (then) waiting_.push_back(std::move(then));
    if (creating_) return;
    creating_ = true;
    HttpRequest r;
    r.method = "POST";
    r.url = Address("/v1/players");
    r.body = "{}";
    Send(std::move(r), false, [this](const HttpResult& result) {
        // Cleared before the waiters run, so that one of them can start a new attempt.
        creating_ = false;
        bool ok = false;
        if (result.status == 200 || result.status == 201) {
            auto j = eng::ParseJson(result.body);
            auto text = [&](const char* key) {
                if (!j || !j->is_object()) return std::string();
                auto it = j->find(key);
                return it != j->end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            Account a{text("id"), text("secret"), {}};
            if (IsId(a.id) && IsSecret(a.secret)) {
                account_ = std::move(a);
                SaveAccount();
                ok = true;
            } else {
                eng::Log::Line(std::string(kLog) + "the server's answer holds no account");
            }
        } else if (result.status != 0) {
            eng::Log::Line(std::string(kLog) + "no account made (" + ErrorText(result) + ")");
        }
        // Overrules what Send has just set: a server that answers but gives no account counts as
        // unreachable too.
        if (!ok) reachable_ = false;
        // Moved out first, as a waiter may call EnsureAccount and add to waiting_, which would
        // upset a loop over that vector.
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& w : waiting) w(ok);
    });
}

void ServerGameServices::SignIn(SignInDone done) {
    // Runs alongside the local sign-in. done reports the local result only and does not wait for
    // the server account.
    EnsureAccount(nullptr);
    local_->SignIn(std::move(done));
}

void ServerGameServices::ReportScore(int64_t score, const std::string& board, PostDone done) {
    ReportScoreWithReplay(score, board, "", std::move(done));
}

void ServerGameServices::ReportScoreWithReplay(int64_t score, const std::string& board,
                                               const std::string& replay, PostDone done) {
    // Only the first activated board goes online, and only while the local service is signed in.
    // The empty test protects front().
    const bool online = !boards_.empty() && board == boards_.front().id && IsSignedIn();
    // hasAccount() sees only what is in memory and starts nothing. Without an account or a replay
    // the score stays local, and the local service then answers done.
    if (!online || !hasAccount() || replay.empty()) {
        if (online && !hasAccount())
            eng::Log::Line(std::string(kLog) + "the score " + std::to_string(score) +
                           " stays on this device (" + kNoAccount + ")");
        else if (online)
            eng::Log::Line(std::string(kLog) + "the best score " + std::to_string(score) +
                           " has no replay (it was made before replays were kept); it goes "
                           "online with the next best round");
        local_->ReportScoreWithReplay(score, board, replay, std::move(done));
        return;
    }
    // The device keeps the round first, whatever the server says. It gets no callback here because
    // done must run once, with the server's verdict.
    local_->ReportScoreWithReplay(score, board, replay, nullptr);
    HttpRequest r;
    r.method = "POST";
    r.url = Address("/v1/scores");
    r.body = nlohmann::json{{"score", score}, {"replay", replay}}.dump();
    ++scorePosts_;
    Send(std::move(r), true, [this, score, done = std::move(done)](const HttpResult& result) {
        --scorePosts_;
        const bool ok = result.status == 200;
        if (result.status == 401) ForgetAccount();
        if (!ok && result.status != 0)
            eng::Log::Line(std::string(kLog) + "the score " + std::to_string(score) +
                           " was not accepted (" + ErrorText(result) + ")");
        if (done) done(ok);
    });
}

// Sends one request for the top rows and, with an account, a second for the rows around the
// player. They may be answered in either order; the shared Pending lives until both callbacks are
// gone, and the last to finish calls done.
void ServerGameServices::FetchBoard(Period period, size_t top, BoardDone done) {
    struct Pending {
        OnlineBoard board;
        int left = 0;
        bool ok = true;
        std::string error;
        BoardDone done;
    };
    auto p = std::make_shared<Pending>();
    p->done = std::move(done);
    const std::string query = std::string("/v1/board?mode=all&period=") + PeriodText(period);
    auto finish = [p] {
        // With two requests, the first answer lowers left from 2 to 1 and returns; the second
        // reaches 0 and reports.
        if (--p->left > 0) return;
        // The player's row among the top ones is marked there too.
        for (const OnlineRow& me : p->board.around)
            if (me.player)
                for (OnlineRow& r : p->board.top)
                    if (r.rank == me.rank && r.score == me.score && r.name == me.name)
                        r.player = true;
        if (p->done) p->done(p->ok, p->board, p->error);
    };
    auto fail = [p](const HttpResult& r) {
        p->ok = false;
        if (p->error.empty()) p->error = ErrorText(r);
    };
    // Set before the first Send and by the same test that later decides on the second request. If
    // the two disagreed, done would come too early or never.
    p->left = hasAccount() ? 2 : 1;
    HttpRequest t;
    t.url = Address(query + "&top=" + std::to_string(top));
    Send(std::move(t), false, [p, finish, fail](const HttpResult& r) {
        if (r.status != 200 || !ParseRows(r.body, &p->board.top)) {
            // A 200 whose body is no board is turned into an error result, so that ErrorText gives
            // "200: not a board".
            fail(r.status == 200 ? HttpResult{200, {}, "{\"error\":\"not a board\"}"} : r);
            p->board.top.clear();
        }
        finish();
    });
    if (!hasAccount()) return;
    HttpRequest a;
    a.url = Address(query + "&around=me&top=5");
    Send(std::move(a), true, [this, p, finish](const HttpResult& r) {
        // Without its rows the board still shows; only the player's place is missing.
        if (r.status == 401) ForgetAccount();
        if (r.status != 200 || !ParseRows(r.body, &p->board.around)) p->board.around.clear();
        finish();
    });
}

void ServerGameServices::SetName(const std::string& raw, NameDone done) {
    const std::string name = TrimName(raw);
    if (std::string problem = NameProblem(name); !problem.empty()) {
        Later([done, problem](ServerGameServices&) {
            if (done) done(false, problem);
        });
        return;
    }
    // The name is sent only once an account exists, because the address names the player as "me"
    // and the secret tells the server who that is.
    EnsureAccount([this, name, done](bool have) {
        if (!have) {
            if (done)
                done(false, reachable_ ? kNoAccount : "The leaderboard server cannot be reached");
            return;
        }
        HttpRequest r;
        r.method = "PUT";
        r.url = Address("/v1/players/me/name");
        r.body = nlohmann::json{{"name", name}}.dump();
        Send(std::move(r), true, [this, name, done](const HttpResult& result) {
            if (result.status == 200) {
                // Stored only after the server agrees, so name() does not show a refused name.
                account_.name = name;
                SaveAccount();
                if (done) done(true, {});
                return;
            }
            // The name is not sent again with a new account; the caller gets the refusal and may
            // try once more.
            if (result.status == 401) ForgetAccount();
            if (done)
                done(false, result.status == 0
                                ? "The leaderboard server cannot be reached"
                                : "The server refused the name (" + ErrorText(result) + ")");
        });
    });
}

// Accepts either an object with a string under "replay" or the bare text as the body. Both must
// pass IsReplayText, so an object without that string leaves text empty and is answered with "not
// a replay".
void ServerGameServices::FetchReplay(const std::string& id, ReplayDone done) {
    if (!IsId(id)) {
        Later([done](ServerGameServices&) {
            if (done) done(false, {}, "not a replay id");
        });
        return;
    }
    HttpRequest r;
    r.url = Address("/v1/replays/" + id);
    Send(std::move(r), false, [done](const HttpResult& result) {
        std::string text;
        if (result.status == 200) {
            auto j = eng::ParseJson(result.body);
            if (j && j->is_object()) {
                if (auto it = j->find("replay"); it != j->end() && it->is_string())
                    text = it->get<std::string>();
            } else {
                // Also taken when the body is valid JSON but no object: a replay text of digits
                // alone parses as a number. TrimName leaves line ends, so these are removed below.
                text = TrimName(result.body);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
            }
        }
        const bool ok = result.status == 200 && IsReplayText(text);
        if (done)
            done(ok, ok ? text : std::string(),
                 ok                     ? std::string()
                 : result.status == 200 ? "not a replay"
                                        : ErrorText(result));
    });
}

}  // namespace sdk
