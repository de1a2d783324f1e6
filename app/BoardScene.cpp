/*
 * Builds the object tree of the playing board and returns pointers to the parts that callers go on
 * using. Slots, orbs, aiming lines and merge bursts come from templates, closures that create a
 * fresh object each time they run. BuildBoardScene creates the camera, background and HUD, then
 * the contour with the launcher and preview beneath it, then the level and play logic, and joins
 * them through pointers as both ends come to exist. Slots start at zero scale with a clear disc,
 * and ShowBoardNow undoes both at once.
 */
#include "app/BoardScene.h"

#include <algorithm>

#include "app/GameArt.h"
#include "board/Circle.h"
#include "board/FindCircleNeighbors.h"
#include "board/GameLevel.h"
#include "engine/render/Picture.h"
#include "play/Background.h"
#include "play/CircleColor.h"
#include "play/CircleRotate.h"
#include "play/Contour.h"
#include "play/GamePlay.h"
#include "play/Line.h"
#include "play/NextObject.h"
#include "play/PivotRotation.h"
#include "progress/GameHud.h"
#include "progress/Preferences.h"
#include "progress/ScorePanel.h"
#include "screens/CameraScale.h"

using namespace eng;

namespace {

const Color kBackground = Color::Rgb255(17, 20, 33);
const Color kPlate = Color::Rgb255(27, 32, 52);
const Color kSlot = Color::Rgb255(46, 54, 86);

// The size is a square's side; a caller that needs another shape overwrites size on the returned
// renderer, as the background does.
SpriteRenderer* AddSprite(GameObject* o, const std::string& name, PictureId pic, Color c,
                          float size, const std::string& layer, int order) {
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = {name, pic, c};
    r->size = {size, size};
    r->sortingLayer = layer;
    r->orderInLayer = order;
    return r;
}

// The position is local to the parent. size is the widget's box, while px is the height of the
// text alone.
Label* AddHudLabel(GameObject* o, Vec2 at, Vec2 size, float px, const std::string& text) {
    o->SetLocalPosition({at.x, at.y, 0});
    o->AddComponent<Widget>()->size = size;
    auto* l = o->AddComponent<Label>();
    l->text = text;
    l->size = px;
    l->bold = true;
    return l;
}

// The digits follow the orb's colour: dark on a light orb. Checked each frame, as the number,
// and with it the colour, changes on a merge.
class OrbDigits : public Component {
  public:
    // Finds the digits by the child name "Label", so the name must match the one in
    // MakeOrbTemplate. Without that child Apply returns early and the text keeps its colour.
    void Awake() override {
        if (GameObject* l = gameObject().FindChild("Label")) _label = l->GetComponent<Label>();
        Apply();
    }
    void Update() override { Apply(); }

  private:
    void Apply() {
        const auto* r = gameObject().GetComponent<SpriteRenderer>();
        Label* label = _label.Get();
        // Returning while the colour is unchanged keeps the check each frame cheap. Only
        // sprite.color is watched, so a change of tint alone does not recolour the digits.
        if (!r || !label || r->sprite.color == _shownFor) return;
        _shownFor = r->sprite.color;
        const Color c = art::DigitColor(_shownFor);
        // Takes over red, green and blue but keeps the label's own alpha, so digits that are
        // partly faded stay so when the colour changes.
        label->color = {c.r, c.g, c.b, label->color.a};
    }
    Ref<Label> _label;
    // No real colour has negative channels, so the first Apply that finds both renderer and label
    // sets the digits.
    Color _shownFor{-1, -1, -1, -1};
};

}  // namespace

Template MakeSlotTemplate() {
    return [](Engine& e) {
        GameObject* o = e.CreateObject("Circle");
        auto* c = o->AddComponent<Circle>();
        GameObject* bg = e.CreateObject("Background", o);
        auto* r =
            AddSprite(bg, "slot_disc", art::SlotDisc(), kSlot, boardlayout::kSlotSize, "Board", 1);
        // Hidden until the board comes in.
        r->tint = Color::Clear();
        // Zero scale and the clear tint hide the slot independently; showing it means undoing
        // both, as ShowBoardNow does.
        o->SetLocalScale({0, 0, 0});
        c->bgSprite = bg->ref();
        return o;
    };
}

