/*
 * Settles a finished round and leads on to the next scene. Start records the score held in
 * GameSettings, drops the kept round and fills the labels; once the scene has loaded, Open unfolds
 * the panel, brings the groups in and a second later hands the score to the experience bar.
 * _awarded keeps this award to one payment, made by Open's delayed step or, if the screen goes
 * first, by OnDestroy. The restart and menu buttons go through Disappear, which plays the exit and
 * then runs the step that loads the scene.
 */
#include "screens/GameOver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Url.h"
#include "progress/GameSettings.h"
#include "progress/LevelXP.h"
#include "progress/Preferences.h"
#include "progress/RoundFile.h"
#include "screens/SoundManager.h"
#include "services/AdmobManager.h"
#include "services/Constants.h"
#include "services/GPGSIds.h"
#include "services/GameManager.h"
#include "services/GooglePlayManager.h"
#include "services/VungleAdsManager.h"

namespace {

void Tap() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
}

// Experience is counted in 32-bit signed steps; a larger award is capped, not wrapped.
int32_t Award(uint64_t xp) {
    // For example, 3,000,000,000 becomes 2,147,483,647; a plain cast would give a negative award.
    return int32_t(std::min<uint64_t>(xp, INT32_MAX));
}

void Elastic(eng::TweenDesc& t) {
    t.Easing(eng::Ease::InOutElastic, 1, 0.8f);
    // Dropping the delay removes the stagger, so with reduced motion a group's widgets start
    // together.
    if (Preferences::Get().reducedMotion()) t.delay = 0;
    UIAnimation::Calm(t);
}

bool RewardVideoReady() {
    AdmobManager* admob = AdmobManager::instance;
    return (admob && admob->IsRewardVideoAvailable()) || VungleAdsManager::IsRewardVideoAvailable();
}

// Which networks have a rewarded video, asked without a log line.
int VideoReadiness() {
    // AdMob contributes 1 and Vungle 2, giving 0 to 3. The initial _videoReady of -1 matches none
    // of these, so a first comparison against it counts as a change.
    AdmobManager* admob = AdmobManager::instance;
    return (admob && admob->RewardVideoLoaded() ? 1 : 0) |
           (VungleAdsManager::RewardVideoPlayable() ? 2 : 0);
}

}  // namespace

void GameOver::Awake() {
    const eng::Ref<GameOver> self(this);
    _sceneLoaded = gameObject().engine().sceneLoaded.Subscribe(
        [self](const std::string&) {
            if (self) self->Open();
        },
        gameObject().ref());
}

void GameOver::OnDestroy() {
    gameObject().engine().sceneLoaded.Unsubscribe(_sceneLoaded);
    // Left before the award began (a quick "play again", or the app quitting): the round's
    // experience still counts.
    if (!_awarded && GameSettings::settings) {
        _awarded = true;
        LevelXP::WriteAtOnce(Award(GameSettings::settings->currscore));
    }
}

