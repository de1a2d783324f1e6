/*
 * Keeps the round's clock as a lap count and turns the launcher to match. SetLaps turns a new
 * count into the angle, the shown laps, their events and, at zero, the end of the round; tweens
 * from StartRotation feed it, for the countdown as well as the cascade's turn-back. play starts
 * and stops the countdown, CurrentCircle stops it to hand over the orb, and CreateCircleColor or
 * Swap brings the next one. Awake, AddLap, Resume and ContinuePlay write the count directly, so
 * angle and events follow at the next SetLaps.
 */
#include "play/PivotRotation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <tuple>

#include "engine/Engine.h"
#include "play/CircleColor.h"
#include "play/Line.h"
#include "play/NextObject.h"
#include "progress/GameSettings.h"
#include "services/GameManager.h"

namespace {
int32_t WholeLaps(double laps) {
    // Capped before the cast, since converting a double beyond the int32_t range is undefined.
    return int32_t(std::min(std::trunc(laps), double(INT32_MAX)));
}
}  // namespace

void PivotRotation::Awake() {
    lapCount = GameSettings::settings->laps() + 1;
    if (GameManager::instance &&
        GameManager::instance->gameMode == GameManager::GamePlayMode::Infinity)
        lapCount = 99999;
    if (eng::GameObject* c = gameObject().FindChild("CircleRotate")) _circleRotate = c->ref();
    // Stored directly: no angle, no events until the launcher first turns.
    _laps = lapCount;
    // One below the count: with 11 laps this is 10, which is also what 10.99 truncates to, so the
    // first steps below 11 raise no event.
    _lapsInt = lapCount - 1;
    enableTale(false);
}

void PivotRotation::SetLaps(double v) {
    _laps = std::max(v, 0.0);
    // Only the fraction turns the launcher: 2.25 laps stand at 90 degrees.
    const float angle = float(360.0 * (_laps - std::trunc(_laps)));
    eng::Vec3 e = gameObject().localEuler();
    e.z = angle;
    gameObject().SetLocalEuler(e);
    lapsInt(WholeLaps(_laps));
    if (CircleColor* c = _currentCircle.Get()) c->Rotated(angle);
    if (_laps <= 0) {
        // Stopped before the event, so its listeners find play() false.
        play(false);
        gameOverEvent.Invoke(GamePlay::GameOverType::LapsFinshed);
    }
}

void PivotRotation::lapsInt(int32_t n) {
    if (n == _lapsInt) return;
    // Sent before the new value is stored, so a listener that reads lapsInt() here still gets the
    // old one.
    if (n > _lapsInt) lapsDidIncreased.Invoke(n - _lapsInt);
    _lapsInt = n;
    lapsDidChanged.Invoke(n);
}

void PivotRotation::play(bool p) {
    // A cascade still running on a board that has left would start it turning again.
    if (p == _play || (p && _left)) return;
    _play = p;
    enableTale(p);
    Play(p);
    stateDidChanged.Invoke(p);
}

void PivotRotation::Play(bool p) {
    if (CircleColor* c = _currentCircle.Get()) c->showTailGlow(p);
    // The duration grows with the laps, which keeps the speed constant: 11 laps at 3 seconds each
    // reach 0 after 33 seconds.
    if (p)
        StartRotation(_laps, 0, _laps * speed, nullptr);
    else
        StopRotation();
}

void PivotRotation::StopRotation() {
    auto& tweens = gameObject().engine().tweens;
    if (tweens.IsActive(_id)) tweens.Cancel(_id);
}

void PivotRotation::enableTale(bool e) {
    _enableTail = e;
    eng::ParticleSystem* ps = tailParticle.Get();
    if (!ps) return;
    if (!e) {
        ps->Stop();
        return;
    }
    ps->Play();
    if (_currentCircle) std::tie(ps->startColor, ps->endColor) = GetGradient();
}