// The parts share the layer "CircleColor" and are stacked by order: both glows at 0, the disc at
// 1, the digits at 2.
Template MakeOrbTemplate() {
    return [](Engine& e) {
        GameObject* o = e.CreateObject("CircleColor");
        o->tag = "CircleColor";
        AddSprite(o, "orb_disc", art::OrbDisc(), Color::White(), boardlayout::kOrbSize,
                  "CircleColor", 1);

        GameObject* glow = e.CreateObject("CircleGlow", o);
        AddSprite(glow, "orb_glow", art::OrbGlow(), Color{1, 1, 1, 0.16f},
                  boardlayout::kOrbSize * 1.5f, "CircleColor", 0);

        GameObject* tail = e.CreateObject("TailGlow", o);
        AddSprite(tail, "orb_glow", art::OrbGlow(), Color{1, 1, 1, 0.55f},
                  boardlayout::kOrbSize * 1.8f, "CircleColor", 0);
        // The tail glow starts switched off; CircleColor gets a reference to it through tailGlow
        // below.
        tail->SetActive(false);

        GameObject* textObj = e.CreateObject("Label", o);
        auto* label = textObj->AddComponent<Label>();
        label->bold = true;
        label->color = Color::White();
        label->sortingLayer = "CircleColor";
        label->orderInLayer = 2;

        auto* anim = o->AddComponent<Animator>();
        // A short bounce a scene may trigger by name.
        anim->clips.push_back({"Pulse", 0.3f, [](GameObject& g) {
                                   // Jumps to 1.15 and eases back over 0.3 seconds, the clip's own
                                   // length. It ends at scale one, whatever scale the orb had
                                   // before.
                                   g.SetLocalScale({1.15f, 1.15f, 1.15f});
                                   g.engine().tweens.Play(
                                       tween::Scale(&g, Vec3::One(), 0.3).Easing(Ease::OutBack));
                               }});

        auto* orb = o->AddComponent<CircleColor>();
        orb->speed = boardlayout::kOrbSpeed;
        orb->text = label;
        orb->tailGlow = tail->ref();
        orb->textSize = boardlayout::kOrbSize * 0.5f;
        orb->textWidth = boardlayout::kOrbSize * 0.72f;
        // Added once the Label child exists, because its Awake looks for that child.
        o->AddComponent<OrbDigits>();
        return o;
    };
}

Template MakeParticleTemplate() {
    return [](Engine& e) {
        // Reduced motion: smaller sparks that spread half as far. As many of them, though:
        // each draws from the round's random source.
        const bool calm = Preferences::Get().reducedMotion();
        // The preference is read each time the template runs, so a change applies from the next
        // burst. Reduced, the main burst goes from speed 4.5 to 2.25 and from size 0.2 to 0.12,
        // still with 24 sparks. Lifetime stays the same, so the halved speed alone halves the
        // spread.
        auto setup = [calm](ParticleSystem* ps, int count, float life, float speed, float size) {
            ps->burstCount = count;
            ps->lifetime = life;
            ps->speed = calm ? speed * 0.5f : speed;
            ps->particleSize = calm ? size * 0.6f : size;
            ps->picture = art::Spark();
            ps->endColor = Color{1, 1, 1, 0};
            ps->destroyWhenDone = true;
            ps->sortingLayer = "Effects";
        };
        GameObject* o = e.CreateObject("MergeBurst");
        setup(o->AddComponent<ParticleSystem>(), 24, 0.5f, 4.5f, 0.2f);
        GameObject* sparks = e.CreateObject("Sparks", o);
        setup(sparks->AddComponent<ParticleSystem>(), 10, 0.7f, 2.2f, 0.34f);
        return o;
    };
}

Template MakeLineTemplate() {
    return [](Engine& e) {
        GameObject* o = e.CreateObject("Line");
        auto* r = o->AddComponent<LineRenderer>();
        r->width = 0.1f;
        r->color = Color::Rgb255(252, 166, 69, 200);
        // Along the launcher orb's own circle.
        o->AddComponent<Line>()->radius = boardlayout::kLauncherRadius;
        return o;
    };
}

