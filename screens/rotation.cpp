#include "screens/rotation.h"

#include <cmath>

void rotation::Update() {
    eng::Vec3 e = gameObject().localEuler();
    // Kept within one turn, so a long spin does not lose float precision.
    e.z = std::fmod(e.z + speed, 360.f);
    gameObject().SetLocalEuler(e);
}
