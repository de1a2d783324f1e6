#pragma once
#include "engine/Components.h"
#include "engine/Engine.h"

class GameLevel;
class GamePlay;
class GameHud;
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
}  // namespace boardlayout

// The board part of a round screen: everything the merge cascade touches.
struct BoardScene {
    eng::GameObject* gamePlay = nullptr;  // "GamePlay": GameLevel, FindCircleNeighbors, GamePlay
    GameLevel* level = nullptr;
    GamePlay* play = nullptr;
    GameHud* hud = nullptr;
    ScorePanel* scorePanel = nullptr;
    PivotRotation* pivot = nullptr;
    eng::Camera* camera = nullptr;
    eng::Template orbTemplate;  // tag "CircleColor"; for the launcher and the board
};

// Builds camera, background, board object, HUD and launcher. The slots are made
// before the board's first frame (step the engine once) and start hidden until
// GameLevel::Appear().
BoardScene BuildBoardScene(eng::Engine& e);

// Slots at full size and tint at once, as they stand after the board has come in.
void ShowBoardNow(const BoardScene& scene);

eng::Template MakeSlotTemplate();
eng::Template MakeOrbTemplate();
eng::Template MakeParticleTemplate();
