#pragma once
#include "engine/Components.h"
#include "engine/Engine.h"

class Background;
class Contour;
class GameLevel;
class GamePlay;
class GameHud;
class NextObject;
class ScorePanel;
class PivotRotation;

// Layout of the round screen, in world units (board centre at the origin) on a
// portrait 1080x1920 canvas.
namespace boardlayout {
constexpr float kSpacing = 1.f;           // distance between rings
constexpr float kOrbSpeed = 10.f;         // flight speed of every orb
constexpr float kOrbSize = 0.84f;         // orb diameter
constexpr float kSlotSize = 0.92f;        // slot background diameter
constexpr float kLauncherRadius = 2.75f;  // the launcher orb's distance from the centre
constexpr float kCameraSize = 6.f;        // half the visible height
constexpr float kCameraY = 0.45f;         // the board sits a little below the middle
constexpr float kPreviewY = -4.0f;        // the preview holder, below the board
constexpr float kPreviewScale = 0.8f;     // of the holder; the preview sits at 1.14 in it
}  // namespace boardlayout

// The board part of a round screen: the board, the launcher with its pieces, and the
// background that takes the taps.
struct BoardScene {
    eng::GameObject* gamePlay = nullptr;  // "GamePlay": GameLevel, FindCircleNeighbors, GamePlay
    GameLevel* level = nullptr;
    GamePlay* play = nullptr;
    GameHud* hud = nullptr;
    ScorePanel* scorePanel = nullptr;
    Contour* contour = nullptr;            // "Contour"; the launcher is its child "Pivot"
    PivotRotation* pivot = nullptr;        // "Pivot"
    eng::GameObject* carrier = nullptr;    // "CircleRotate", the launcher's child holding its orb
    eng::ParticleSystem* trail = nullptr;  // on the carrier's child "Tail"
    NextObject* next = nullptr;            // the preview holder "NextObject", inside the outline
    Background* background = nullptr;      // "Background", with its WorldPointerTarget
    eng::WorldPointerTarget* tapTarget = nullptr;
    eng::Camera* camera = nullptr;
    eng::Template orbTemplate;      // tag "CircleColor"; for the launcher and the board
    eng::Template previewTemplate;  // tag "CircleColor"; the preview
    eng::Template lineTemplate;     // the lap-gain arc
};

// Builds camera, background, board object, HUD, outline and launcher. The slots and the
// first preview are made before the first frame (step the engine once); slots, outline
// and launcher start hidden until the board comes in (Contour::Appear()).
BoardScene BuildBoardScene(eng::Engine& e);

// Slots and outline at full size and tint at once, as they stand after the board has come in.
void ShowBoardNow(const BoardScene& scene);

eng::Template MakeSlotTemplate();
eng::Template MakeOrbTemplate();
eng::Template MakeParticleTemplate();
eng::Template MakeLineTemplate();
