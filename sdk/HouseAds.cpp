/*
 * Simulates two ad networks that answer load requests with random fills after a delay and show
 * their ads on the shared HouseAdScreen. In both, a load is decided when it is asked for and
 * answered later, and a shown ad reports back through the callbacks of its HouseAdPlay. The
 * primary network hands out an object for each interstitial or banner and has one shared rewarded
 * video; the secondary one keeps a state for each placement id. Neither fills a request before it
 * is started with a non-empty app id. BuildHouseAds puts the screen and both networks on one
 * object.
 */
#include "sdk/HouseAds.h"

#include <algorithm>

#include "engine/AppWide.h"

namespace sdk {

LocalMobileAds* LocalMobileAds::current = nullptr;
LocalPlacementAds* LocalPlacementAds::current = nullptr;

namespace {

// The stream number keeps the networks apart: from one configured seed they still get different
// seeds, the same in each run. A configured 0 counts as a seed. Without one, two draws of the
// random device supply the upper and lower 32 bits.
uint64_t SeedOf(const HouseAdsConfig& c, uint64_t stream) {
    const uint64_t base =
        c.seed ? *c.seed : (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    return base ^ stream;
}

const char kNoFill[] = "No fill";
const char kNotStarted[] = "The ad network has not been started";

// --- the primary network's ad objects ------------------------------------------------------

class LocalInterstitial : public InterstitialAd,
                          public std::enable_shared_from_this<LocalInterstitial> {
  public:
    LocalInterstitial(LocalMobileAds* net, std::string unit) : net_(net), unit_(std::move(unit)) {}
    const std::string& unitId() const override { return unit_; }

    void LoadAd() override {
        LocalMobileAds* net = net_.Get();
        if (!net) return;
        if (state_ != State::New) {  // an ad object loads once
            // A repeated call counts as a request but draws no fill, so it does not shift the
            // results of later requests.
            net->Count(unit_);
            return;
        }
        state_ = State::Loading;
        net->Request(unit_, [weak = weak_from_this()](bool filled, const std::string& m) {
            auto self = weak.lock();
            if (!self) return;  // dropped by the game while it loaded
            self->state_ = filled ? State::Loaded : State::Failed;
            if (filled)
                self->events.loaded.Invoke();
            else
                self->events.failedToLoad.Invoke(m);
        });
    }

    bool IsLoaded() const override { return state_ == State::Loaded; }

    void Show() override {
        LocalMobileAds* net = net_.Get();
        if (!net || state_ != State::Loaded) return;
        state_ = State::Shown;
        const AdUnitSettings& u = net->config.For(unit_);
        HouseAdPlay ad;
        ad.length = u.length;
        ad.closableAfter = u.closableAfter;
        // Holding itself: an ad on screen outlives the game's handle on it.
        auto self = shared_from_this();
        ad.onOpen = [self] { self->events.opening.Invoke(); };
        ad.onClick = [self] { self->events.leavingApplication.Invoke(); };
        ad.onClose = [self](const HouseAdResult&) { self->events.closed.Invoke(); };
        net->Show(std::move(ad));
    }

  private:
    // Goes one way: New, Loading, then Loaded or Failed, and Shown after Loaded. A failed or shown
    // ad does not load again; the game needs a new object.
    enum class State { New, Loading, Loaded, Failed, Shown };
    eng::Ref<LocalMobileAds> net_;
    std::string unit_;
    State state_ = State::New;
};

class LocalBanner : public BannerView, public std::enable_shared_from_this<LocalBanner> {
  public:
    LocalBanner(LocalMobileAds* net, std::string unit) : net_(net), unit_(std::move(unit)) {}

    void LoadAd() override {
        LocalMobileAds* net = net_.Get();
        if (!net) return;
        net->Request(unit_, [weak = weak_from_this()](bool filled, const std::string& m) {
            auto self = weak.lock();
            if (!self) return;
            if (!filled) {
                self->events.failedToLoad.Invoke(m);
                return;
            }
            self->loaded_ = true;
            // SetBanner comes first because ShowBanner refuses a banner without a click handler. A
            // Hide made during the load was kept in visible_ and takes effect here.
            if (HouseAdScreen* s = HouseAdScreen::current) {
                s->SetBanner([weak] {
                    if (auto b = weak.lock()) b->Clicked();
                });
                s->ShowBanner(self->visible_);
            }
            self->events.loaded.Invoke();
        });
    }
    void Show() override { SetVisible(true); }
    void Hide() override { SetVisible(false); }

  private:
    void SetVisible(bool v) {
        visible_ = v;
        if (HouseAdScreen* s = HouseAdScreen::current; s && loaded_) s->ShowBanner(v);
    }
    // The player went to the advertised page and came back.
    void Clicked() {
        events.opening.Invoke();
        events.leavingApplication.Invoke();
        events.closed.Invoke();
    }

    eng::Ref<LocalMobileAds> net_;
    std::string unit_;
    bool loaded_ = false;
    bool visible_ = true;
};

}  // namespace

class LocalRewardedVideo : public RewardedVideo {
  public:
    explicit LocalRewardedVideo(LocalMobileAds* net) : net_(net) {}

