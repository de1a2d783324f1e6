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
#include "screens/SoundManager.h"
#include "services/GameManager.h"

void GamePlay::Start() {
    GameSettings::settings->Default();
    _moved.clear();
    _gameLevel = gameObject().GetComponent<GameLevel>();
}

void GamePlay::Rearrange(CircleColor* current) {
    GameLevel* level = _gameLevel.Get();
    if (!level) return;
    float delay = 0;
    for (auto& m : level->GetMovedCircles(current, delay))
        if (std::find(_moved.begin(), _moved.end(), m) == _moved.end()) _moved.push_back(m);

    const double recheckAt = double(delay) + 0.1;
    // The arc exists from now on; the turn-back runs in this sequence, after the re-check.
    std::optional<eng::TweenDesc> turnBack;
    if (PivotRotation* pivot = pivotRotation.Get())
        turnBack = gameObject().engine().tweens.Take(pivot->Offset());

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
        while (checked < moved.size() && !*matched) {
            CircleColor* c = moved[checked].Get();
            ++checked;
            *matched = c && c->TryMerge();
        }
        moved.erase(moved.begin(), moved.begin() + std::ptrdiff_t(checked));
    });
    if (turnBack) seq.Append(std::move(*turnBack));
    seq.Call([self, matched] {
        if (!self || *matched) return;
        if (PivotRotation* pivot = self->pivotRotation.Get()) {
            pivot->DeleteLine();
            pivot->AddLap(float(self->_currentCombo));
        }
    });
    seq.Target(gameObject().ref());
    gameObject().engine().tweens.Play(std::move(seq));
}

void GamePlay::MatchFound(CircleColor* circle) {
    if (!circle) return;
    GameManager::instance->soundManager->PlayEffect("combo");
    if (GameHud* hud = gameHud.Get()) hud->AddRewardLabel(&circle->gameObject(), circle->number());
    AddParticle(circle);
}

void GamePlay::BeforeIncreaseNumber(CircleColor* circle) {
    if (!circle) return;
    if (GameHud* hud = gameHud.Get())
        if (ScorePanel* panel = hud->scorePanel.Get()) {
            panel->AddScore(circle->number());
            // The first merge after a tap only refills the combo; later ones raise it.
            panel->AddCombo(_currentCombo != 0 ? 1 : 0);
        }
    _currentCombo += 1;
}

void GamePlay::AddParticle(CircleColor* circle) {
    if (!circle || !particle) return;
    eng::GameObject* burst =
        gameObject().engine().Instantiate(particle, circle->gameObject().position(), 0);
    if (!burst) return;
    const eng::Color c = circle->color();
    for (eng::GameObject* child : burst->children())
        if (auto* ps = child->GetComponent<eng::ParticleSystem>()) ps->startColor = c;
    if (auto* ps = burst->GetComponent<eng::ParticleSystem>()) ps->startColor = c;
}
