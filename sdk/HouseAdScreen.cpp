/*
 * Shows full-screen house ads one at a time, plus one banner, from a single component kept for the
 * run. Play starts an ad or queues it behind the current one. Begin holds game time, ducks the
 * volume and builds the widgets; Update then advances the clock, and Refresh copies it into the
 * widgets. An ad ends in Finish, by running out or through Close, and Finish undoes what Begin did
 * before it reports and starts the next. Begin and Finish must stay paired, since the time hold
 * and the saved volume belong to one ad.
 */
#include "sdk/HouseAdScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/AppWide.h"
#include "engine/Engine.h"
#include "engine/Url.h"
#include "engine/render/Picture.h"

namespace sdk {

using eng::Color;
using eng::GameObject;
using eng::Vec2;

HouseAdScreen* HouseAdScreen::current = nullptr;

namespace {

// Above every scene's widgets; the banner shares it, under the full-screen ad.
constexpr int kLayerOrder = 1000;

const Color kBadge = Color::Rgb255(255, 204, 51);
const Color kInk = Color::Rgb255(20, 22, 32);
const Color kBackdrop = Color::Rgb255(10, 11, 18, 245);
const Color kMuted = Color::Rgb255(170, 176, 200);
const Color kButton = Color::Rgb255(46, 160, 90);

eng::PictureId Pill() {
    return eng::Pictures::Register("houseads_pill",
                                   {eng::PictureKind::RoundedRect, 128, 128, 0.5f});
}
eng::PictureId Card() {
    return eng::Pictures::Register("houseads_card",
                                   {eng::PictureKind::RoundedRect, 256, 256, 0.12f});
}
eng::PictureId Disc() {
    return eng::Pictures::Register("houseads_disc", {eng::PictureKind::Disc, 256, 256, 0});
}
eng::PictureId CloseIcon() {
    return eng::Pictures::Register("houseads_close", eng::IconDesc(eng::IconShape::Close, 128));
}

GameObject* Node(GameObject* parent, const std::string& name, Vec2 at, Vec2 size) {
    GameObject* o = parent->engine().CreateObject(name, parent);
    o->SetLocalPosition({at.x, at.y, 0});
    o->AddComponent<eng::Widget>()->size = size;
    return o;
}

eng::Image* Picture(GameObject* parent, const std::string& name, Vec2 at, Vec2 size,
                    eng::PictureId pic, Color tint) {
    auto* img = Node(parent, name, at, size)->AddComponent<eng::Image>();
    img->sprite = {name, pic, Color::White()};
    img->tint = tint;
    return img;
}

eng::Label* Text(GameObject* parent, const std::string& name, Vec2 at, Vec2 box, float px,
                 const std::string& text, Color c, bool bold = true,
                 eng::TextAlign align = eng::TextAlign::Center) {
    auto* l = Node(parent, name, at, box)->AddComponent<eng::Label>();
    l->text = text;
    l->size = px;
    l->color = c;
    l->bold = bold;
    l->align = align;
    return l;
}

// Scales the colour channels and leaves alpha alone, so a darkened card stays as opaque as its
// colour was.
Color Darker(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

// Rounds up, so 2.1 seconds left reads 3 and the count shows 1 until the time is over. The small
// subtraction keeps a rounding error just above 3 from reading 4, and a negative rest counts as 0.
int SecondsLeft(double s) {
    return int(std::ceil(std::max(0.0, s) - 1e-9));
}

}  // namespace

void HouseAdScreen::Awake() {
    // A later screen leaves here without a layer or banner of its own; its banner_ stays empty,
    // which turns SetBanner and ShowBanner into no-ops.
    if (!eng::KeepFirstInstance(current, this)) return;
    GameObject& self = gameObject();
    if (!self.GetComponent<eng::CanvasLayer>()) self.AddComponent<eng::CanvasLayer>();
    self.GetComponent<eng::CanvasLayer>()->order = kLayerOrder;

    // The standard banner, 320x50 at three canvas pixels a point, on the bottom edge.
    const Vec2 canvas = self.engine().ScreenSize();
    // The position is the centre, so a height of 150 centred at 75 puts the lower side at 0.
    GameObject* b = Node(&self, "Banner", {canvas.x / 2, 75}, {960, 150});
    banner_ = b->ref();
    b->SetActive(false);
}

void HouseAdScreen::OnDestroy() {
    if (showing_) {
        // The run ends under an ad: give back what it held.
        eng::Engine& e = gameObject().engine();
        e.ReleaseGameTime();
        e.audio()->SetMasterVolume(restoreVolume_);
    }
    // A duplicate that is destroyed must not clear the pointer to the screen that was kept.
    if (current == this) current = nullptr;
}

const HouseAdCreative& HouseAdScreen::NextCreative() {
    static const HouseAdCreative plain{"More games", "From the makers of this game",
                                       Color::Rgb255(58, 108, 176)};
    if (creatives.empty()) return plain;
    // Full-screen ads and the banner take turns from the same counter: with three creatives the
    // calls give 0, 1, 2, 0. The reference points into creatives, so use it before that list
    // changes.
    return creatives[nextCreative_++ % creatives.size()];
}

void HouseAdScreen::Play(HouseAdPlay ad) {
    if (showing_) {
        queue_.push_back(std::move(ad));
        return;
    }
    Begin(std::move(ad));
}

// Must not run while an ad is up: restoreVolume_ would then save the ducked volume as the one to
// go back to. The state is set before Build and Refresh because both read ad_.
void HouseAdScreen::Begin(HouseAdPlay ad) {
    eng::Engine& e = gameObject().engine();
    showing_ = true;
    ad_ = std::move(ad);
    elapsed_ = 0;
    clicked_ = false;
    e.HoldGameTime();
    restoreVolume_ = e.audio()->MasterVolume();
    // With a volume of 0.8 and a duck of 0.25 the game plays at 0.2 until Finish puts 0.8 back.
    e.audio()->SetMasterVolume(restoreVolume_ * duck);
    gameObject().GetComponent<eng::CanvasLayer>()->modal = true;
    Build(NextCreative());
    // Fills in the countdown and locks the close button at once, instead of leaving them as built
    // until the next Update.
    Refresh();
    if (ad_.onOpen) ad_.onOpen();
}

void HouseAdScreen::Build(const HouseAdCreative& c) {
    GameObject& self = gameObject();
    const Vec2 canvas = self.engine().ScreenSize();
    GameObject* root = Node(&self, "Ad", {canvas.x / 2, canvas.y / 2}, canvas);
    adRoot_ = root->ref();
    root->GetComponent<eng::Widget>()->raycastTarget = true;  // nothing under it is pressed
    auto* back = root->AddComponent<eng::Image>();
    back->sprite = {"backdrop", -1, Color::White()};
    back->tint = kBackdrop;
    // Children are placed from the root's centre. On a canvas of 1080 by 1920, top is 960 and left
    // is -540, which puts the badge at -430, 880.
    const float top = canvas.y / 2, left = -canvas.x / 2;

    Picture(root, "Badge", {left + 110, top - 80}, {140, 70}, Pill(), kBadge);
    Text(root, "BadgeText", {left + 110, top - 80}, {140, 70}, 44, "AD", kInk);
    Text(root, "Network", {left + 400, top - 80}, {420, 60}, 32, "HOUSE AD \xC2\xB7 " + ad_.network,
         kMuted, false, eng::TextAlign::Left);

    eng::Image* disc = Picture(root, "Close", {-left - 100, top - 80}, {120, 120}, Disc(),
                               Color::Rgb255(60, 64, 84));
    close_ = disc->gameObject().AddComponent<eng::Button>();
    close_->focus.isCancel = true;  // Esc closes it once it may be closed
    // The handlers hold a Ref and test it, so they do not depend on this screen still being there
    // when a press arrives.
    const eng::Ref<HouseAdScreen> me(this);
    close_->onClick.Subscribe([me] {
        if (HouseAdScreen* s = me.Get()) s->Close();
    });
    // The seconds and the close icon share the disc; Refresh shows one or the other.
    countdown_ = Text(&disc->gameObject(), "Seconds", {0, 0}, {120, 120}, 52, "", Color::White());
    GameObject* icon = Node(&disc->gameObject(), "Icon", {0, 0}, {60, 60});
    icon->AddComponent<eng::Image>()->sprite = {"close", CloseIcon(), Color::White()};
    closeIcon_ = icon->ref();

    // The creative: one of the maker's other games.
    eng::Image* card = Picture(root, "Card", {0, 60}, {900, 1180}, Card(), Darker(c.colour, 0.55f));
    GameObject* k = &card->gameObject();
    const Color light = Color::Lerp(c.colour, Color::White(), 0.35f);
    Picture(k, "Art1", {-200, 330}, {260, 260}, Disc(), c.colour);
    Picture(k, "Art2", {120, 380}, {180, 180}, Disc(), light);
    Picture(k, "Art3", {250, 230}, {130, 130}, Disc(), Color::Lerp(c.colour, kBadge, 0.5f));
    Text(k, "Title", {0, 20}, {860, 140}, 96, c.title, Color::White());
    Text(k, "Tagline", {0, -110}, {860, 120}, 44, c.tagline,
         Color::Lerp(light, Color::White(), 0.5f), false);
    eng::Image* cta = Picture(k, "Install", {0, -400}, {560, 150}, Pill(), kButton);
    Text(&cta->gameObject(), "Text", {0, 0}, {560, 150}, 56, "PLAY FREE", Color::White());
    auto* install = cta->gameObject().AddComponent<eng::Button>();
    // Only the pointer opens the ad: a Space meant for the round, pressed as the ad comes up,
    // must not send the player to a store.
    install->focus.focusable = false;
    install->onClick.Subscribe([me] {
        if (HouseAdScreen* s = me.Get()) s->Click();
    });

    status_ = Text(root, "Status", {0, -top + 300}, {900, 70}, 40, "", kMuted, false);
    Picture(root, "Track", {0, -top + 200}, {900, 14}, Pill(), Color::Rgb255(40, 44, 62));
    // Lies exactly over the track and is cut to the elapsed share by its fill.
    progress_ = Picture(root, "Progress", {0, -top + 200}, {900, 14}, Pill(), kBadge);
}

bool HouseAdScreen::closable() const {
    // The smaller of the two times counts: 3 of 5 seconds opens the button at 3, while a countdown
    // of 10 on a 5 second ad opens it at 5. The tolerance absorbs the rounding of many added frame
    // times.
    return showing_ && elapsed_ + 1e-9 >= std::min(ad_.closableAfter, ad_.length);
}

void HouseAdScreen::Refresh() {
    const bool canClose = closable();
    if (eng::Button* b = close_.Get()) b->interactable = canClose;
    if (GameObject* i = closeIcon_.Get()) i->SetActive(canClose);
    if (eng::Label* l = countdown_.Get())
        l->text = canClose ? "" : std::to_string(SecondsLeft(ad_.closableAfter - elapsed_));
    if (eng::Image* p = progress_.Get()) p->fill = float(std::min(1.0, elapsed_ / ad_.length));
    if (eng::Label* s = status_.Get()) {
        const int left = SecondsLeft(ad_.length - elapsed_);
        if (!ad_.rewarded)
            s->text = "";
        else if (canClose)
            s->text = "REWARD IN " + std::to_string(left) + " \xC2\xB7 CLOSING NOW SKIPS IT";
        else
            s->text = "REWARD IN " + std::to_string(left);
    }
}

void HouseAdScreen::Update() {
    if (!showing_) return;
    // Looked up with find so that an owner who never called Hold gets no entry and counts as
    // running. Another owner's hold does not stop this ad.
    const auto h = held_.find(ad_.owner);
    if (h != held_.end() && h->second) return;
    elapsed_ += gameObject().engine().time.unscaledDeltaTime;
    if (elapsed_ + 1e-9 >= ad_.length) {
        Finish(true);
        // Finish may already have begun the next ad, which Begin has refreshed itself.
        return;
    }
    Refresh();
}

void HouseAdScreen::Close() {
    // An early press does nothing. A close by button reports completed as false; only Update
    // reports true.
    if (closable()) Finish(false);
}

void HouseAdScreen::Click() {
    if (!showing_) return;
    // The ad stays up and its clock runs on. The flag is kept for the result, while onClick is
    // called for every press.
    clicked_ = true;
    if (!link.empty()) eng::OpenURL(link);
    if (ad_.onClick) ad_.onClick();
}

void HouseAdScreen::Hold(const void* owner, bool held) {
    // Stored even when the owner has no ad on screen, so one that begins later stands still until
    // the hold is lifted.
    held_[owner] = held;
}

void HouseAdScreen::Finish(bool completed) {
    // Moved out because a callback below may begin another ad, which overwrites ad_ while this
    // one's onClose is still needed.
    HouseAdPlay ad = std::move(ad_);
    ad_ = {};
    // The last frame can overshoot: 5.01 seconds of a 5 second ad are reported as 5.
    const HouseAdResult result{completed, std::min(elapsed_, ad.length), clicked_};
    // showing_ is still true here, so a Play made from onComplete is queued and not begun over
    // this ad.
    if (completed && ad.onComplete) ad.onComplete();

    eng::Engine& e = gameObject().engine();
    if (GameObject* r = adRoot_.Get()) e.Destroy(r);
    adRoot_ = {};
    // From here to the modal flag everything is given back before onClose runs, because a Play
    // made there calls Begin at once and must find the full volume to save.
    showing_ = false;
    e.ReleaseGameTime();
    e.audio()->SetMasterVolume(restoreVolume_);
    gameObject().GetComponent<eng::CanvasLayer>()->modal = false;

    // The network hears of the close first: it may show another ad at once.
    if (ad.onClose) ad.onClose(result);
    // If onClose began an ad, the queue waits for that ad's Finish; otherwise the oldest queued
    // one follows.
    if (!showing_ && !queue_.empty()) {
        HouseAdPlay next = std::move(queue_.front());
        queue_.pop_front();
        Begin(std::move(next));
    }
}

// --- banner ------------------------------------------------------------------------------

void HouseAdScreen::SetBanner(std::function<void()> onClick) {
    GameObject* b = banner_.Get();
    if (!b) return;
    // Replaced on every call, also when the banner is already drawn, so the latest caller gets the
    // clicks.
    bannerClick_ = std::move(onClick);
    if (b->GetComponent<eng::Image>()) return;  // drawn once; the banner is never replaced
    const HouseAdCreative& c = NextCreative();
    auto* img = b->AddComponent<eng::Image>();
    img->sprite = {"banner", Card(), Color::White()};
    img->tint = Darker(c.colour, 0.6f);
    auto* button = b->AddComponent<eng::Button>();
    button->focus.focusable = false;  // the keys stay with the game's own buttons
    button->onClick.Subscribe([me = eng::Ref<HouseAdScreen>(this)] {
        if (HouseAdScreen* s = me.Get()) s->ClickBanner();
    });
    Picture(b, "Badge", {-410, 40}, {90, 46}, Pill(), kBadge);
    Text(b, "BadgeText", {-410, 40}, {90, 46}, 30, "AD", kInk);
    Text(b, "Title", {-90, 22}, {520, 70}, 52, c.title, Color::White(), true, eng::TextAlign::Left);
    Text(b, "Tagline", {-90, -38}, {520, 50}, 30, c.tagline, kMuted, false, eng::TextAlign::Left);
    eng::Image* open = Picture(b, "Open", {340, 0}, {220, 96}, Pill(), kButton);
    Text(&open->gameObject(), "Text", {0, 0}, {220, 96}, 40, "OPEN", Color::White());
    // The keys reach the banner through its OPEN alone, and only beside the screen's own
    // buttons.
    auto* openButton = open->gameObject().AddComponent<eng::Button>();
    openButton->focus.extra = true;
    openButton->onClick.Subscribe([me = eng::Ref<HouseAdScreen>(this)] {
        if (HouseAdScreen* s = me.Get()) s->ClickBanner();
    });
}

void HouseAdScreen::ShowBanner(bool visible) {
    // Without a click handler the banner stays hidden, so SetBanner has to come before
    // ShowBanner(true).
    if (GameObject* b = banner_.Get()) b->SetActive(visible && bool(bannerClick_));
}

bool HouseAdScreen::bannerVisible() const {
    const GameObject* b = banner_.Get();
    return b && b->activeSelf();
}

void HouseAdScreen::ClickBanner() {
    // Both the banner's own button and OPEN end here; a call while it is hidden neither opens the
    // link nor reaches the handler.
    if (!bannerVisible()) return;
    if (!link.empty()) eng::OpenURL(link);
    if (bannerClick_) bannerClick_();
}

}  // namespace sdk
