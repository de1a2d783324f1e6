// Fills a leaderboard database with N players and a score each, for the server's figures, and
// times a player's rank and the rows around them in the rank index at that size.
// Usage: ringmerge_server_fill DB N SECRETS_FILE
//   DB: a SQLite file or postgresql://...; the players' secrets are "bench-" and their number,
//   and SECRETS_FILE gets the secret of the player in the middle of the board.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "server/Crypto.h"
#include "server/RankIndex.h"
#include "server/Storage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DB N SECRETS_FILE\n", argv[0]);
        return 2;
    }
    const int64_t n = std::atoll(argv[2]);
    auto store = srv::OpenStorage(argv[1], 1);
    std::mt19937_64 rng(7);
    const int64_t longAgo = 1'700'000'000'000;  // every score before this week: the all-time board
    srv::RankIndex index;
    std::vector<std::pair<srv::PlayerRecord, srv::ScoreRecord>> batch;
    auto t0 = std::chrono::steady_clock::now();
    int64_t middleScore = 0;
    for (int64_t i = 0; i < n; ++i) {
        srv::PlayerRecord p;
        p.id = "bench" + std::to_string(i);
        std::string secret = "bench-" + std::to_string(i);
        auto h = srv::Sha256(secret);
        p.secretHash = srv::Hex(h.data(), h.size());
        p.name = "Player " + std::to_string(i);
        srv::ScoreRecord s;
        s.mode = i % 3 ? srv::Mode::Classic : srv::Mode::Infinity;
        s.score = int64_t(rng() % 200000);
        s.reachedMs = longAgo + i;
        char id[33];
        std::snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>(i + 1));
        s.replayId = id;
        if (i == n / 2) middleScore = s.score;
        s.seq = i + 1, s.player = i + 1;
        index.Add(s, longAgo);
        batch.emplace_back(std::move(p), std::move(s));
        if (batch.size() == 20000 || i + 1 == n) {
            store->BulkFill(batch);
            batch.clear();
        }
    }
    double fillSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::ofstream(argv[3]) << "bench-" << n / 2 << "\n";

    // The index alone: rank and the 10 rows around random players, as around=me asks it.
    std::vector<double> us;
    for (int k = 0; k < 100000; ++k) {
        int64_t player = 1 + int64_t(rng() % uint64_t(n));
        auto a = std::chrono::steady_clock::now();
        int64_t rank = 0;
        auto rows = index.Around(srv::BoardMode::All, srv::Period::All, player, 10, longAgo, rank);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a)
                         .count());
        if (rows.empty() || rank < 1) return 1;
    }
    std::sort(us.begin(), us.end());
    std::printf("filled %lld scores in %.1f s (middle score %lld)\n", static_cast<long long>(n),
                fillSeconds, static_cast<long long>(middleScore));
    std::printf("rank index at %lld: rank + 10 rows around, median %.1f us, p99 %.1f us\n",
                static_cast<long long>(n), us[us.size() / 2], us[us.size() * 99 / 100]);
    return 0;
}
