/*
 * Plays experience awards on the bar one at a time and writes each to GameSettings when its
 * animation ends. Progress starts an award or queues it, Run animates it up to one level's worth,
 * and Completed stores the outcome, then runs the remainder or lets Finished take the next in the
 * queue. Until Completed runs, the store knows nothing of the award, so OnDestroy settles whatever
 * is left.
 */
#include "progress/LevelXP.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "progress/GameSettings.h"

namespace {

int32_t Saturated(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Writes an award straight into the store, a level at a time, without any animation.
void AwardAtOnce(GameSettings& st, int32_t value) {
    // From level 0 with 150 experience, an award of 800 makes 950 against a target of 200: level
    // 1, 750 left. The next target is 700: level 2, 50 left, which is stored. An award that meets
    // a target exactly leaves 0 and ends the loop.
    while (value >= 1) {
        const int32_t cur = Saturated(int64_t(value) + st.currxp());
        const int32_t xp = st.xpForLevel();
        if (cur < xp) {
            st.currxp(cur);
            return;
        }
        st.level(st.level() + 1);
        value = cur - xp;
    }
}

// Goes through the whole tree below o, so that nested particle systems land on the same layer as
// the outer ones.
void DrawIn(eng::GameObject* o, const std::string& layer, int order) {
    for (auto& c : o->components())
        if (auto* d = dynamic_cast<eng::ParticleSystem*>(c.get())) {
            d->sortingLayer = layer;
            d->orderInLayer = order;
        }
    for (eng::GameObject* ch : o->children()) DrawIn(ch, layer, order);
}

}  // namespace

void LevelXP::Start() {
    UpdateText();
    if (GameSettings::settings) UpdateBar(GameSettings::settings->currxpnormalized());
    // Not bound to the object: moves of the screen's widgets cancel what runs on them.
    const eng::Ref<LevelXP> self(this);
    gameObject().engine().tweens.DelayedCall(
        3,
        [self] {
            if (self) self->Particle();
        },
        {}, false);
}

void LevelXP::OnDestroy() {
    // The tween goes first, so that it cannot complete later and write the same award again.
    gameObject().engine().tweens.Cancel(_tween);
    GameSettings* st = GameSettings::settings;
    if (!_running || !st) return;
    _running = false;
    // The award on the bar has written nothing yet; it and all that waits go in now.
    if (_scale >= 1)
        st->level(st->level() + 1);
    else
        st->currxp(_cur);
    // An award short of its target has a negative _mod, and its experience is already stored in
    // full.
    if (_mod > 0) AwardAtOnce(*st, _mod);
    for (int32_t v : _queue) AwardAtOnce(*st, v);
    _queue.clear();
}

void LevelXP::WriteAtOnce(int32_t value) {
    if (GameSettings* st = GameSettings::settings) AwardAtOnce(*st, value);
}

void LevelXP::Progress(int32_t value) {
    if (value < 1) return;
    if (_running) {
        // _cur, _scale and _mod describe a single award, so a second one must not start over the
        // first.
        _queue.push_back(value);
        return;
    }
    Run(value);
}

void LevelXP::Run(int32_t value) {
    const GameSettings* st = GameSettings::settings;
    if (!st) return;
    _running = true;
    const int32_t xp = st->xpForLevel();
    // At level 0 with 150 experience, an award of 100 gives _cur 250, _scale 1.25 and _mod 50: the
    // bar fills to 1, and the 50 goes through Run again on the next level.
    _cur = Saturated(int64_t(value) + st->currxp());
    _scale = float(_cur) / float(xp);
    _mod = Saturated(int64_t(_cur) - xp);
    // The time follows the distance still to fill: from 0.25 to 0.75 at a speed of 4 takes 2
    // seconds.
    const float from = Fill();
    const float to = std::min(_scale, 1.f);
    const eng::Ref<LevelXP> self(this);
    // Not bound to the object either, for the same reason as the effect.
    _tween = gameObject().engine().tweens.Play(eng::tween::Value(nullptr, from, to,
                                                                 std::fabs(from - to) * speed,
                                                                 [self](float x) {
                                                                     if (self) self->UpdateBar(x);
                                                                 })
                                                   .OnComplete([self] {
                                                       if (self) self->Completed();
                                                   })
                                                   .Unscaled(false));
}

void LevelXP::Completed() {
    GameSettings* st = GameSettings::settings;
    if (!st) return;
    if (_scale >= 1) {
        // The level is stored before LevelUp, because the label is built from the store.
        st->level(st->level() + 1);
        LevelUp();
    } else {
        st->currxp(_cur);
    }
    // The remainder runs after the new level is stored, so it is measured against that level's
    // target.
    if (_mod > 0)
        Run(_mod);
    else
        Finished();
}

void LevelXP::Finished() {
    _running = false;
    if (_queue.empty()) return;
    // Copied before the pop, which destroys the front element.
    const int32_t next = _queue.front();
    _queue.pop_front();
    Run(next);
}

float LevelXP::Fill() const {
    const eng::Widget* w = bar.Get();
    return w ? w->gameObject().localScale().x : _fill;
}

void LevelXP::UpdateText() {
    eng::Label* l = text.Get();
    const GameSettings* st = GameSettings::settings;
    if (!l || !st) return;
    // The label counts from one: stored level 0 reads "LEVEL 1 - 10 LAPS". The sum is made in 64
    // bits so that the highest level cannot overflow.
    l->text = "LEVEL " + std::to_string(int64_t(st->level()) + 1) + " - " +
              std::to_string(st->laps()) + " LAPS";
}

void LevelXP::UpdateBar(float x) {
    _fill = x;
    if (eng::Widget* w = bar.Get()) w->gameObject().SetLocalScale({x, 1, 1});
}

void LevelXP::LevelUp() {
    UpdateText();
    // Emptying the bar makes a following Run start from 0, since Fill reads the bar.
    UpdateBar(0);
    Particle();
}

void LevelXP::Particle() {
    if (!levelupParticle || !particlePosition.Get()) return;
    eng::GameObject* o = &gameObject();
    if (eng::GameObject* p = o->engine().Instantiate(levelupParticle, o->position(), 0, o))
        DrawIn(p, "NumberText", 10);
}
