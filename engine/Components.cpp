/*
 * Runs the per-frame and on-demand work of several components. Play fills a particle system,
 * Update ages and moves its particles, and a finished effect can remove its whole object tree.
 * Animator and Toggle store their new state before they call out, while AudioSource passes its
 * calls to the current engine's audio device by source id.
 */
#include "engine/Components.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Random.h"

namespace eng {

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    played_ = true;
    if (rateOverTime > 0) emitting_ = true;
    const Vec3 origin = gameObject().position();
    for (int i = 0; i < burstCount; ++i) {
        // Evenly spread with a little jitter, so a burst reads as a ring.
        const float a = (i + 0.5f * Random::Range01()) / std::max(burstCount, 1) * 6.2831853f;
        const float s = speed * (0.6f + 0.4f * Random::Range01());
        particles_.push_back({origin, {std::cos(a) * s, std::sin(a) * s, 0}, 0});
    }
}

void ParticleSystem::Stop() {
    emitting_ = false;
    emitDebt_ = 0;
}

void ParticleSystem::Update() {
    const float dt = float(gameObject().engine().time.deltaTime);
    for (auto& p : particles_) {
        p.age += dt;
        p.pos = p.pos + p.vel * dt;
        // Clamped at zero so that a step longer than a third of a second stops a particle instead
        // of reversing it.
        p.vel = p.vel * std::max(0.f, 1 - 3 * dt);  // drag
    }
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= lifetime; });
    if (emitting_) {
        // Still and without a random draw, so a trail never shifts the game's own draws.
        emitDebt_ += rateOverTime * dt;
        const Vec3 at = gameObject().position();
        // Whole particles are paid out and the fraction carries over: at 20 per second and steps
        // of 0.016 the debt grows by 0.32, so the fourth step emits one and keeps 0.28.
        for (; emitDebt_ >= 1; emitDebt_ -= 1) particles_.push_back({at, {}, 0});
    }
    if (destroyWhenDone && played_ && !emitting_ && particles_.empty()) {
        // A copy with several systems goes when all of them are done.
        GameObject* top = &gameObject();
        while (top->parent() && top->parent()->GetComponent<ParticleSystem>()) top = top->parent();
        // The climb ends below the first parent without a particle system, so objects above that
        // point are not removed.
        bool allDone = true;
        std::vector<GameObject*> stack{top};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (auto* ps = o->GetComponent<ParticleSystem>())
                if (ps->IsAlive()) allDone = false;
            for (auto* c : o->children()) stack.push_back(c);
        }
        if (allDone) gameObject().engine().Destroy(top);
    }
}

void Animator::Play(const std::string& state) {
    current_ = state;
    stateTime = 0;
    // A name that matches no clip still becomes the current state, but no hook runs.
    for (auto& c : clips)
        if (c.name == state && c.onPlay) c.onPlay(gameObject());
}

void Animator::Update() {
    stateTime += float(gameObject().engine().time.deltaTime);
}

void Toggle::Set(bool on) {
    if (on == isOn) return;
    // Stored before the event, so a listener that sets the same value again returns at once
    // instead of looping.
    isOn = on;
    onValueChanged.Invoke(on);
}

// Throws std::logic_error when there is no current engine.
AudioSource::AudioSource() : id_(Engine::Current().audio()->CreateSource()) {}
void AudioSource::SetClip(const AudioClip* c) {
    clip_ = c;
    Engine::Current().audio()->SetClip(id_, c);
}
void AudioSource::SetVolume(float v) {
    Engine::Current().audio()->SetVolume(id_, v);
}
void AudioSource::SetLoop(bool l) {
    Engine::Current().audio()->SetLoop(id_, l);
}
void AudioSource::Play() {
    Engine::Current().audio()->Play(id_);
}
void AudioSource::Stop() {
    Engine::Current().audio()->Stop(id_);
}
void AudioSource::Pause() {
    Engine::Current().audio()->Pause(id_);
}
void AudioSource::OnDestroy() {
    Stop();
}
bool AudioSource::IsPlaying() const {
    return Engine::Current().audio()->IsPlaying(id_);
}

}  // namespace eng