// When the scene has loaded: the panel unfolds, then the groups, the scores and the award.
void GameOver::Open() {
    // Homes are recorded before anything slides, since the entry moves widgets off the screen and
    // back to them.
    level.UpdateStartPosition();
    for (auto& d : data) d.UpdateStartPosition();

    eng::Engine& engine = gameObject().engine();
    const eng::Ref<GameOver> self(this);
    // Runs at the end of the unfolding, or after the same 0.7 s when there is no panel. It checks
    // self because the screen may be gone by then.
    auto unfolded = [self] {
        GameOver* s = self.Get();
        if (!s) return;
        s->Enter();
        s->level.Animate(UIAEvent::UIAIn, Elastic);
        eng::Engine& e = s->gameObject().engine();
        if (eng::WidgetGroup* g = s->scoreGroup.Get()) {
            e.tweens.CancelAll(g->gameObject().ref());
            e.tweens.Play(eng::tween::Fade(&g->gameObject(), 1, 1).Unscaled());
        }
        e.tweens.DelayedCall(
            1,
            [self] {
                GameOver* over = self.Get();
                if (!over || !GameSettings::settings || over->_awarded) return;
                // Set before the award starts, so that leaving while the bar is still filling does
                // not make OnDestroy pay a second time.
                over->_awarded = true;
                if (LevelXP* xp = over->levelXP.Get())
                    xp->Progress(Award(GameSettings::settings->currscore));
                else
                    LevelXP::WriteAtOnce(Award(GameSettings::settings->currscore));
            },
            s->gameObject().ref(), false);  // game time, like the round's other steps
    };
    if (eng::Widget* w = panel.Get()) {
        eng::GameObject& o = w->gameObject();
        engine.tweens.CancelAll(o.ref());
        o.SetLocalScale({1, 0, 1});
        eng::TweenDesc unfold = eng::tween::Scale(&o, {1, 1, 1}, 0.7).Easing(eng::Ease::OutBack);
        Calm(unfold);
        engine.tweens.Play(unfold.Unscaled().OnComplete(unfolded));
    } else {
        engine.tweens.DelayedCall(0.7, unfolded, gameObject().ref(), true);
    }

    if (GameSettings::settings && GameSettings::settings->level() >= 3) GameManager::FullScreenAd();
}

void GameOver::Start() {
    GameSettings* store = GameSettings::settings;
    if (!store) return;
    store->Default();
    const uint32_t score = store->currscore;
    // Recording comes before the labels below are filled, so the best, average and today's figures
    // already take this round into account.
    store->highscore(score);  // the round's record: play count, total, today's and best
    // Recorded: it can be neither continued nor recorded again.
    RoundFile::Drop();
    if (eng::WidgetGroup* g = scoreGroup.Get()) g->alpha = 0;

    if (eng::Label* l = LabelAt("Data/High Score/Score"))
        l->text = std::to_string(store->highscore());
    if (eng::Label* l = LabelAt("Data/Average/Score"))
        l->text = std::to_string(store->data.average());
    if (eng::Label* l = LabelAt("Data/Today High/Score"))
        l->text = std::to_string(store->todayshigh());

    if (eng::Label* l = LabelAt("Panel/Score/Score")) {
        l->text = "0";
        const eng::Ref<eng::Label> label(l);
        // Through a 0..1 progress so that scores past float precision still end exact.
        eng::TweenDesc count =
            eng::tween::Value(&l->gameObject(), 0, 1, 0.6, [label, score](float p) {
                eng::Label* t = label.Get();
                if (!t) return;
                // p is only a fraction and the product is taken in double: score 101 at p = 0.5
                // gives 50.5, shown as 51. At the end the score itself is used, so no rounding
                // error can remain.
                const double v = p >= 1 ? double(score) : std::round(double(p) * double(score));
                t->text = std::to_string(uint64_t(v));
            });
        gameObject().engine().tweens.Play(std::move(count.Delay(1).Unscaled()));
    }

    if (eng::Label* caption = xpButtonText.Get())
        caption->text = "DOUBLE XP\n" + std::to_string(2 * uint64_t(score));
    SetDoubleXPPicture();
    GooglePlayManager::PostScore(store->highscore(), GPGSIds::leaderboard_high_score());
}

void GameOver::Update() {
    // Asked quietly every frame; the logged question only when the answer changes, so the log
    // gets a line per change and not one per frame.
    if (VideoReadiness() != _videoReady) SetDoubleXPPicture();
}

void GameOver::SetDoubleXPPicture() {
    _videoReady = VideoReadiness();
    // The button stays active either way; the picture tells whether a video is ready.
    if (eng::Image* image = doubleXP.Get())
        image->sprite = doubleXPSprites[RewardVideoReady() ? 0 : 1];
}

// Follows child names down from this object: "Data/Average/Score" finds Data, then Average within
// it, then Score. A missing child ends the walk and gives null, as does a last object without a
// label.
eng::Label* GameOver::LabelAt(const std::string& path) const {
    eng::GameObject* o = &gameObject();
    std::istringstream parts(path);
    std::string name;
    while (o && std::getline(parts, name, '/')) o = o->FindChild(name);
    return o ? o->GetComponent<eng::Label>() : nullptr;
}

