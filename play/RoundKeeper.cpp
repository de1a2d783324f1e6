/*
 * Keeps the running round on file and brings a kept one back. Awake takes the kept round and plans
 * the first orbs' numbers, Start subscribes to the events and fills the board through Restore, and
 * the launcher's first turn completes the return in Settled. After that, each turn that follows a
 * shot is captured into _pending, which Update writes. While _restore is set the return is still
 * under way and nothing new is captured; once _ended is set, nothing more is kept.
 */
#include "play/RoundKeeper.h"

#include <cmath>
#include <string>

#include "board/Circle.h"
#include "board/GameLevel.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "play/NextObject.h"
#include "play/PivotRotation.h"
#include "progress/ComboBar.h"
#include "progress/GameHud.h"
#include "progress/GameSettings.h"
#include "progress/RoundFile.h"
#include "progress/ScorePanel.h"
#include "replay/ReplayRecorder.h"
#include "screens/Continue.h"
#include "screens/Pause.h"
#include "services/GameManager.h"

void RoundKeeper::Awake() {
    // Without a round to continue, _restore stays empty and the rest of this class treats the
    // round as a new one.
    if (!RoundFile::TakeContinue()) return;
    _restore = RoundFile::Kept();
    _continued = true;
    eng::Log::Line(std::string("Continuing the kept round (") +
                   (_restore->infinity ? "Infinity" : "Classic") + ", score " +
                   std::to_string(_restore->score) + ")");
    // The holder makes its first preview before any other start step: it must already be
    // the kept launcher orb, and the one after it the kept preview.
    if (NextObject* next = nextObject.Get())
        next->plannedNumbers.assign({_restore->orb, _restore->preview});
    if (ReplayRecorder* r = recorder.Get()) r->Resume(_restore->replay);
}

void RoundKeeper::Start() {
    const eng::Ref<RoundKeeper> self(this);
    const eng::ObjectRef owner = gameObject().ref();
    if (PivotRotation* p = pivotRotation.Get())
        p->stateDidChanged.Subscribe(
            [self](bool turning) {
                if (self && turning) self->Settled();
            },
            owner);
    if (GamePlay* g = gamePlay.Get()) {
        g->shotFired.Subscribe(
            [self](CircleColor*, Circle*) {
                // Also set by a shot that only swaps, since shotFired is raised for both. It is
                // not cleared here, so from the first shot on each later turn is kept.
                if (self) self->_shot = true;
            },
            owner);
        g->roundEnded.Subscribe(
            [self](GamePlay::GameOverType) {
                if (self) self->Ended();
            },
            owner);
    }
    if (Continue* c = continuePanel.Get())
        c->cancelled.Subscribe(
            [self] {
                if (self) self->Ended();
            },
            owner);
    if (Pause* p = pause.Get())
        p->opened.Subscribe(
            [self] {
                if (self) self->KeepNow();
            },
            owner);
    // Losing focus may be the last chance to write, so KeepNow does not wait for the next Update.
    gameObject().engine().focusChanged.Subscribe(
        [self](bool focused) {
            if (self && !focused) self->KeepNow();
        },
        owner);
    // Read once, so Capture stores the level the round began with, whatever the settings say
    // later; Restore replaces it with the kept one.
    _startLevel = GameSettings::settings ? GameSettings::settings->level() : 0;
    if (_restore) Restore();
}

void RoundKeeper::Ended() {
    // The game-over screen records it and then drops it; nothing is kept from here on.
    _ended = true;
    // Drops a capture taken earlier in the same frame, which Update would otherwise still write
    // after the round's end.
    _pending.reset();
}

