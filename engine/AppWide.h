#pragma once
#include "engine/Engine.h"
#include "engine/Object.h"

namespace eng {

// An app-wide component keeps its first instance for the whole run, across scene loads;
// a later copy (its scene loaded again) removes its own object at creation. True when
// self is the one kept.
template <class T>
bool KeepFirstInstance(T*& instance, T* self) {
    Engine& e = self->gameObject().engine();
    if (instance && instance != self) {
        e.Destroy(&self->gameObject());
        return false;
    }
    instance = self;
    e.DontDestroyOnLoad(&self->gameObject());
    return true;
}

}  // namespace eng
