/*
 * Lays out a display board of three rings with numbered orbs, an arc and two lines of text, and
 * separately adds two buttons that start a round. Pictures are registered once at the top and
 * their ids reused by the sprites. Board, slot, orb and number form a parent chain, so moving or
 * scaling one carries what hangs under it. Most parts begin at zero scale or alpha and are brought
 * in by tweens with staggered delays.
 */
#include "app/Showcase.h"

#include <cmath>
#include <string>

#include "app/UiKit.h"
#include "board/GameLevel.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/render/Picture.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

using namespace eng;

namespace {

Vec3 SlotPosition(int ring, int idx, float spacing) {
    const float a = GameLevel::AngleForIndex(idx, float(GameLevel::CircleCountForArea(ring)));
    return {std::sin(a) * ring * spacing, std::cos(a) * ring * spacing, 0};
}

}  // namespace

void BuildShowcase(Engine& e) {
    e.SetSortingLayers({"Background", "Slots", "Orbs", "Text", "Effects"});
    const PictureId disc = Pictures::Register("disc", {PictureKind::Disc, 256, 256, 0});
    const PictureId glow = Pictures::Register("glow", {PictureKind::Glow, 256, 256, 0});
    const PictureId panel = Pictures::Register("panel", {PictureKind::RoundedRect, 256, 128, 0.3f});

    auto* cam = e.CreateObject("Main Camera")->AddComponent<Camera>();
    cam->orthographicSize = 8;

    GameObject* board = e.CreateObject("Board");
    // Must stay above the slot size of 1.3 to keep the rings apart; 1.6 leaves a gap of 0.3. The
    // outermost slots reach 3.2 + 0.65 = 3.85, inside the arc's radius of 4.4.
    const float spacing = 1.6f;
    auto* halo = e.CreateObject("Halo", board)->AddComponent<SpriteRenderer>();
    halo->sprite = {"glow", glow, Color{0.35f, 0.45f, 0.9f, 0.35f}};
    halo->size = {11, 11};
    halo->sortingLayer = "Background";

    const int numbers[] = {2, 4, 8, 16, 32, 64, 128};
    int placed = 0;
    for (int ring = 0; ring < 3; ++ring) {
        for (int i = 0; i < GameLevel::CircleCountForArea(ring); ++i) {
            GameObject* slot = e.CreateObject("Slot", board);
            slot->SetLocalPosition(SlotPosition(ring, i, spacing));
            auto* bg = slot->AddComponent<SpriteRenderer>();
            bg->sprite = {"disc", disc, Color{1, 1, 1, 0.12f}};
            bg->size = {1.3f, 1.3f};
            bg->sortingLayer = "Slots";
            // Starting at zero keeps the slot hidden during its delay. The delay counts from i,
            // which restarts with each ring, so the rings unfold side by side and slot 5 of any
            // ring starts at 0.5 s.
            slot->SetLocalScale({0, 0, 0});
            e.tweens.Play(tween::Scale(slot, {1, 1, 1}, 1).Delay(0.1 * i).Easing(Ease::OutElastic));

            // With rings of 1, 6 and 12 slots this picks 1 + 3 + 3 = 7 orbs, one for each entry in
            // numbers.
            if ((ring == 0) || (ring == 1 && i % 2 == 0) || (ring == 2 && i % 4 == 1)) {
                // k takes the count before the increment, while the delay below uses the one after
                // it: the first orb starts at 0.55 s, the seventh at 1.45 s. The modulo keeps k
                // inside numbers if more slots are picked.
                const int k = placed++ % 7;
                GameObject* orb = e.CreateObject("Orb", slot);
                auto* sr = orb->AddComponent<SpriteRenderer>();
                sr->sprite = {"disc", disc,
                              GameManager::Colors[size_t(k) % GameManager::Colors.size()]};
                sr->size = {1.2f, 1.2f};
                sr->sortingLayer = "Orbs";
                GameObject* text = e.CreateObject("Text", orb);
                auto* l = text->AddComponent<Label>();
                l->text = std::to_string(numbers[k]);
                // Three digits need smaller text to fit the 1.2 wide orb.
                l->size = numbers[k] >= 100 ? 0.42f : 0.55f;
                l->bold = true;
                l->sortingLayer = "Text";
                orb->SetLocalScale({0, 0, 0});
                e.tweens.Play(tween::Scale(orb, {1, 1, 1}, 1)
                                  .Delay(0.4 + 0.15 * placed)
                                  .Easing(Ease::OutElastic, 0.5f));
            }
        }
    }

    // A lap-style arc around the board, growing in.
    auto* arc = e.CreateObject("Arc")->AddComponent<LineRenderer>();
    arc->width = 0.12f;
    arc->color = Color{1, 0.85f, 0.35f, 0.9f};
    arc->sortingLayer = "Effects";
    // Each step rebuilds all 49 points over the current angle, so the arc lengthens smoothly
    // instead of gaining whole segments. At 0 degrees they coincide at the top; at 135 they are
    // about 2.8 degrees apart. The callback holds a raw pointer, so the arc must live as long as
    // the tween runs.
    e.tweens.Play(tween::Value(&arc->gameObject(), 0, 135, 1.5, [arc](float deg) {
                      arc->points.clear();
                      for (int s = 0; s <= 48; ++s) {
                          const float a = deg * float(s) / 48.f * kDeg2Rad;
                          arc->points.push_back({std::sin(a) * 4.4f, std::cos(a) * 4.4f, 0});
                      }
                  }).Easing(Ease::OutSine));

    // Title on the canvas.
    const Vec2 screen = e.ScreenSize();
    GameObject* title = e.CreateObject("Title");
    title->SetPosition({screen.x / 2, screen.y - 260, 0});
    title->AddComponent<Widget>()->size = {900, 200};
    auto* img = title->AddComponent<Image>();
    img->sprite = {"panel", panel, Color{1, 1, 1, 0.08f}};
    auto* tl = title->AddComponent<Label>();
    tl->text = "RingMerge";
    tl->size = 120;
    tl->bold = true;
    GameObject* sub = e.CreateObject("Subtitle");
    sub->SetPosition({screen.x / 2, 220, 0});
    sub->AddComponent<Widget>()->size = {900, 80};
    auto* sl = sub->AddComponent<Label>();
    sl->text = "Tap to fire - merge three to double";
    sl->size = 44;
    sl->color = Color{1, 1, 1, 0.7f};
    // The group sits on the title alone; the subtitle is a separate root object and does not fade
    // with it.
    title->AddComponent<WidgetGroup>()->alpha = 0;
    e.tweens.Play(tween::Fade(title, 1, 0.8).Unscaled());
}

void BuildModeButtons(Engine& e) {
    using Mode = GameManager::GamePlayMode;
    auto add = [&e](const char* name, const char* caption, Vec2 at, Color c, Mode mode) {
        Button* b =
            ui::TextButton(e, nullptr, name, at, {560, 150}, caption, c, ui::type::kHeading);
        // The mode is captured by value because the click comes after this function has returned.
        // The engine is held by reference and must outlive the buttons.
        b->onClick.Subscribe([&e, mode] {
            if (!GameManager::instance) return;
            GameManager::instance->soundManager->Tap();
            // Set before the load, so the new scene finds the chosen mode whenever its setup runs.
            GameManager::instance->gameMode = mode;
            e.LoadScene("GameScene");
        });
    };
    add("Classic", "CLASSIC", {540, 560}, ui::colour::kPrimary, Mode::Classic);
    add("Infinity", "INFINITY", {540, 380}, ui::colour::kSecondary, Mode::Infinity);
}
