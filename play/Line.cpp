/*
 * Builds the arc as points in its own frame and hands them to the renderer in world space. A new
 * span goes through Draw, which rebuilds the points, and ToWorld, which Update repeats. Init must
 * come before SetAngle, which measures from the stored start.
 */
#include "play/Line.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Points for a span: one per 3 degrees, cut towards zero.
int32_t SegmentsFor(float degrees) {
    const float s = std::trunc(degrees / 3);
    // The negated test also sends NaN to 0.
    if (!(s > 0)) return 0;
    return s >= float(INT32_MAX) ? INT32_MAX : int32_t(s);
}
}  // namespace

void Line::Start() {
    lr = gameObject().GetComponent<eng::LineRenderer>();
    if (eng::LineRenderer* r = lr.Get()) r->sortingLayer = "CircleColor";
    ToWorld();
}

void Line::Update() {
    // The renderer takes world points; follow the launcher and the outline as they move.
    ToWorld();
}

void Line::Init(eng::Vec3 start, float startLaps) {
    eulerStart = start;
    laps = startLaps;
}

void Line::SetAngle(eng::Vec3 angles) {
    gameObject().SetEuler(angles);
    // Only the top is capped; a negative span draws nothing. From 30 to 75 degrees gives 45, so 15
    // points.
    _deltaAngle = std::min(maxDelta, angles.z - eulerStart.z);
    segments = SegmentsFor(_deltaAngle);
    Draw(segments);
}

void Line::deltaAngle(float d) {
    _deltaAngle = d;
    segments = SegmentsFor(d);
    Draw(segments);
}

void Line::Draw(int32_t n) {
    _points.clear();
    if (n >= 2) {
        constexpr double kRad = 3.14159265358979323846 / 180;
        _points.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            // i / n stays below 1, so 15 points over 45 degrees end at 42.
            const double a = double(i) / n * _deltaAngle * kRad;
            _points.push_back({float(radius * std::sin(a)), float(radius * std::cos(a)), 0});
        }
    }
    ToWorld();
}

void Line::ToWorld() {
    eng::LineRenderer* r = lr.Get();
    if (!r) return;
    r->points.clear();
    for (const eng::Vec3& p : _points) r->points.push_back(gameObject().TransformPoint(p));
}
