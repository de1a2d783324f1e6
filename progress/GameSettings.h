#pragma once
#include <cstdint>

#include "engine/Object.h"

// The one app-wide store of the player's switches and progress.
class GameSettings : public eng::Component {
public:
    static GameSettings* settings;

    // Highest orb exponent of the round; raise-only, never stored.
    int32_t maxNumber() const { return _maxNumber; }
    void maxNumber(int32_t v) {
        if (v > _maxNumber) _maxNumber = v;
    }
    // Back to 2 at the start of every round.
    void Default() { _maxNumber = 2; }

    void Awake() override;
    void OnDestroy() override;

private:
    int32_t _maxNumber = 2;
};
