#pragma once
#include <cstdint>
#include <vector>

#include "engine/Components.h"
#include "engine/Math.h"
#include "engine/Object.h"

// The lap-gain arc: the angle a cascade has turned the launcher back, drawn from the
// launcher's present direction clockwise, one point per 3 degrees.
class Line : public eng::Component {
  public:
    float maxDelta = 180;  // the longest arc, degrees
    float radius = 5;      // in the arc object's units
    eng::Vec3 eulerStart;  // the launcher's rotation when the arc was made
    float laps = 0;        // the launcher's laps when the arc was made
    int32_t segments = 0;  // points drawn
    eng::Ref<eng::LineRenderer> lr;

    void Start() override;
    void Update() override;

    void Init(eng::Vec3 start, float startLaps);
    void SetAngle(eng::Vec3 angles);
    float deltaAngle() const { return _deltaAngle; }
    void deltaAngle(float d);

    // The drawn points in the arc object's own frame.
    const std::vector<eng::Vec3>& points() const { return _points; }

  private:
    void Draw(int32_t n);
    void ToWorld();

    float _deltaAngle = 0;
    std::vector<eng::Vec3> _points;
};
