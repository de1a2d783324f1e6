#include "screens/SoundManager.h"

void SoundManager::PlayEffect(const std::string&) {}
