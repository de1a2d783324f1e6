/*
 * Holds the score and combo of a round and shows them through the labels and the combo bar, with
 * the score also copied to GameSettings. AddScore() and AddCombo() go through the setters and fire
 * their events last, so listeners see the new values.
 */
#include "progress/ScorePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "progress/ComboBar.h"
#include "progress/GameSettings.h"
#include "services/Constants.h"
#include "services/GameManager.h"

std::function<bool()> ScorePanel::recorder;

void ScorePanel::Start() {
    if (GameSettings::settings) GameSettings::settings->currscore = 0;
    combo(1);
}

// Rolls the label from the previous score to s while _score takes s at once: going from 100 to 150
// shows 125 at t = 0.5.
void ScorePanel::score(int32_t s) {
    auto& tweens = gameObject().engine().tweens;
    const int32_t from = _score;
    if (eng::Label* l = scoreText.Get()) {
        tweens.CancelAll(l->gameObject().ref());
        const eng::Ref<eng::Label> label = l;
        // Counted in doubles: a float holds whole numbers exactly only up to 2^24.
        tweens.Play(eng::tween::Value(&l->gameObject(), 0, 1, 0.4, [label, from, s](float t) {
                        if (label)
                            label->text =
                                std::to_string(std::llround(from + (double(s) - from) * t));
                    }).Unscaled(false));
    }
    _score = s;
    // The stored score is unsigned, so a negative one is kept as 0.
    if (GameSettings::settings) GameSettings::settings->currscore = uint32_t(std::max(s, 0));
    AutoRecord(s);
}

void ScorePanel::AutoRecord(int32_t score) {
    const GameSettings* st = GameSettings::settings;
    if (!Constants::EVERYPLAY_ENABLED() || !st || st->playcount() == 0 || _recording) return;
    if (int64_t(score) < int64_t(st->highscore())) return;
    // A start that fails leaves _recording false, so the next score tries again.
    if (recorder)
        _recording = recorder();
    else
        _recording = GameManager::instance && GameManager::instance->StartRecord();
}

void ScorePanel::combo(int32_t c) {
    ComboBar* bar = comboBar.Get();
    if (c == _combo) {
        if (bar) bar->UpdateScale();
        return;
    }
    // _combo begins at 0, so combo(1) from Start() gets past the test above and fills the label
    // and the bar.
    _combo = std::max(1, c);
    if (eng::Label* l = comboText.Get()) l->text = "X" + std::to_string(_combo);
    if (bar) bar->SetColor(_combo);
}

bool ScorePanel::animate() const {
    const ComboBar* bar = comboBar.Get();
    return bar && bar->animate();
}

void ScorePanel::animate(bool a) {
    if (ComboBar* bar = comboBar.Get()) bar->animate(a);
}

void ScorePanel::AddScore(int32_t value) {
    // A 32-bit score stops at its largest value rather than wrap round to a negative one.
    const int64_t next = int64_t(_score) + int64_t(value) * _combo * 2;
    // With combo 3, a value of 50 adds 50 * 3 * 2 = 300.
    score(int32_t(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX)));
    scoreAdded.Invoke(value, _score);
}

void ScorePanel::AddCombo(int32_t value) {
    combo(_combo + value);
    comboAdded.Invoke(value, _combo);
}
