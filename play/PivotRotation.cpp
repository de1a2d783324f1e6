#include "play/PivotRotation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Engine.h"
#include "progress/GameSettings.h"
#include "services/GameManager.h"

void PivotRotation::Awake() {
    lapCount = GameSettings::settings->laps() + 1;
    if (GameManager::instance &&
        GameManager::instance->gameMode == GameManager::GamePlayMode::Infinity)
        lapCount = 99999;
    // Stored directly: no angle, no events until the launcher first turns.
    _laps = float(lapCount);
    _lapsInt = lapCount - 1;
}

void PivotRotation::laps(float v) {
    _laps = std::max(v, 0.f);
    const float whole = std::trunc(_laps);
    eng::Vec3 e = gameObject().localEuler();
    e.z = 360.f * (_laps - whole);
    gameObject().SetLocalEuler(e);
    lapsInt(int32_t(whole));
    if (_laps <= 0) {
        play(false);
        gameOverEvent.Invoke(GamePlay::GameOverType::LapsFinshed);
    }
}

void PivotRotation::lapsInt(int32_t n) {
    if (n == _lapsInt) return;
    if (n > _lapsInt) lapsDidIncreased.Invoke(n - _lapsInt);
    _lapsInt = n;
    lapsDidChanged.Invoke(n);
}

void PivotRotation::play(bool p) {
    if (p == _play) return;
    _play = p;
    Play(p);
    stateDidChanged.Invoke(p);
}

void PivotRotation::Play(bool p) {
    if (p)
        Rotate(_laps, 0, _laps * speed, nullptr);
    else
        StopRotation();
}

void PivotRotation::StopRotation() {
    auto& tweens = gameObject().engine().tweens;
    if (tweens.IsActive(_id)) tweens.Cancel(_id);
}

eng::TweenHandle PivotRotation::Rotate(float f, float t, float duration,
                                       std::function<void(float)> callback) {
    return StartRotation(f, t, duration, std::move(callback), 0);
}

eng::TweenHandle PivotRotation::StartRotation(float f, float t, float duration,
                                              std::function<void(float)> callback, double delay) {
    auto last = std::make_shared<float>(f);
    const eng::Ref<PivotRotation> self(this);
    eng::TweenDesc turn =
        eng::tween::Value(&gameObject(), f, t, duration, [self, last, callback](float v) {
            if (!self) return;
            self->laps(self->_laps - (*last - v));
            *last = v;
            if (callback) callback(v);
        });
    turn.Delay(delay);
    _id = gameObject().engine().tweens.Play(std::move(turn));
    return _id;
}

eng::TweenHandle PivotRotation::Offset() {
    CreateLine();
    const float off = rotationOffset / 360.f;
    return StartRotation(_laps, _laps + off, off * speed * 0.5f, nullptr, 0);
}

void PivotRotation::CreateLine() {
    if (_line.Get() || !lineTemplate) return;
    if (eng::GameObject* arc = gameObject().engine().Instantiate(
            lineTemplate, gameObject().position(), gameObject().rotationZ(), &gameObject()))
        _line = arc->ref();
}

void PivotRotation::DeleteLine() {
    eng::GameObject* arc = _line.Get();
    if (!arc) return;
    gameObject().engine().Destroy(arc);
    _line = {};
}

void PivotRotation::AddLap(float v) {
    if (v < 2) return;
    play(false);
    _laps += v;
    play(true);
}

void PivotRotation::ContinuePlay() {
    _laps += 6;
    _lapsInt = int32_t(std::trunc(_laps)) - 1;
    play(true);
}

void PivotRotation::Appear() {
    play(true);
}

void PivotRotation::Disappear() {
    play(false);
}
