#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/Components.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "play/GamePlay.h"

class CircleColor;
class Line;
class NextObject;

// The launcher: it carries the orb that the next tap fires, and its laps are the round's
// clock. Every change of the laps goes through the laps setter.
class PivotRotation : public eng::Component {
  public:
    float speed = 3;                             // seconds per lap
    eng::Ref<eng::ParticleSystem> tailParticle;  // the trail behind the launcher orb
    eng::Ref<NextObject> nextObjectScript;       // the preview holder
    eng::Template lineTemplate;                  // holds a Line; copied for each lap-gain arc
    float rotationOffset = 45;                   // degrees turned back per merge step
    int32_t lapCount = 0;                        // laps the round starts with, set at creation

    eng::Event<bool> stateDidChanged;
    eng::Event<int32_t> lapsDidIncreased;  // by how much, just before lapsDidChanged
    eng::Event<int32_t> lapsDidChanged;
    eng::Event<GamePlay::GameOverType> gameOverEvent;
    eng::Event<> gameStartEvent;

    void Awake() override;

    bool play() const { return _play; }
    void play(bool p);
    float laps() const { return float(_laps); }
    // The clock's own value, which a kept round stores.
    double lapsExact() const { return _laps; }
    void laps(float v) { SetLaps(v); }
    int32_t lapsInt() const { return _lapsInt; }
    void lapsInt(int32_t n);
    bool enableTale() const { return _enableTail; }
    void enableTale(bool e);

    // The orb to fire: none unless the launcher turns; otherwise the launcher stops and
    // hands it over.
    CircleColor* CurrentCircle();
    // The orb on the launcher, without taking it (CurrentCircle takes it).
    CircleColor* currentOrb() const { return _currentCircle.Get(); }
    // The lap-gain arc while a cascade turns the launcher back, else none.
    Line* line() const { return _lineScript.Get(); }

    void Appear();
    void Disappear();
    void CreateCircleColor(bool withPlay = true);
    // The fired orb had no landing slot: it trades numbers with the preview.
    void Swap();
    // Turns back by rotationOffset at twice the normal speed; the cascade takes the tween
    // into its own sequence.
    eng::TweenHandle Offset();
    // Moves laps by as much as a linear value from f to t moves, so lap changes made in
    // between stay in effect.
    eng::TweenHandle Rotate(float f, float t, float duration, std::function<void(float)> callback);
    void CreateLine();
    void DeleteLine();
    void AddLap(float v);
    // A lost round goes on: six more laps, then the launcher turns again.
    void ContinuePlay();
    // A kept round comes back: its laps and shown laps, stored directly as at creation, and
    // the entrance's half turn ends on the angle the launcher was kept at.
    void Resume(double laps, int32_t shown);

  private:
    // The clock itself runs in double: a float's 99999 laps only move in steps of ~3 degrees.
    void SetLaps(double v);
    eng::TweenHandle StartRotation(double f, double t, double duration,
                                   std::function<void(double)> callback);
    void Play(bool p);
    void StopRotation();
    // Puts an orb on the carrier, upright and at its place.
    void PlaceOnCarrier(CircleColor* orb);
    void RefreshLine(double v);
    // Colour over lifetime of the trail: its start and end colours.
    std::pair<eng::Color, eng::Color> GetGradient() const;

    bool _play = false;
    double _laps = 0;
    eng::TweenHandle _id;  // the last rotation tween started
    int32_t _lapsInt = 0;
    bool _enableTail = false;
    eng::Ref<Line> _lineScript;
    eng::ObjectRef _circleRotate;  // the carrier
    eng::Ref<CircleColor> _currentCircle;
    eng::TweenHandle _appear;
    bool _left = false;     // the board has left: no turning until it comes in again
    float _appearAt = 360;  // where the entrance's half turn ends
};
