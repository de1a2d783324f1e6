#pragma once
#include <functional>
#include <vector>

#include "board/Circle.h"
#include "engine/Math.h"
#include "engine/Object.h"

class CircleColor;

// The board: 19 slots in three rings around the board centre.
class GameLevel : public eng::Component {
  public:
    eng::ObjectRef startPosition;  // its world position is the board centre
    eng::Template slotTemplate;    // copied once for every slot
    float spacing = 1;             // distance between rings, world units
    CircleList circleList;

    void Start() override;

    CircleList CreateCircleArea(int area);
    void Appear();
    void Disappear();
    // Orbs of rings 1 and 2, each ring ordered by number (high first) when it is reached.
    void IterateThroughCircles(const std::function<void(CircleColor*)>& callback);
    void ContinueGame();
    // The inward drop; delay receives the longest flight time.
    std::vector<eng::Ref<CircleColor>> GetMovedCircles(CircleColor* curr, float& delay);
    Circle* IntersectingCircleFor(CircleColor* curr);

    CircleRing CreateCircleRow(int count, int area);
    Circle* CreateCircle(eng::Vec2 position, int area);
    eng::Vec2 VectorForAngle(float angle, int area) const;
    static float AngleForIndex(int idx, float count);
    static int CircleCountForArea(int area);

  private:
    eng::Vec2 _center;
};