void GameOver::OnRestart() {
    Tap();
    eng::Engine& engine = gameObject().engine();
    Disappear([&engine] { engine.LoadScene("GameScene"); });
}

void GameOver::OnMenu() {
    Tap();
    eng::Engine& engine = gameObject().engine();
    Disappear([&engine] { engine.LoadScene("MainMenu"); });
}

void GameOver::OnDoubleXP() {
    Tap();
    // AdMob is asked first and Vungle only if it has nothing; with neither ready the press just
    // makes its sound. No experience is added here: that is left to DoubleXP.
    if (AdmobManager* admob = AdmobManager::instance; admob && admob->IsRewardVideoAvailable())
        admob->ShowRewardVideo();
    else if (VungleAdsManager::IsRewardVideoAvailable())
        VungleAdsManager::PlayRewardVideo();
}

void GameOver::OnQuestion() {
    Tap();
    eng::WidgetGroup* g = levelingUp.Get();
    if (!g) return;
    g->alpha = 1;
    g->interactable = true;
    g->blocksInput = true;
    if (auto* panel = g->gameObject().GetComponent<UIAnimation>()) panel->Init();
}

void GameOver::OnLeaderboard() {
    GooglePlayManager::OpenLeaderboard(&GameOver::AuthenticatingCallBack);
}

// Static, so an answer that arrives after the screen has closed touches no component.
void GameOver::AuthenticatingCallBack(bool success, const std::string& name) {
    eng::Log::Line(success ? "Authenticating success : " + name : "Authenticating failed  ");
}

void GameOver::OnRate() {
    Tap();
    eng::OpenURL(Constants::APP_LINK_ANDROID());
}

void GameOver::OnFacebook() {
    Tap();
    eng::OpenURL(Constants::FACEBOOK_LINK());
}

void GameOver::OnTwitter() {
    Tap();
    eng::OpenURL(Constants::TWITTER_LINK());
}

void GameOver::DoubleXP() {
    // Widening before doubling matters: 2 x 3,000,000,000 is 6,000,000,000, which would wrap in 32
    // bits; Award then caps it. _awarded is not consulted, as this comes on top of the normal
    // award.
    if (GameSettings* store = GameSettings::settings)
        if (LevelXP* xp = levelXP.Get()) xp->Progress(Award(2 * uint64_t(store->currscore)));
}

void GameOver::Disappear(std::function<void()> step) {
    Exit();
    level.Animate(UIAEvent::UIAOut, Elastic);
    eng::Engine& engine = gameObject().engine();
    if (eng::WidgetGroup* g = scoreGroup.Get()) {
        engine.tweens.CancelAll(g->gameObject().ref());
        engine.tweens.Play(eng::tween::Fade(&g->gameObject(), 0, 1).Unscaled());
    }
    eng::Widget* w = panel.Get();
    eng::Sequence fold;
    // Leaves 0.8 s for the groups to go before the panel folds for 0.7 s, so step runs about 1.5 s
    // after the call, on unscaled time.
    fold.Target(w ? w->gameObject().ref() : gameObject().ref()).Unscaled().Wait(0.8);
    if (w) {
        eng::GameObject& o = w->gameObject();
        // Sets the panel to full size first, so the fold starts from fully open whatever scale it
        // had.
        fold.Call([ref = o.ref()] {
            if (eng::GameObject* p = ref.Get()) p->SetLocalScale({1, 1, 1});
        });
        eng::TweenDesc shut = eng::tween::Scale(&o, {1, 0, 1}, 0.7).Easing(eng::Ease::InBack);
        Calm(shut);
        fold.Append(shut.Unscaled());
    } else {
        fold.Wait(0.7);  // the same pace without a panel to fold
    }
    if (step) fold.Call(std::move(step));
    engine.tweens.Play(std::move(fold));
}
