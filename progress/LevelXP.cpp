#include "progress/LevelXP.h"

void LevelXP::Start() {}
void LevelXP::Progress(int32_t value) {
    _queue.push_back(value);
}
void LevelXP::UpdateText() {}
void LevelXP::UpdateBar(float) {}
void LevelXP::LevelUp() {}
void LevelXP::Particle() {}
void LevelXP::Run(int32_t) {}
void LevelXP::Finished() {}
