#include "progress/GameSettings.h"

#include "engine/Engine.h"

GameSettings* GameSettings::settings = nullptr;

void GameSettings::Awake() {
    if (settings && settings != this) {
        gameObject().engine().Destroy(&gameObject());
        return;
    }
    settings = this;
    gameObject().engine().DontDestroyOnLoad(&gameObject());
    _maxNumber = 2;
}

void GameSettings::OnDestroy() {
    if (settings == this) settings = nullptr;
}
