#pragma once
#include <array>
#include <vector>

#include "engine/Components.h"
#include "engine/Object.h"

class SoundManager;

// The app-wide singleton: mode, sound, palette.
class GameManager : public eng::Component {
public:
    enum class GamePlayMode { Classic = 0, Infinity = 1 };

    static GameManager* instance;
    static const std::array<eng::Color, 6> Colors;

    GamePlayMode gameMode = GamePlayMode::Classic;
    SoundManager* soundManager = nullptr;
    std::vector<eng::Sprite> sprites;  // orb sprites by exponent, set in the scene

    static eng::Color ColorToNumber(int n);
    static eng::Sprite SpriteForNumber(int n);

    void Awake() override;
    void OnDestroy() override;
};
