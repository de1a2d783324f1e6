#include "progress/ScorePanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "progress/GameSettings.h"

void ScorePanel::Start() {
    GameSettings::settings->currscore = 0;
    combo(1);
}

void ScorePanel::score(int32_t s) {
    auto& tweens = gameObject().engine().tweens;
    const int32_t from = _score;
    if (eng::Label* l = scoreText.Get()) {
        tweens.CancelAll(l->gameObject().ref());
        const eng::Ref<eng::Label> label = l;
        tweens.Play(
            eng::tween::Value(&l->gameObject(), float(from), float(s), 0.4, [label](float v) {
                if (label) label->text = std::to_string(int64_t(std::lround(v)));
            }));
    }
    _score = s;
    GameSettings::settings->currscore = uint32_t(std::max(s, 0));
}

void ScorePanel::combo(int32_t c) {
    if (c == _combo) return;
    _combo = std::max(1, c);
    if (eng::Label* l = comboText.Get()) l->text = "X" + std::to_string(_combo);
}

void ScorePanel::AddScore(int32_t value) {
    score(_score + value * _combo * 2);
    scoreAdded.Invoke(value, _score);
}

void ScorePanel::AddCombo(int32_t value) {
    combo(_combo + value);
    comboAdded.Invoke(value, _combo);
}
