#include "services/GameManager.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "screens/SoundManager.h"

GameManager* GameManager::instance = nullptr;

const std::array<eng::Color, 6> GameManager::Colors = {
    eng::Color::Rgb255(235, 78, 106), eng::Color::Rgb255(252, 166, 69),
    eng::Color::Rgb255(125, 191, 83), eng::Color::Rgb255(20, 166, 169),
    eng::Color::Rgb255(58, 108, 176), eng::Color::Rgb255(149, 82, 181),
};

eng::Color GameManager::ColorToNumber(int n) {
    // The palette has six colours; anything else shows white rather than failing.
    if (n <= 0 || n > int(Colors.size())) return eng::Color::White();
    eng::Log::Line("color :" + std::to_string(n - 1));
    return Colors.at(size_t(n - 1));
}

eng::Sprite GameManager::SpriteForNumber(int n) {
    if (!instance || instance->sprites.empty() || n < 0) return {};
    const auto& s = instance->sprites;
    return s[size_t(n) % s.size()];
}

void GameManager::Awake() {
    if (instance && instance != this) {
        gameObject().engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    gameObject().engine().DontDestroyOnLoad(&gameObject());
    soundManager = gameObject().GetComponent<SoundManager>();
}

void GameManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}
