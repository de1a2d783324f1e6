#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A round in play as "round.json" keeps it: everything the rest of the round depends on, so
// that a continued round draws and scores exactly as it would have.
struct KeptRound {
    static constexpr int kSlots = 19;  // rings of 1, 6 and 12

    bool infinity = false;  // the mode: Classic or Infinity
    int32_t level = 0;      // the player's level when the round started
    // Every slot's number, 0 when empty: ring 0, then ring 1 and ring 2 in idx order.
    std::array<int32_t, kSlots> slots{};
    double laps = 0;        // the launcher's laps, with their fraction
    float angle = 0;        // the launcher's angle, 360 x the laps' fraction
    int32_t lapsShown = 0;  // the whole laps the HUD shows
    int32_t orb = 0;        // the number on the launcher
    int32_t preview = 0;    // the number under NEXT
    int32_t score = 0;
    int32_t combo = 1;
    float comboFill = 1;         // of the combo bar, 0 to 1
    int32_t maxNumber = 2;       // the cap of drawn numbers, an exponent
    int32_t previousNumber = 0;  // the draw's last number, which the next one must differ from
    std::string random;          // the random source's state
    // The round's replay so far (its text), so a continued round's replay is whole. Optional:
    // a round kept without one goes on without a replay.
    std::string replay;

    // The highest number on the board, launcher and preview.
    int32_t TopNumber() const;
    int OrbCount() const;

    std::string ToJson() const;
    // Only a file that ToJson could have written for a round in play; nullopt with error
    // set (one line) for anything else.
    static std::optional<KeptRound> Parse(const std::vector<uint8_t>& bytes, std::string* error);

    friend bool operator==(const KeptRound&, const KeptRound&) = default;
};
