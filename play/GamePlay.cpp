/*
 * Runs a round from the tap to its end. A tap takes the orb from the launcher, and Fire either
 * flies it into the slot it meets or swaps it with the preview. A landing without a match ends the
 * round on a full board or brings the next orb. Rearrange re-checks moved orbs one merge at a time
 * and pays out laps once a re-check finds no match. _moved and _currentCombo carry the cascade's
 * state between these delayed steps.
 */
#include "play/GamePlay.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "board/GameLevel.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "play/CircleColor.h"
#include "play/PivotRotation.h"
#include "progress/GameHud.h"
#include "progress/GameSettings.h"
#include "progress/ScorePanel.h"
#include "screens/Continue.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

void GamePlay::Start() {
    GameSettings::settings->Default();
    _moved.clear();
    _gameLevel = gameObject().GetComponent<GameLevel>();
    if (PivotRotation* pivot = pivotRotation.Get()) {
        const eng::Ref<GamePlay> self(this);
        // Held apart from the public pivotRotation, so OnDestroy unsubscribes from the launcher
        // that issued the tokens even if that field has been set to another one since.
        _subscribed = pivot;
        _gameOverToken = pivot->gameOverEvent.Subscribe(
            [self](GameOverType type) {
                if (self) self->GameOver(type);
            },
            gameObject().ref());
        _gameStartToken = pivot->gameStartEvent.Subscribe(
            [self] {
                if (self) self->GameStart();
            },
            gameObject().ref());
    }
}

void GamePlay::OnDestroy() {
    if (PivotRotation* pivot = _subscribed.Get()) {
        pivot->gameOverEvent.Unsubscribe(_gameOverToken);
        pivot->gameStartEvent.Unsubscribe(_gameStartToken);
    }
}

void GamePlay::OnClick() {
    if (!replaying) Tap();
}

void GamePlay::Tap() {
    tapped.Invoke();
    // Also a tap that fires nothing starts a new series of merges.
    _currentCombo = 0;
    // CurrentCircle stops the launcher as it hands over the orb, so another tap before it turns
    // again gets none and Fire returns at once.
    PivotRotation* pivot = pivotRotation.Get();
    Fire(pivot ? pivot->CurrentCircle() : nullptr);
}

void GamePlay::Fire(CircleColor* curr) {
    if (!curr) return;
    GameLevel* level = _gameLevel.Get();
    Circle* slot = level ? level->IntersectingCircleFor(curr) : nullptr;
    // Raised before the orb flies or is swapped; a null slot tells listeners that it will not
    // land.
    shotFired.Invoke(curr, slot);
    if (!slot) {
        if (PivotRotation* pivot = pivotRotation.Get()) pivot->Swap();
        return;
    }
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->PlayEffect("move");
    const eng::Ref<GamePlay> self(this);
    curr->MoveTo(slot, [self] {
        if (self) self->AfterLanding();
    });
}

void GamePlay::AfterLanding() {
    if (isGameOver()) {
        GameOver(GameOverType::SlotsFull);
        return;
    }
    if (PivotRotation* pivot = pivotRotation.Get()) pivot->CreateCircleColor();
}

// One slot with an empty neighbour is enough to go on. Without a level the round does not count as
// over.
bool GamePlay::isGameOver() const {
    const GameLevel* level = _gameLevel.Get();
    if (!level) return false;
    for (const auto& ring : level->circleList)
        for (const auto& c : ring)
            if (c && c->HasEmptyNeighbor()) return false;
    return true;
}

void GamePlay::GameOver(GameOverType type) {
    if (GameManager::instance) GameManager::instance->StopRecord();
    roundEnded.Invoke(type);
    // Straight to the end of the round; the continue offer is not shown on this path.
    if (Continue* c = continueScript.Get()) c->OnCancel();
}

void GamePlay::GameStart() {}

void GamePlay::ContinueGame() {
    if (PivotRotation* pivot = pivotRotation.Get()) pivot->ContinuePlay();
}

