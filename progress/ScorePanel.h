#pragma once
#include <cstdint>
#include <functional>

#include "engine/Components.h"
#include "engine/Event.h"
#include "engine/Object.h"

class ComboBar;

// The round's score and combo multiplier.
class ScorePanel : public eng::Component {
  public:
    eng::Ref<eng::Label> scoreText;
    eng::Ref<eng::Label> comboText;
    eng::Ref<ComboBar> comboBar;

    // How a recording is started; empty means GameManager's StartRecord. Tests watch it.
    static std::function<bool()> recorder;

    // After every AddScore / AddCombo: the value passed and the panel's new score or
    // combo. For tools and tests.
    eng::Event<int32_t, int32_t> scoreAdded;
    eng::Event<int32_t, int32_t> comboAdded;

    void Start() override;

    int32_t score() const { return _score; }
    void score(int32_t s);
    int32_t combo() const { return _combo; }
    void combo(int32_t c);
    bool animate() const;
    void animate(bool a);

    void AddScore(int32_t value);
    void AddCombo(int32_t value);
    // Starts recording once the score reaches the stored best, from the second round on.
    void AutoRecord(int32_t score);

    bool recording() const { return _recording; }

  private:
    bool _recording = false;
    int32_t _score = 0;
    int32_t _combo = 0;
};
