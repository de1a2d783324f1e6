/*
 * Looks up a live child by tag or a clip length by name with a plain scan, giving null or 0 for
 * null input or no match.
 */
#include "board/Extentions.h"

#include "engine/Components.h"
#include "engine/Object.h"

eng::GameObject* Extentions::FindByTag(const eng::GameObject* t, const std::string& tag) {
    if (!t) return nullptr;
    for (eng::GameObject* c : t->children())
        if (c->alive() && c->tag == tag) return c;
    return nullptr;
}

float Extentions::GetAnimationLength(const eng::Animator* animator, const std::string& name) {
    if (!animator) return 0;
    float length = 0;
    for (const auto& clip : animator->clips)
        if (clip.name == name) length = clip.length;
    return length;
}
