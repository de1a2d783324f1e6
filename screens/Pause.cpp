#include "screens/Pause.h"

void Pause::Init() {
    UIAnimation::Init();
    Enter();
}
void Pause::OnClose() {}
void Pause::ShowFrontOrBackAds() {}
void Pause::OnQuit() {
    _isQuit = true;
}
void Pause::OnSound() {}
void Pause::OnMusic() {}