// Plays one cascade step as a sequence: wait, re-check the moved orbs, turn the launcher back,
// then settle up if nothing merged. The turn-back plays either way, as it is queued before the
// result is known.
void GamePlay::Rearrange(CircleColor* current) {
    GameLevel* level = _gameLevel.Get();
    if (!level) return;
    float delay = 0;
    // An orb already waiting keeps its older place in _moved, so it is checked once and in its
    // turn.
    for (auto& m : level->GetMovedCircles(current, delay))
        if (std::find(_moved.begin(), _moved.end(), m) == _moved.end()) _moved.push_back(m);

    // Counts from the delay GetMovedCircles leaves in its argument: 0.3 gives a re-check at 0.4
    // seconds, just after the moves.
    const double recheckAt = double(delay) + 0.1;
    // The arc exists from now on; the turn-back runs in this sequence, after the re-check.
    std::optional<eng::TweenDesc> turnBack;
    if (PivotRotation* pivot = pivotRotation.Get())
        turnBack = gameObject().engine().tweens.Take(pivot->Offset());

    // Shared by both callbacks, which run long after this method has returned; the first sets it
    // and the last reads it.
    auto matched = std::make_shared<bool>(false);
    const eng::Ref<GamePlay> self(this);
    eng::Sequence seq;
    seq.Wait(recheckAt);
    seq.Call([self, matched] {
        if (!self) return;
        auto& moved = self->_moved;
        // Only one step runs at a time: stop at the first orb that merges and keep the
        // ones behind it for the next re-check. A destroyed orb is no match.
        size_t checked = 0;
        // With A, B and C waiting and B the first to merge, A and B are dropped and C stays for
        // the next step.
        while (checked < moved.size() && !*matched) {
            CircleColor* c = moved[checked].Get();
            ++checked;
            *matched = c && c->TryMerge();
        }
        moved.erase(moved.begin(), moved.begin() + std::ptrdiff_t(checked));
    });
    if (turnBack) seq.Append(std::move(*turnBack));
    // After a match the arc stays and no laps are paid yet. Otherwise the cascade is over, and the
    // merges counted since the tap become the lap reward.
    seq.Call([self, matched] {
        if (!self || *matched) return;
        if (PivotRotation* pivot = self->pivotRotation.Get()) {
            pivot->DeleteLine();
            pivot->AddLap(float(self->_currentCombo));
        }
    });
    seq.Target(gameObject().ref()).Unscaled(false);
    gameObject().engine().tweens.Play(std::move(seq));
}

void GamePlay::MatchFound(CircleColor* circle) {
    if (!circle) return;
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->PlayEffect("combo");
    if (GameHud* hud = gameHud.Get()) hud->AddRewardLabel(&circle->gameObject(), circle->number());
    AddParticle(circle);
}

void GamePlay::BeforeIncreaseNumber(CircleColor* circle) {
    if (!circle) return;
    if (GameHud* hud = gameHud.Get())
        if (ScorePanel* panel = hud->scorePanel.Get()) {
            // Scores the number the orb holds at this moment, so this must run before the number
            // is raised.
            panel->AddScore(circle->number());
            // The first merge after a tap only refills the combo; later ones raise it.
            panel->AddCombo(_currentCombo != 0 ? 1 : 0);
        }
    // Counted even without a HUD, since Rearrange pays laps from it. Three merges after a tap add
    // 0, 1 and 1 to the panel's combo and leave 3 here.
    _currentCombo += 1;
}

void GamePlay::AddParticle(CircleColor* circle) {
    if (!circle || !particle) return;
    eng::GameObject* burst =
        gameObject().engine().Instantiate(particle, circle->gameObject().position(), 0);
    if (!burst) return;
    const eng::Color c = circle->color();
    // Only the burst itself and its direct children take the orb's colour; deeper particle systems
    // keep their own.
    for (eng::GameObject* child : burst->children())
        if (auto* ps = child->GetComponent<eng::ParticleSystem>()) ps->startColor = c;
    if (auto* ps = burst->GetComponent<eng::ParticleSystem>()) ps->startColor = c;
}
