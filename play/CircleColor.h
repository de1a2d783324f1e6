#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "board/Circle.h"
#include "board/LineCast.h"
#include "board/PathFind.h"
#include "engine/Components.h"
#include "engine/Object.h"

class GamePlay;

// The game piece: a disc showing a power of two.
class CircleColor : public eng::Component {
  public:
    int32_t mask = 0;           // handed to the orb's own targeting
    float speed = 10;           // world units per second, for this orb and orbs flying into it
    eng::Ref<eng::Label> text;  // shows the number
    eng::ObjectRef tailGlow;    // may be none
    float textSize = 0.42f;     // label height for short numbers, world units
    float textWidth = 0.7f;     // longer numbers shrink to stay inside this width

    void Awake() override;

    int32_t number() const { return _number; }
    void number(int32_t v);
    eng::Color color() const { return _color; }
    const eng::Sprite& sprite() const { return _sprite; }
    void sprite(const eng::Sprite& s);
    bool showTailGlow() const { return _showTailGlow; }
    void showTailGlow(bool s);
    // Ring of the slot holding this orb, -1 anywhere else.
    int32_t Row() const;

    int32_t RandomSequencesNumber();
    static int32_t ReverseSequencesNumber(int32_t n);
    static void SetPreviousNumber(int32_t prev) { _previousNumber = prev; }
    static int32_t PreviousNumber() { return _previousNumber; }

    void Appear();
    void TextAppear();
    void Rotated(float angle);
    eng::Color GetColor() const;
    // Flies into parent (belonging to it from the start of the move), then looks for a
    // match; callback runs only when there was none.
    void MoveTo(Circle* parent, std::function<void()> callback);
    float PlayAnimationWithName(const std::string& name);
    void Delete();

    Circle* NearestCircle(const CircleList& list);
    bool TryMerge();
    void IncreaseNumber();

  private:
    void FitText();

    static int32_t _previousNumber;
    int32_t _number = 0;
    eng::Ref<GamePlay> _gamePlay;
    PathFind _pathFind;
    eng::Ref<eng::Animator> _animator;
    std::unique_ptr<LineCast> _lineCast;
    eng::ObjectRef _circleGlow;
    eng::Color _color;
    eng::Sprite _sprite;
    bool _showTailGlow = false;
};
