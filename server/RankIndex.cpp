/*
 * Keeps nine boards in memory, one for each pair of mode and period, each a sorted tree of keys
 * beside a map from player to best entry. Stored rows enter through Add and are placed by Offer;
 * the readers look a player up in the map, then count or walk in the tree. Calls that take the
 * time first roll the day and week boards forward, then lock again for their own work. One shared
 * mutex covers boards and names.
 */
#include "server/RankIndex.h"

namespace srv {
namespace {

constexpr int64_t kDayMs = 86'400'000;

// C++ division drops the fraction toward zero, so one is taken off when there is a remainder and
// the signs differ: -1 ms falls in day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Expects hex digits and does not check them; text shorter than 32 digits leaves the last bytes
// zero.
std::array<uint8_t, 16> ReplayBytes(const std::string& hex) {
    std::array<uint8_t, 16> out{};
    auto val = [](char c) { return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0'; };
    for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i)
        out[i] = uint8_t(val(hex[2 * i]) << 4 | val(hex[2 * i + 1]));
    return out;
}

}  // namespace

int64_t PeriodStart(Period p, int64_t ms) {
    int64_t day = FloorDiv(ms, kDayMs);
    if (p == Period::Day) return day * kDayMs;
    if (p == Period::Week) {
        // Day 0 gives 3, as Monday was three days before. The second % 7 serves days before 1970:
        // day -4, a Sunday, gives -1, then 6.
        int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
        return (day - sinceMonday) * kDayMs;
    }
    return INT64_MIN;
}

std::string ReplayIdText(const std::array<uint8_t, 16>& id) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : id) s += digits[b >> 4], s += digits[b & 15];
    return s;
}

void RankIndex::Roll(int64_t nowMs) {
    auto stale = [&] {
        for (int m = 0; m < 3; ++m)
            for (int p = 1; p < 3; ++p)
                if (boards_[m][p].periodStart != PeriodStart(Period(p), nowMs)) return true;
        return false;
    };
    {
        std::shared_lock lock(mu_);
        if (!stale()) return;
    }
    // The shared lock cannot be turned into an exclusive one, so another thread may have rolled
    // the boards in between; each start is compared again here.
    std::unique_lock lock(mu_);
    for (int m = 0; m < 3; ++m)
        for (int p = 1; p < 3; ++p) {
            Board& b = boards_[m][p];
            int64_t start = PeriodStart(Period(p), nowMs);
            if (b.periodStart < start) {  // a clock set back never brings old rows back
                b.tree.clear();
                b.best.clear();
                b.periodStart = start;
            }
        }
}

void RankIndex::Offer(Board& b, const ScoreRecord& s) {
    // A score of 500 is kept as -500 and sorts ahead of -300. Equal scores go by time, then by
    // seq.
    Key key{-s.score, s.reachedMs, s.seq, s.player};
    auto it = b.best.find(s.player);
    if (it != b.best.end()) {
        if (!(key < it->second.key)) return;  // not better, or the same row again
        // The tree finds the old row by its old key, so it must go before the entry is
        // overwritten; otherwise the player would stand in the tree twice.
        b.tree.erase(it->second.key);
        it->second = Entry{key, ReplayBytes(s.replayId)};
    } else {
        b.best.emplace(s.player, Entry{key, ReplayBytes(s.replayId)});
    }
    b.tree.insert(key);
}

void RankIndex::Add(const ScoreRecord& s, int64_t nowMs) {
    Roll(nowMs);
    std::unique_lock lock(mu_);
    const int modes[2] = {int(BoardMode::All), s.mode == Mode::Infinity ? int(BoardMode::Infinity)
                                                                        : int(BoardMode::Classic)};
    for (int m : modes)
        for (int p = 0; p < 3; ++p) {
            Board& b = boards_[m][p];
            // A row from yesterday, loaded today, still counts for all time and perhaps for this
            // week, but not for today.
            if (p > 0 && PeriodStart(Period(p), s.reachedMs) != b.periodStart) continue;
            Offer(b, s);
        }
}

void RankIndex::SetName(int64_t player, const std::string& name) {
    std::unique_lock lock(mu_);
    names_[player] = name;
}

// Reads names_ and the board without locking, so the caller must hold mu_. A player whose name has
// not arrived yet gets an empty one.
BoardRow RankIndex::Row(const Board& b, const Key& k, int64_t rank) const {
    BoardRow r;
    r.rank = rank;
    r.score = -std::get<0>(k);
    r.reachedMs = std::get<1>(k);
    int64_t player = std::get<3>(k);
    auto n = names_.find(player);
    r.name = n != names_.end() ? n->second : std::string();
    auto e = b.best.find(player);
    if (e != b.best.end()) r.replayId = ReplayIdText(e->second.replay);
    return r;
}

std::vector<BoardRow> RankIndex::Top(BoardMode m, Period p, size_t n, int64_t nowMs) {
    Roll(nowMs);
    std::shared_lock lock(mu_);
    const Board& b = boards_[int(m)][int(p)];
    std::vector<BoardRow> rows;
    int64_t rank = 1;
    for (auto it = b.tree.begin(); it != b.tree.end() && rows.size() < n; ++it)
        rows.push_back(Row(b, *it, rank++));
    return rows;
}

std::vector<BoardRow> RankIndex::Around(BoardMode m, Period p, int64_t player, size_t n,
                                        int64_t nowMs, int64_t& rank) {
    Roll(nowMs);
    std::shared_lock lock(mu_);
    const Board& b = boards_[int(m)][int(p)];
    std::vector<BoardRow> rows;
    rank = 0;
    auto e = b.best.find(player);
    if (e == b.best.end() || n == 0) return rows;
    // Counts the keys that sort before the player's, so the best row has 0 and rank 1.
    size_t at = b.tree.order_of_key(e->second.key);
    rank = int64_t(at) + 1;
    // With n = 5 and at = 10 the window starts at 8 and shows ranks 9 to 13. An even n puts the
    // extra row below the player.
    size_t first = at >= (n - 1) / 2 ? at - (n - 1) / 2 : 0;
    // Near the end of the board the window slides up, so it still holds n rows.
    if (first + n > b.tree.size()) first = b.tree.size() > n ? b.tree.size() - n : 0;
    // With 12 rows, n = 5 and the player last, first goes from 9 to 7 and shows ranks 8 to 12.
    auto it = b.tree.find_by_order(first);
    for (size_t i = first; it != b.tree.end() && rows.size() < n; ++it, ++i)
        rows.push_back(Row(b, *it, int64_t(i) + 1));
    return rows;
}

std::optional<int64_t> RankIndex::RankOf(BoardMode m, Period p, int64_t player, int64_t nowMs) {
    Roll(nowMs);
    std::shared_lock lock(mu_);
    const Board& b = boards_[int(m)][int(p)];
    auto e = b.best.find(player);
    if (e == b.best.end()) return std::nullopt;
    return int64_t(b.tree.order_of_key(e->second.key)) + 1;
}

size_t RankIndex::Size(BoardMode m, Period p) {
    std::shared_lock lock(mu_);
    return boards_[int(m)][int(p)].tree.size();
}

}  // namespace srv
