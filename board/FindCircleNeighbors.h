#pragma once
#include "board/Circle.h"
#include "engine/Object.h"

// Links the slots of a freshly built board into the hexagonal neighbour graph.
// The order of the joins fixes the order of every neighbour list.
class FindCircleNeighbors : public eng::Component {
  public:
    void FindNeighbors(const CircleList& list);

  private:
    void FindZigzagNeighbors(const CircleList& list);
    void FindNearestNeighbors(const CircleList& list);
    void JointNeighbors(Circle* c1, Circle* c2);
};