std::pair<eng::Color, eng::Color> PivotRotation::GetGradient() const {
    const CircleColor* c = _currentCircle.Get();
    const eng::Color k = c ? c->GetColor() : eng::Color::White();
    return {{k.r, k.g, k.b, 1}, {k.r, k.g, k.b, 0}};
}

eng::TweenHandle PivotRotation::Rotate(float f, float t, float duration,
                                       std::function<void(float)> callback) {
    std::function<void(double)> cb;
    if (callback) cb = [callback](double v) { callback(float(v)); };
    return StartRotation(f, t, duration, std::move(cb));
}

eng::TweenHandle PivotRotation::StartRotation(double f, double t, double duration,
                                              std::function<void(double)> callback) {
    // The value of the previous step. If 2 laps are added while the tween goes from 5 to 4.75, the
    // laps are 7 and this is 5, so the step sets 6.75.
    auto last = std::make_shared<double>(f);
    const eng::Ref<PivotRotation> self(this);
    eng::TweenDesc turn;
    turn.target = gameObject().ref();
    turn.duration = duration;
    turn.Easing(eng::Ease::Linear).Unscaled(false);  // game time: a pause freezes the clock
    turn.apply = [self, last, f, t, callback](float k) {
        if (!self) return;
        const double v = k == 1 ? t : f + (t - f) * double(k);
        // The same as laps - (last - v), but exactly v while nothing else moved the laps,
        // so a run-out clock ends on 0 and not a hair above it.
        self->SetLaps(v + (self->_laps - *last));
        *last = v;
        // Runs after SetLaps, so RefreshLine reads the launcher's new angle.
        if (callback) callback(v);
    };
    _id = gameObject().engine().tweens.Play(std::move(turn));
    return _id;
}

CircleColor* PivotRotation::CurrentCircle() {
    if (!_play) return nullptr;
    CircleColor* c = _currentCircle.Get();
    // Nothing to hand over: stopping would only freeze the round.
    if (!c) return nullptr;
    // _currentCircle still points to the orb handed over until a new one is set; it is the stopped
    // state that turns away further taps.
    play(false);
    c->showTailGlow(false);
    return c;
}

void PivotRotation::Appear() {
    _left = false;
    eng::GameObject& o = gameObject();
    eng::Vec3 e = o.localEuler();
    // Half a turn before the end angle: 180 to 360 by default. The entrance writes the angle alone
    // and leaves the laps as they are.
    e.z = _appearAt - 180;
    o.SetLocalEuler(e);
    const eng::Ref<PivotRotation> self(this);
    eng::Sequence seq;
    seq.Append(eng::tween::RotateZ(&o, _appearAt, 1.5).Unscaled(false));
    seq.Call([self] {
        if (self) self->CreateCircleColor(false);
    });
    seq.Wait(1);
    seq.Call([self] {
        if (!self) return;
        self->play(true);
        self->gameStartEvent.Invoke();
    });
    seq.Target(o.ref()).Unscaled(false);
    _appear = o.engine().tweens.Play(std::move(seq));
}

void PivotRotation::Disappear() {
    // A board that leaves during its entrance must not start turning afterwards.
    gameObject().engine().tweens.Cancel(_appear);
    play(false);
    _left = true;
}

void PivotRotation::PlaceOnCarrier(CircleColor* orb) {
    eng::GameObject* carrier = _circleRotate.Get();
    if (!orb || !carrier) return;
    eng::GameObject& o = orb->gameObject();
    o.SetParent(carrier, false);
    o.SetLocalEuler({0, 0, 0});
    o.SetLocalPosition({0, 0, 0});
    // Upright from the start, not only from the launcher's next turning step.
    orb->Rotated(gameObject().localEuler().z);
}

void PivotRotation::CreateCircleColor(bool withPlay) {
    NextObject* holder = nextObjectScript.Get();
    CircleColor* orb = holder ? holder->Next() : nullptr;
    // Set before play, which takes the trail's colours and the tail glow from this orb.
    _currentCircle = orb;
    if (orb) {
        PlaceOnCarrier(orb);
        orb->Appear();
    }
    play(withPlay);
}

