#include "app/Autoplay.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "app/Intro.h"
#include "board/Circle.h"
#include "board/GameLevel.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "progress/GameSettings.h"
#include "progress/LevelXP.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplayStore.h"
#include "screens/Continue.h"
#include "screens/GameOver.h"
#include "services/GameManager.h"

namespace {
// A tap on the background, clear of every control.
constexpr eng::Vec2 kTapPoint{540, 700};

const char* ModeName(GameManager::GamePlayMode m) {
    return m == GameManager::GamePlayMode::Infinity ? "Infinity" : "Classic";
}
}  // namespace

Autoplay::Autoplay(eng::Engine& e, int rounds, Modes modes, uint64_t seed, std::ostream& out,
                   std::string saveDir)
    : e_(e), rounds_(rounds), modes_(modes), out_(out), saveDir_(std::move(saveDir)), rng_(seed) {
    sceneToken_ = e_.sceneLoaded.Subscribe([this](const std::string& n) { OnScene(n); });
}

Autoplay::~Autoplay() {
    e_.sceneLoaded.Unsubscribe(sceneToken_);
}

bool Autoplay::WouldMatch(const Circle* slot, int32_t number) {
    if (!slot) return false;
    std::vector<const Circle*> seen{slot}, todo{slot};
    int group = 0;
    while (!todo.empty()) {
        const Circle* c = todo.back();
        todo.pop_back();
        for (const auto& n : c->neighbors) {
            const Circle* k = n.Get();
            if (!k || std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
            seen.push_back(k);
            if (k->GetChildNumber() != number) continue;
            ++group;
            todo.push_back(k);
        }
    }
    return group >= 2;
}

void Autoplay::OnScene(const std::string& name) {
    sceneStart_ = e_.time.unscaledTime;
    acted_ = false;
    if (name != "GameScene") return;
    round_ = {};
    round_.mode = GameManager::instance ? ModeName(GameManager::instance->gameMode) : "Classic";
    ended_ = false;
    aimSince_ = -1;
    GamePlay* play = e_.FindComponent<GamePlay>();
    if (!play) return;
    play->roundEnded.Subscribe([this](GamePlay::GameOverType) { ended_ = true; },
                               play->gameObject().ref());
}

void Autoplay::Press(const std::string& buttonName) {
    if (eng::GameObject* o = e_.Find(buttonName))
        if (auto* b = o->GetComponent<eng::Button>()) {
            acted_ = true;
            b->onClick.Invoke();
        }
}

void Autoplay::AfterStep() {
    if (done()) return;
    const std::string& scene = e_.ActiveScene();
    if (scene == "MainMenu")
        Menu();
    else if (scene == "GameScene")
        Round();
    else if (scene == "GameOver")
        GameOver();
}

bool Autoplay::NextIsInfinity() const {
    return modes_ == Modes::Infinity || (modes_ == Modes::Mixed && done_ % 2 == 1);
}

void Autoplay::Menu() {
    // A moment to look at the menu, as a player would, once the intro is over.
    if (acted_ || e_.time.unscaledTime - sceneStart_ < 0.5) return;
    if (PlayingIntro(e_)) return;
    // Offered only when it keeps rounds: then it goes on with the kept one first.
    if (e_.Find("Continue")) return Press("Continue");
    Press(NextIsInfinity() ? "Infinity" : "Classic");
}

void Autoplay::Round() {
    // Looked up once a round: a scan of every object each step would cost more than the round.
    if (!play_) play_ = e_.FindComponent<GamePlay>();
    if (!pivot_) pivot_ = e_.FindComponent<PivotRotation>();
    if (!level_) level_ = e_.FindComponent<GameLevel>();
    if (!recorder_) recorder_ = e_.FindComponent<ReplayRecorder>();
    GamePlay* play = play_.Get();
    PivotRotation* pivot = pivot_.Get();
    GameLevel* level = level_.Get();
    ReplayRecorder* recorder = recorder_.Get();
    if (!play || !pivot || !level || !recorder || ended_) return;
    round_.longest = std::max(round_.longest, int(play->currentCombo()));
    if (!pivot->play()) {
        aimSince_ = -1;
        return;
    }
    const double now = e_.time.time;
    if (aimSince_ < 0) {
        aimSince_ = now;
        patience_ = eng::UniformReal(rng_, 0.3, 1.8);
    }
    if (round_.mode == "Infinity" && recorder->replay().result.shots >= kInfinityShots) {
        // The launcher turns again: the last cascade is over. End as a round ends.
        ended_ = true;
        recorder->EndByPlayer(ReplayEnd::ShotLimit);
        return;
    }
    CircleColor* orb = pivot->currentOrb();
    const Circle* slot = orb ? level->IntersectingCircleFor(orb) : nullptr;
    // Fire when the orb would merge where it lands; otherwise after a while anyway.
    if ((slot && WouldMatch(slot, orb->number())) || now - aimSince_ >= patience_) {
        e_.Tap(kTapPoint);
        aimSince_ = -1;
    }
}

void Autoplay::GameOver() {
    if (acted_) return;
    const LevelXP* xp = e_.FindComponent<LevelXP>();
    const ::GameOver* over = e_.FindComponent<::GameOver>();
    // As a player would: not under an ad, and only once the award has been written.
    if (e_.time.unscaledTime - sceneStart_ < 2.5 || e_.gameTimeHeld() ||
        (over && !over->awarded()) || (xp && xp->busy()))
        return;
    const std::optional<Replay>& replay = ReplaySession::LastFinished();
    const ReplayResult result = replay ? replay->result : ReplayResult{};
    out_ << ReplayResultLine(round_.mode, result, round_.longest, done_ + 1) << std::endl;
    if (!saveDir_.empty() && replay) {
        std::string error;
        if (!ReplayStore::WriteFile(BotReplayPath(saveDir_, done_ + 1), *replay, &error))
            eng::Log::Line("Could not save the replay: " + error);
    }
    ++done_;
    if (done()) {
        acted_ = true;
        return;
    }
    // Play again; a round of the other mode starts from the menu.
    Press(NextIsInfinity() == (round_.mode == "Infinity") ? "Restart" : "Menu");
}
