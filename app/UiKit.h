#pragma once
#include <string>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/render/Picture.h"

class ButtonToggle;

// The look shared by every screen: one palette, one type scale, one button and panel style.
// Sizes are canvas pixels on the 1080x1920 portrait canvas.
namespace ui {

namespace colour {
inline const eng::Color kBackground = eng::Color::Rgb255(17, 20, 33);
inline const eng::Color kPanel = eng::Color::Rgb255(31, 37, 62);
inline const eng::Color kPanelEdge = eng::Color::Rgb255(52, 61, 98);
inline const eng::Color kTrack = eng::Color::Rgb255(22, 26, 44);
inline const eng::Color kPrimary = eng::Color::Rgb255(235, 78, 106);
inline const eng::Color kSecondary = eng::Color::Rgb255(58, 108, 176);
inline const eng::Color kNeutral = eng::Color::Rgb255(52, 61, 98);
inline const eng::Color kAccent = eng::Color::Rgb255(252, 166, 69);
inline const eng::Color kGood = eng::Color::Rgb255(125, 191, 83);
inline const eng::Color kText = eng::Color::White();
inline const eng::Color kMuted = eng::Color::Rgb255(160, 170, 205);
inline const eng::Color kDim = eng::Color::Rgb255(8, 10, 18, 225);
}  // namespace colour

namespace type {
constexpr float kHuge = 150;
constexpr float kTitle = 96;
constexpr float kHeading = 64;
constexpr float kBody = 44;
constexpr float kSmall = 34;
}  // namespace type

// Eases a held button down a little and back up, and a hovered one up a little, on
// unscaled time so it also answers while the game is paused.
class PressFeedback : public eng::Component {
  public:
    float pressedScale = 0.92f;
    float hoverScale = 1.04f;  // the pointer rests on it
    void Start() override;
    void Update() override;

  private:
    eng::Vec3 rest_{1, 1, 1};
    float k_ = 1;
};

eng::PictureId RoundedPicture();  // pill ends
eng::PictureId PanelPicture();    // softly rounded corners
eng::PictureId DiscPicture();
eng::PictureId IconPicture(eng::IconShape s);

// A plain widget object (no picture) at a position relative to its parent.
eng::GameObject* Node(eng::Engine& e, eng::GameObject* parent, const std::string& name,
                      eng::Vec2 at, eng::Vec2 size);
// A rounded panel or bar.
eng::Image* Panel(eng::Engine& e, eng::GameObject* parent, const std::string& name, eng::Vec2 at,
                  eng::Vec2 size, eng::Color c);
eng::Label* Text(eng::Engine& e, eng::GameObject* parent, const std::string& name, eng::Vec2 at,
                 eng::Vec2 box, float px, const std::string& text, eng::Color c = colour::kText,
                 bool bold = true);
// A round button with an icon.
eng::Button* IconButton(eng::Engine& e, eng::GameObject* parent, const std::string& name,
                        eng::Vec2 at, float diameter, eng::IconShape icon, eng::Color bg);
// A pill-shaped button with a caption.
eng::Button* TextButton(eng::Engine& e, eng::GameObject* parent, const std::string& name,
                        eng::Vec2 at, eng::Vec2 size, const std::string& caption, eng::Color bg,
                        float px = type::kBody);
// An on/off switch: a round button whose toggle draws its own 200 px icon, the button drawn
// at half size around it, so `diameter` is its size on the canvas.
ButtonToggle* Switch(eng::Engine& e, eng::GameObject* parent, const std::string& name, eng::Vec2 at,
                     float diameter, eng::IconShape on, eng::IconShape off, eng::Button** button);
// A full-screen layer of its own: alpha, input and interactable switches.
eng::WidgetGroup* Layer(eng::Engine& e, eng::GameObject* parent, const std::string& name,
                        float alpha, bool interactive);

}  // namespace ui