void PivotRotation::Swap() {
    play(false);
    CircleColor* current = _currentCircle.Get();
    if (!current) {
        play(true);
        return;
    }
    const eng::Ref<PivotRotation> self(this);
    const eng::Ref<CircleColor> old(current);
    eng::GameObject& o = current->gameObject();
    o.engine().tweens.Play(
        eng::tween::Scale(&o, {0.4f, 0.4f, 0.4f}, 0.2).Unscaled(false).OnComplete([self, old] {
            if (!self) return;
            NextObject* holder = self->nextObjectScript.Get();
            // If the old orb was destroyed during the shrink, the holder gets none and falls back
            // to Next.
            CircleColor* orb = holder ? holder->Swap(old.Get()) : nullptr;
            if (orb) {
                self->PlaceOnCarrier(orb);
                orb->Appear();
                self->_currentCircle = orb;
            }
            self->play(true);
        }));
}

eng::TweenHandle PivotRotation::Offset() {
    CreateLine();
    const double off = rotationOffset / 360.0;
    const eng::Ref<PivotRotation> self(this);
    // With 45 degrees and 3 seconds per lap, this adds 0.125 laps in 0.1875 seconds.
    return StartRotation(_laps, _laps + off, off * speed * 0.5, [self](double v) {
        if (self) self->RefreshLine(v);
    });
}

void PivotRotation::RefreshLine(double v) {
    Line* arc = _lineScript.Get();
    if (!arc) return;
    // The start angle pins down the arc's whole laps even where a float has rounded its
    // laps across a whole number (Infinity's 99999).
    const double arcWhole = std::round(double(arc->laps) - double(arc->eulerStart.z) / 360.0);
    eng::Vec3 angles = gameObject().euler();
    // Whole turns undo the wrap of the launcher's angle from 360 back to 0.
    angles.z += float(360.0 * (std::trunc(v) - arcWhole));
    // With an unturned parent, an arc made at 3.9 laps starts at 324 degrees. At 4.025 laps the
    // launcher stands at 9, one whole turn makes that 369, and the arc spans 45.
    arc->SetAngle(angles);
}

void PivotRotation::CreateLine() {
    // An arc already there is kept with its first start angle, so it grows over the steps of a
    // cascade.
    if (_lineScript || !lineTemplate) return;
    eng::GameObject& o = gameObject();
    eng::GameObject* copy = o.engine().Instantiate(lineTemplate, o.position(), o.rotationZ(), &o);
    if (!copy) return;
    Line* arc = copy->GetComponent<Line>();
    if (!arc) {
        o.engine().Destroy(copy);
        return;
    }
    arc->Init(o.euler(), float(_laps));
    _lineScript = arc;
}

void PivotRotation::DeleteLine() {
    Line* arc = _lineScript.Get();
    if (!arc) return;
    gameObject().engine().Destroy(&arc->gameObject());
    _lineScript = {};
    CreateCircleColor(true);
}

void PivotRotation::AddLap(float v) {
    if (v < 2) return;
    // The running countdown was set up for the old laps and would end with the added ones still on
    // the clock, so a new one has to start from the raised count.
    play(false);
    _laps += v;
    play(true);
}

void PivotRotation::Resume(double laps, int32_t shown) {
    _laps = std::max(laps, 0.0);
    _lapsInt = shown;
    // Appear reads this, so Resume has to come first. At 2.25 laps the entrance runs from 270 to
    // 450 degrees, which is the kept angle of 90.
    _appearAt = 360 + float(360.0 * (_laps - std::trunc(_laps)));
}

void PivotRotation::ContinuePlay() {
    _laps += 6;
    // One below the count, as in Awake: from 0 laps the clock goes to 6 and the shown laps to 5.
    _lapsInt = WholeLaps(_laps) - 1;
    play(true);
}
