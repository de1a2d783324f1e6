#pragma once

#include <array>
#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "server/Storage.h"

namespace srv {

enum class BoardMode { All = 0, Classic = 1, Infinity = 2 };
enum class Period { All = 0, Week = 1, Day = 2 };

// When the day (UTC) or the week (from Monday 00:00 UTC) holding `ms` began.
int64_t PeriodStart(Period p, int64_t ms);

struct BoardRow {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    int64_t reachedMs = 0;
    std::string replayId;
};

// Every board in memory: each player's best once, ranked by score, then by who reached it
// first. Rank and the rows around a player cost O(log n), whatever the board's size.
class RankIndex {
  public:
    // Takes a stored score: it counts on each board whose mode and period it belongs to.
    // Taking the same row twice changes nothing.
    void Add(const ScoreRecord& s, int64_t nowMs);
    void SetName(int64_t player, const std::string& name);
    std::vector<BoardRow> Top(BoardMode m, Period p, size_t n, int64_t nowMs);
    // The rows around the player's own (about n, theirs in the middle); empty when the player
    // has no score on the board. `rank` is theirs, 0 then.
    std::vector<BoardRow> Around(BoardMode m, Period p, int64_t player, size_t n, int64_t nowMs,
                                 int64_t& rank);
    std::optional<int64_t> RankOf(BoardMode m, Period p, int64_t player, int64_t nowMs);
    size_t Size(BoardMode m, Period p);

  private:
    // -score first, so the tree's natural order is the board's.
    using Key = std::tuple<int64_t, int64_t, int64_t, int64_t>;  // -score, reached, seq, player
    using Tree =
        __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                         __gnu_pbds::tree_order_statistics_node_update>;
    struct Entry {
        Key key;
        std::array<uint8_t, 16> replay;
    };
    struct Board {
        int64_t periodStart = 0;
        Tree tree;
        std::unordered_map<int64_t, Entry> best;
    };
    void Roll(int64_t nowMs);  // empties the day and week boards once their period is over
    static void Offer(Board& b, const ScoreRecord& s);
    BoardRow Row(const Board& b, const Key& k, int64_t rank) const;

    std::shared_mutex mu_;
    Board boards_[3][3];
    std::unordered_map<int64_t, std::string> names_;
};

std::string ReplayIdText(const std::array<uint8_t, 16>& id);

}  // namespace srv
