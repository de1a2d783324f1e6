#pragma once
#include <cstdint>
#include <functional>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "play/GamePlay.h"

// The launcher: its laps are the round's clock. Here its lap clock, the turn-back
// of a merge step and the lap reward at the end of a cascade.
class PivotRotation : public eng::Component {
  public:
    float speed = 3;             // seconds per lap
    eng::Template lineTemplate;  // copied for each lap-gain arc
    float rotationOffset = 45;   // degrees turned back per merge step
    int32_t lapCount = 0;        // laps the round starts with, set at creation

    eng::Event<bool> stateDidChanged;
    eng::Event<int32_t> lapsDidIncreased;  // by how much, just before lapsDidChanged
    eng::Event<int32_t> lapsDidChanged;
    eng::Event<GamePlay::GameOverType> gameOverEvent;
    eng::Event<> gameStartEvent;

    void Awake() override;

    bool play() const { return _play; }
    void play(bool p);
    float laps() const { return _laps; }
    void laps(float v);
    int32_t lapsInt() const { return _lapsInt; }
    void lapsInt(int32_t n);

    // Moves laps by as much as a linear value from f to t moves, so lap changes made in
    // between stay in effect.
    eng::TweenHandle Rotate(float f, float t, float duration, std::function<void(float)> callback);
    // Turns back by rotationOffset at twice the normal speed; the cascade takes the tween
    // into its own sequence.
    eng::TweenHandle Offset();
    void CreateLine();
    void DeleteLine();
    void AddLap(float v);
    // A lost round goes on: six more laps, then the launcher turns again.
    void ContinuePlay();
    void Appear();
    void Disappear();

  private:
    eng::TweenHandle StartRotation(float f, float t, float duration,
                                   std::function<void(float)> callback, double delay);
    void Play(bool p);
    void StopRotation();

    bool _play = false;
    float _laps = 0;
    eng::TweenHandle _id;
    int32_t _lapsInt = 0;
    eng::ObjectRef _line;  // the lap-gain arc while it exists
};