    void LoadAd(const std::string& unitId) override {
        // Unlike an interstitial, this one object is loaded again and again, but for one ad at a
        // time: a call during a load or with an ad ready is just counted.
        if (loading_ || loaded_) {
            net_->Count(unitId);
            return;
        }
        loading_ = true;
        unit_ = unitId;
        net_->Request(unitId, [this](bool filled, const std::string& m) {
            // Both flags are settled before the events, so a handler of failedToLoad can ask again
            // and one of loaded can call Show.
            loading_ = false;
            loaded_ = filled;
            if (filled)
                loaded.Invoke();
            else
                failedToLoad.Invoke(m);
        });
    }

    bool IsLoaded() const override { return loaded_; }

    void Show() override {
        if (!loaded_) return;
        // Cleared as the ad goes to the screen, so the next video can be loaded while this one
        // plays.
        loaded_ = false;
        const AdUnitSettings& u = net_->config.For(unit_);
        HouseAdPlay ad;
        ad.length = u.length;
        ad.closableAfter = u.closableAfter;
        ad.rewarded = true;
        // Captured by value below: LoadAd may set unit_ to another unit while the ad plays, and
        // this ad must still pay its own reward.
        const Reward reward = u.reward;
        // The video lives as long as its network, which outlives every ad it shows.
        ad.onOpen = [this] {
            opening.Invoke();
            started.Invoke();
        };
        ad.onClick = [this] { leavingApplication.Invoke(); };
        ad.onComplete = [this, reward] { rewarded.Invoke(reward); };
        ad.onClose = [this](const HouseAdResult&) { closed.Invoke(); };
        net_->Show(std::move(ad));
    }

