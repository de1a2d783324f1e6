/*
 * Holds one process-wide pointer for each ad service: Instance returns what SetInstance last
 * stored, null before that, and creates nothing itself.
 */
#include "sdk/MobileAds.h"
#include "sdk/PlacementAds.h"

namespace sdk {

namespace {
MobileAds* gMobile = nullptr;
PlacementAds* gPlacements = nullptr;
}  // namespace

MobileAds* MobileAds::Instance() {
    return gMobile;
}
void MobileAds::SetInstance(MobileAds* a) {
    gMobile = a;
}
PlacementAds* PlacementAds::Instance() {
    return gPlacements;
}
void PlacementAds::SetInstance(PlacementAds* a) {
    gPlacements = a;
}

}  // namespace sdk
