#pragma once
#include <string>

namespace eng {
class GameObject;
class Animator;
}  // namespace eng

// Small look-ups shared by the board and the orbs.
class Extentions {
  public:
    // First direct child of t (in child order) tagged `tag`; grandchildren are not searched.
    static eng::GameObject* FindByTag(const eng::GameObject* t, const std::string& tag);
    // Length of the last clip named `name`, 0 when there is none.
    static float GetAnimationLength(const eng::Animator* animator, const std::string& name);
};