  private:
    LocalMobileAds* net_;
    std::string unit_;
    bool loading_ = false, loaded_ = false;
};

// --- primary network -----------------------------------------------------------------------

LocalMobileAds::LocalMobileAds() : rewarded_(std::make_unique<LocalRewardedVideo>(this)) {}
LocalMobileAds::~LocalMobileAds() = default;

void LocalMobileAds::Awake() {
    if (!eng::KeepFirstInstance(current, this)) return;
    fills_.Seed(SeedOf(config, 0));
    MobileAds::SetInstance(this);
}

// A duplicate turned away by Awake, or a network that has been replaced, must not clear the
// instance in use.
void LocalMobileAds::OnDestroy() {
    if (current == this) current = nullptr;
    if (MobileAds::Instance() == this) MobileAds::SetInstance(nullptr);
}

void LocalMobileAds::Initialize(const std::string& appId) {
    initialized_ = !appId.empty();
}

std::shared_ptr<InterstitialAd> LocalMobileAds::NewInterstitial(const std::string& unitId) {
    return std::make_shared<LocalInterstitial>(this, unitId);
}

std::shared_ptr<BannerView> LocalMobileAds::NewBanner(const std::string& unitId, AdPosition) {
    return std::make_shared<LocalBanner>(this, unitId);
}

RewardedVideo& LocalMobileAds::SharedRewardedVideo() {
    return *rewarded_;
}

int LocalMobileAds::Requests(const std::string& unitId) const {
    const auto it = requests_.find(unitId);
    return it == requests_.end() ? 0 : it->second;
}

void LocalMobileAds::Count(const std::string& unitId) {
    ++requests_[unitId];
}

// The result is fixed now and just the answer waits. If one request takes 2 seconds and the next
// 0.5, the second is answered first, yet the first had the earlier draw. Calling Initialize during
// the wait changes nothing. A network not started, or an empty unit id, uses up no draw.
void LocalMobileAds::Request(const std::string& unitId, Answer answer) {
    Count(unitId);
    const AdUnitSettings& u = config.For(unitId);
    // Drawn as asked, so that the same seed fills the same requests.
    const bool filled = initialized_ && !unitId.empty() && fills_.Draw(u.fill);
    const std::string message = initialized_ ? kNoFill : kNotStarted;
    gameObject().engine().tweens.DelayedCall(
        u.latency, [answer = std::move(answer), filled, message] { answer(filled, message); },
        gameObject().ref(), true);
}

void LocalMobileAds::Show(HouseAdPlay ad) {
    HouseAdScreen* s = HouseAdScreen::current;
    if (!s) return;
    ad.network = name;
    ad.owner = this;
    s->Play(std::move(ad));
}

// --- secondary network ---------------------------------------------------------------------

void LocalPlacementAds::Awake() {
    if (!eng::KeepFirstInstance(current, this)) return;
    fills_.Seed(SeedOf(config, 0x9E3779B97F4A7C15ull));
    PlacementAds::SetInstance(this);
}

void LocalPlacementAds::OnDestroy() {
    if (current == this) current = nullptr;
    if (PlacementAds::Instance() == this) PlacementAds::SetInstance(nullptr);
}

void LocalPlacementAds::Init(const std::string& appId, const std::vector<std::string>& ids) {
    if (started_) {
        onLog.Invoke("Init ignored: already started");
        return;
    }
    if (appId.empty()) {
        onLog.Invoke("Init failed: no app id");
        return;
    }
    // Set at once, while initialized_ follows after the latency: in between, a second Init is
    // refused and a LoadAd is logged and dropped. An empty app id returns before this, so Init can
    // be tried again.
    started_ = true;
    // Repeated ids are dropped and the given order is kept: a, b, a leaves a, b in order_. The
    // first loads, and so their draws, follow that order.
    for (const std::string& id : ids)
        if (placements_.emplace(id, State::Idle).second) order_.push_back(id);
    gameObject().engine().tweens.DelayedCall(
        config.defaults.latency,
        [me = eng::Ref<LocalPlacementAds>(this)] {
            LocalPlacementAds* s = me.Get();
            if (!s) return;
            // Set before the event so that its handlers can call LoadAd. A placement they load is
            // no longer Idle, and the loop below passes over it.
            s->initialized_ = true;
            s->onInitialized.Invoke();
            // The network fetches every placement it was started with.
            for (const std::string& id : std::vector<std::string>(s->order_)) s->Load(id);
        },
        gameObject().ref(), true);
}

bool LocalPlacementAds::IsAdvertAvailable(const std::string& id) const {
    const auto it = placements_.find(id);
    return it != placements_.end() && it->second == State::Playable;
}

int LocalPlacementAds::LoadCalls(const std::string& id) const {
    const auto it = loadCalls_.find(id);
    return it == loadCalls_.end() ? 0 : it->second;
}

void LocalPlacementAds::LoadAd(const std::string& id) {
    ++loadCalls_[id];
    if (!initialized_) {
        onLog.Invoke("LoadAd ignored before the network has started: " + id);
        return;
    }
    Load(id);
}

void LocalPlacementAds::Load(const std::string& id) {
    const auto it = placements_.find(id);
    if (it == placements_.end()) {
        onLog.Invoke("Unknown placement: " + id);
        return;
    }
    if (it->second != State::Idle) return;  // loading, ready or on screen
    it->second = State::Loading;
    const AdUnitSettings& u = config.For(id);
    const bool filled = fills_.Draw(u.fill);
    gameObject().engine().tweens.DelayedCall(
        u.latency,
        [me = eng::Ref<LocalPlacementAds>(this), id, filled] {
            LocalPlacementAds* s = me.Get();
            if (!s) return;
            State& st = s->placements_[id];
            if (!filled) {
                st = State::Idle;
                s->onLog.Invoke("No fill for placement " + id);
                return;
            }
            st = State::Playable;
            s->onAdPlayableChanged.Invoke(id, true);
        },
        gameObject().ref(), true);
}

void LocalPlacementAds::PlayAd(const std::string& id) {
    const auto it = placements_.find(id);
    if (it == placements_.end() || it->second != State::Playable) {
        onLog.Invoke("PlayAd ignored, placement not playable: " + id);
        return;
    }
    HouseAdScreen* screen = HouseAdScreen::current;
    // Tested before the state changes, so without a screen the placement stays playable.
    if (!screen) return;
    // The placement counts as Playing even while its ad waits in the screen's queue, and can be
    // neither played nor loaded again until onClose. The state changes before the event because a
    // handler might call PlayAd.
    it->second = State::Playing;
    onAdPlayableChanged.Invoke(id, false);
    const AdUnitSettings& u = config.For(id);
    HouseAdPlay ad;
    ad.network = name;
    ad.owner = this;
    // With a length of 15 and a closableAfter of 5, an ordinary ad can be closed from second 5,
    // but a rewarded one only at 15, when it ends by itself.
    ad.length = u.length;
    // A rewarded placement is watched to its end.
    ad.closableAfter = u.rewarded ? u.length : u.closableAfter;
    ad.rewarded = u.rewarded;
    const eng::Ref<LocalPlacementAds> me(this);
    ad.onOpen = [me, id] {
        if (LocalPlacementAds* s = me.Get()) s->onAdStart.Invoke(id);
    };
    ad.onClose = [me, id, autoCache = u.autoCache](const HouseAdResult& r) {
        LocalPlacementAds* s = me.Get();
        if (!s) return;
        // Idle comes first so that a handler of onAdFinished can load the placement itself. The
        // autoCache load then finds it Loading and returns, which leaves one request, not two.
        s->placements_[id] = State::Idle;
        s->onAdFinished.Invoke({id, r.completed, r.secondsWatched, r.clicked});
        if (autoCache) s->Load(id);
    };
    screen->Play(std::move(ad));
}

// The screen looks up holds by owner, so an ad of the primary network runs on. The hold also
// covers an ad of this network that is still queued.
void LocalPlacementAds::OnPause() {
    paused_ = true;
    if (HouseAdScreen* s = HouseAdScreen::current) s->Hold(this, true);
}

void LocalPlacementAds::OnResume() {
    paused_ = false;
    if (HouseAdScreen* s = HouseAdScreen::current) s->Hold(this, false);
}

// --- the object of both ------------------------------------------------------------------

eng::GameObject* BuildHouseAds(eng::Engine& e, const HouseAdsConfig& config) {
    // The networks seed themselves from config in Awake, but config is assigned after AddComponent
    // returns. Awake must therefore not run before the object is complete, and the scope stays
    // open to the end of the function.
    eng::Engine::BuildScope scope(e);
    eng::GameObject* o = e.CreateObject("HouseAds");
    o->AddComponent<eng::CanvasLayer>();
    auto* screen = o->AddComponent<HouseAdScreen>();
    screen->creatives = config.creatives;
    screen->link = config.link;
    screen->duck = config.duck;
    o->AddComponent<LocalMobileAds>()->config = config;
    o->AddComponent<LocalPlacementAds>()->config = config;
    return o;
}

}  // namespace sdk
