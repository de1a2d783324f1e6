#pragma once
#include <cstdint>
#include <deque>

#include "engine/Object.h"

class CircleColor;

// The preview holder: shows the orb after the launcher's one and makes every new launcher
// orb, so the player always sees the next number.
class NextObject : public eng::Component {
  public:
    eng::Template orbTemplate;      // a launcher orb
    eng::Template previewTemplate;  // a preview orb
    // Numbers the next new previews take instead of a draw, first in first; tools set them.
    std::deque<int32_t> plannedNumbers;

    void Start() override;

    // A new launcher orb with the preview's number; a new preview takes its place.
    CircleColor* Next();
    // A new launcher orb with the preview's number; the preview takes current's number.
    CircleColor* Swap(CircleColor* current);

    CircleColor* current() const { return _current.Get(); }

    void AddChild(eng::GameObject* object);
    CircleColor* Convert(const CircleColor* node, const eng::Template& t, bool prev);

  private:
    void MakePreview();

    eng::Ref<CircleColor> _current;  // the preview orb
};