BoardScene BuildBoardScene(Engine& e) {
    Engine::BuildScope scope(e);
    // Listed from back to front. The names given to renderers in these functions must appear here.
    e.SetSortingLayers({"Default", "Background", "Board", "CircleColor", "Effects"});
    BoardScene s;

    GameObject* camObj = e.CreateObject("Main Camera");
    camObj->SetLocalPosition({0, boardlayout::kCameraY, -10});
    s.camera = camObj->AddComponent<Camera>();
    s.camera->orthographicSize = boardlayout::kCameraSize;
    // The canvas's own shape, so orbs stay round; the window letterboxes the canvas.
    auto* fit = camObj->AddComponent<CameraScale>();
    fit->orthographicSize = boardlayout::kCameraSize;
    // Worked out once, at build time: a canvas of 1080 by 1920 gives 0.5625.
    fit->aspect = e.ScreenSize().x / e.ScreenSize().y;
    fit->cam = s.camera;

    GameObject* bg = e.CreateObject("Background");
    bg->SetLocalPosition({0, boardlayout::kCameraY, 0});
    auto* bgr = AddSprite(bg, "background", -1, kBackground, 1, "Background", 0);
    // Replaces the square size of 1 just set. With orthographicSize as half the view's height, the
    // view is 2 sizes high and, at an aspect of 0.5625, 1.125 wide, so 2.1 by 1.2 covers it with a
    // small margin.
    bgr->size = {boardlayout::kCameraSize * 1.2f, boardlayout::kCameraSize * 2.1f};
    s.tapTarget = bg->AddComponent<WorldPointerTarget>();
    s.background = bg->AddComponent<Background>();

    GameObject* plate = e.CreateObject("BoardPlate");
    // The size is a diameter. A slot centred two spacings out ends half a slot further, so 0.62
    // leaves a rim of 0.12 of a slot around it.
    AddSprite(plate, "board_plate", art::BoardPlate(), kPlate,
              2 * (2 * boardlayout::kSpacing + boardlayout::kSlotSize * 0.62f), "Board", 0);

    // The HUD first: the cascade's score goes to it.
    GameObject* hudObj = e.CreateObject("GameHud");
    s.hud = hudObj->AddComponent<GameHud>();
    GameObject* panelObj = e.CreateObject("ScorePanel", hudObj);
    s.scorePanel = panelObj->AddComponent<ScorePanel>();
    s.scorePanel->scoreText =
        AddHudLabel(e.CreateObject("ScoreText", panelObj), {540, 1700}, {900, 150}, 120, "0");
    Label* combo =
        AddHudLabel(e.CreateObject("ComboText", panelObj), {540, 1570}, {400, 90}, 64, "X1");
    combo->color = Color::Rgb255(252, 166, 69);
    s.scorePanel->comboText = combo;
    s.hud->scorePanel = s.scorePanel;

    s.orbTemplate = MakeOrbTemplate();
    s.previewTemplate = MakeOrbTemplate();
    s.lineTemplate = MakeLineTemplate();

    // The outline, orbit, launcher and preview all hang below this object, so scaling it alone
    // brings them in or out together.
    GameObject* contourObj = e.CreateObject("Contour");
    s.contour = contourObj->AddComponent<Contour>();
    // The board's outline and the launcher's orbit; they come and go with the board.
    const PictureId ring = art::OutlineRing();
    // Uses 0.66 of a slot where the plate uses 0.62, so its radius is 0.04 of a slot larger than
    // the plate's.
    AddSprite(contourObj, "outline_ring", ring, Color{0.55f, 0.62f, 1.f, 0.35f},
              2 * (2 * boardlayout::kSpacing + boardlayout::kSlotSize * 0.66f), "Board", 0);
    GameObject* orbit = e.CreateObject("Orbit", contourObj);
    AddSprite(orbit, "orbit_ring", ring, Color{1, 1, 1, 0.08f}, 2 * boardlayout::kLauncherRadius,
              "Board", 0);
    GameObject* pivotObj = e.CreateObject("Pivot", contourObj);
    GameObject* carrier = e.CreateObject("CircleRotate", pivotObj);
    // Set off from the pivot by the launcher radius, so turning the pivot carries this object
    // around the orbit. The orbit ring and the aiming line use the same radius and have to agree
    // with it.
    carrier->SetLocalPosition({0, boardlayout::kLauncherRadius, 0});
    carrier->AddComponent<CircleRotate>();
    s.carrier = carrier;
    GameObject* tail = e.CreateObject("Tail", carrier);
    s.trail = tail->AddComponent<ParticleSystem>();
    s.trail->burstCount = 0;
    // A steady stream instead of a burst: 60 particles a second living 0.3 seconds keep about 18
    // alive. It does not start by itself; the pivot receives it as tailParticle.
    s.trail->rateOverTime = 60;
    s.trail->lifetime = 0.3f;
    s.trail->particleSize = boardlayout::kOrbSize * 0.7f;
    s.trail->picture = art::OrbGlow();
    s.trail->playOnAwake = false;
    s.trail->sortingLayer = "Board";
    // Above the slot discs, which have order 1 in this layer, and below the orbs, whose layer
    // comes later.
    s.trail->orderInLayer = 2;

    GameObject* holder = e.CreateObject("NextObject", contourObj);
    holder->SetLocalPosition({0, boardlayout::kPreviewY, 0});
    // The scale also applies to the caption, so its offset of 0.78 and text size of 0.26 are in
    // the holder's units and shrink or grow with the preview.
    holder->SetLocalScale(Vec3::One() * boardlayout::kPreviewScale);
    GameObject* nextCaption = e.CreateObject("Caption", holder);
    nextCaption->SetLocalPosition({0, 0.78f, 0});
    auto* nextText = nextCaption->AddComponent<Label>();
    nextText->text = "NEXT";
    nextText->size = 0.26f;
    nextText->bold = true;
    nextText->color = Color::Rgb255(160, 170, 205);
    nextText->sortingLayer = "CircleColor";
    s.next = holder->AddComponent<NextObject>();
    s.next->orbTemplate = s.orbTemplate;
    s.next->previewTemplate = s.previewTemplate;

    s.pivot = pivotObj->AddComponent<PivotRotation>();
    s.pivot->speed = 3;
    s.pivot->rotationOffset = 45;
    s.pivot->tailParticle = s.trail;
    s.pivot->nextObjectScript = s.next;
    s.pivot->lineTemplate = s.lineTemplate;

    s.gamePlay = e.CreateObject("GamePlay");
    // Given no offset, like the plate and the contour, so the slots are laid out around the same
    // centre as both.
    GameObject* center = e.CreateObject("BoardCenter", s.gamePlay);
    s.level = s.gamePlay->AddComponent<GameLevel>();
    s.level->startPosition = center->ref();
    s.level->slotTemplate = MakeSlotTemplate();
    s.level->spacing = boardlayout::kSpacing;
    s.gamePlay->AddComponent<FindCircleNeighbors>();
    s.play = s.gamePlay->AddComponent<GamePlay>();
    s.play->gameHud = s.hud;
    s.play->pivotRotation = s.pivot;
    s.play->particle = MakeParticleTemplate();
    // These two links wait until here because the background and the contour were created before
    // the play logic and the level they point to.
    s.background->gamePlay = s.play;
    s.contour->gameLevel = s.level;
    return s;
}

// Puts the board straight into its shown state. It reaches just the slots already in circleList,
// so call it after the level has made them; before that it shows the contour alone. A missing
// contour, level or slot is skipped.
void ShowBoardNow(const BoardScene& scene) {
    if (scene.contour) scene.contour->gameObject().SetLocalScale(Vec3::One());
    if (!scene.level) return;
    for (auto& ring : scene.level->circleList)
        for (auto& c : ring) {
            if (!c) continue;
            c->gameObject().SetLocalScale(Vec3::One());
            // A white tint lets the disc's own colour through unchanged, replacing the clear tint
            // from the slot template.
            if (GameObject* bg = c->bgSprite.Get())
                if (auto* r = bg->GetComponent<SpriteRenderer>()) r->tint = Color::White();
        }
}
