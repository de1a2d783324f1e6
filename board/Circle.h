#pragma once
#include <cstdint>
#include <vector>

#include "engine/Object.h"

class CircleColor;
class Circle;

// One ring of slots in ascending idx, and the board: ring r is element r.
using CircleRing = std::vector<eng::Ref<Circle>>;
using CircleList = std::vector<CircleRing>;

// One board slot. Its orb is not a field: it is the first direct child tagged
// "CircleColor", so parenting an orb is what fills or empties the slot.
class Circle : public eng::Component {
  public:
    eng::ObjectRef bgSprite;  // the background whose tint the appear animation drives
    std::vector<eng::Ref<Circle>> neighbors;
    int32_t row = 0;
    int32_t idx = 0;

    bool hasChild() const { return GetChild() != nullptr; }
    CircleColor* GetChild() const;
    int GetChildNumber() const;  // -1 when empty
    // Keeps the orb's world position; the caller moves it into place.
    void AddChild(CircleColor* child);
    void DestroyChild();

    void AddNeighbor(Circle* neighbor);
    void RemoveNeighbor(Circle* neighbor);
    bool ContainsNeighbor(const Circle* neighbor) const;

    float CostTo(const eng::GameObject* t) const;
    float CostTo(eng::Vec3 world) const;
    bool HasEmptyNeighbor() const;

    void Appear(float delay);
    void Disappear(float delay);
};