void RoundKeeper::Restore() {
    // A reference into _restore, which must therefore stay set until this method returns; Settled
    // clears it later.
    const KeptRound& k = *_restore;
    _startLevel = k.level;
    if (GameLevel* level = gameLevel.Get()) {
        NextObject* next = nextObject.Get();
        size_t at = 0;
        for (auto& ring : level->circleList)
            for (auto& slot : ring) {
                // Slots are numbered ring by ring in the order Capture uses, and the index moves
                // on even for a slot that is skipped. If the first ring has 6 slots, the second
                // starts at 6. A slot beyond the kept list reads as 0, which means empty.
                const int32_t n = at < k.slots.size() ? k.slots[at] : 0;
                ++at;
                Circle* c = slot.Get();
                if (n <= 0 || !c || c->hasChild() || !next || !next->orbTemplate) continue;
                eng::GameObject* o = gameObject().engine().Instantiate(
                    next->orbTemplate, c->gameObject().position(), 0);
                CircleColor* orb = o ? o->GetComponent<CircleColor>() : nullptr;
                if (!orb) continue;
                orb->number(n);
                // In its slot from the start, so it comes in with the board.
                c->AddChild(orb);
            }
    }
    if (PivotRotation* p = pivotRotation.Get()) p->Resume(k.laps, k.lapsShown);
    if (ScorePanel* s = scorePanel.Get()) {
        s->score(k.score);
        s->combo(k.combo);
        if (ComboBar* bar = s->comboBar.Get()) {
            eng::Vec3 scale = bar->gameObject().localScale();
            // The bar's fill is kept as its x scale; y and z stay as they are.
            scale.x = k.comboFill;
            bar->gameObject().SetLocalScale(scale);
        }
    }
    if (GameHud* hud = gameHud.Get())
        if (eng::Label* l = hud->lapsText.Get(); l && !k.infinity)
            l->text = std::to_string(k.lapsShown);
    // Settled sets this a second time, so a change made before the launcher first turns does not
    // last.
    if (GameSettings::settings) GameSettings::settings->maxNumber(k.maxNumber);
}

// Runs whenever the launcher starts to turn. The first time in a continued round it only finishes
// the return; later it captures the round, provided a shot was fired and the round has not ended.
void RoundKeeper::Settled() {
    if (_restore) {
        // The launcher turns again where it was kept. The orbs made on the way drew numbers
        // of their own; from here on the draws are the kept round's.
        eng::Random::Restore(_restore->random);
        CircleColor::SetPreviousNumber(_restore->previousNumber);
        if (GameSettings::settings) GameSettings::settings->maxNumber(_restore->maxNumber);
        _restore.reset();
        return;
    }
    if (_ended || !_shot || !RoundFile::enabled()) return;
    // Taken now, written once the frame is over: a cascade's end and its lap reward both
    // start the launcher, and only the second is the shot's end.
    _pending = Capture();
}

void RoundKeeper::Update() {
    if (!_pending) return;
    RoundFile::Keep(*_pending);
    _pending.reset();
}

// Writes at once when the pause panel opens or focus is lost. A fresh capture needs a turning
// launcher, because during a flight or cascade the board is between two states; then only a
// capture already pending is written. A continued round qualifies before its first shot, a new one
// does not.
void RoundKeeper::KeepNow() {
    if (_ended || _restore || !RoundFile::enabled()) return;
    const PivotRotation* p = pivotRotation.Get();
    if (p && p->play() && (_shot || _continued)) _pending = Capture();
    Update();
}

// Reads the round without changing it. A part that is absent leaves its fields at their defaults.
KeptRound RoundKeeper::Capture() const {
    KeptRound k;
    k.infinity = GameManager::instance &&
                 GameManager::instance->gameMode == GameManager::GamePlayMode::Infinity;
    k.level = _startLevel;
    if (const GameLevel* level = gameLevel.Get()) {
        size_t at = 0;
        for (const auto& ring : level->circleList)
            for (const auto& slot : ring) {
                const Circle* c = slot.Get();
                // An empty slot is stored as 0, which Restore skips.
                if (at < k.slots.size()) k.slots[at] = c && c->hasChild() ? c->GetChildNumber() : 0;
                ++at;
            }
    }
    if (const PivotRotation* p = pivotRotation.Get()) {
        k.laps = p->lapsExact();
        // The launcher's angle is the fraction of a lap: 12.25 laps leave 0.25, so 90 degrees.
        k.angle = float(360.0 * (k.laps - std::trunc(k.laps)));
        k.lapsShown = p->lapsInt();
        // Uses currentOrb because CurrentCircle would stop the launcher and take the orb away.
        if (const CircleColor* orb = p->currentOrb()) k.orb = orb->number();
    }
    if (const NextObject* next = nextObject.Get())
        if (const CircleColor* preview = next->current()) k.preview = preview->number();
    if (const ScorePanel* s = scorePanel.Get()) {
        k.score = s->score();
        k.combo = s->combo();
        if (const ComboBar* bar = s->comboBar.Get()) k.comboFill = bar->gameObject().localScale().x;
    }
    if (GameSettings::settings) k.maxNumber = GameSettings::settings->maxNumber();
    k.previousNumber = CircleColor::PreviousNumber();
    // The orb and the preview are already drawn at this point, so the state yields the numbers
    // that come after them.
    k.random = eng::Random::State();
    if (const ReplayRecorder* r = recorder.Get()) k.replay = r->SoFar();
    return k;
}
