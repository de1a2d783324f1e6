/*
 * Builds the screen shown for a recorded clip, with two text helpers for its length and path. The
 * clip's saving flag and error decide what appears: picture or state text, the facts line, and
 * whether Play can be pressed. The buttons call the functions supplied in the view, while a
 * finished round's replay adds a link button and narrows the other two.
 */
#include "app/SharingScreen.h"

#include <algorithm>
#include <cmath>

#include "app/CopyLink.h"
#include "app/UiKit.h"
#include "engine/Components.h"

using namespace eng;

// Rounds before splitting into minutes, so 59.6 gives "1:00" and not "0:60". 65 gives "1:05", and
// negative lengths give "0:00".
std::string ClipLength(double seconds) {
    const long total = std::max(0L, std::lround(seconds));
    const long s = total % 60;
    return std::to_string(total / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

// Fills lines with whole path parts, each carrying its leading slash, so a new line starts with
// the slash. "/data/clips/a.mp4" at 11 gives "/data/clips" (5 + 6 fits exactly), then "/a.mp4".
std::string WrapPath(const std::string& path, size_t maxChars) {
    // With 0 the cutting loop below would remove nothing from part and never end.
    maxChars = std::max<size_t>(maxChars, 1);
    std::string out, line;
    auto flush = [&] {
        if (!out.empty()) out += '\n';
        out += line;
        line.clear();
    };
    for (size_t i = 0; i < path.size();) {
        // The search starts past i because i stands on a slash after the first part; searching
        // from i would find that slash again and make no progress.
        const size_t slash = path.find('/', i + 1);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(i, end - i);  // with its leading slash
        i = end;
        if (!line.empty() && line.size() + part.size() > maxChars) flush();
        // A name longer than a line on its own is cut where it must be.
        while (part.size() > maxChars) {
            // line is empty here: a part this long has already made the check above flush it, so
            // nothing is overwritten.
            line = part.substr(0, maxChars);
            part.erase(0, maxChars);
            flush();
        }
        line += part;
    }
    if (!line.empty()) flush();
    return out;
}

GameObject* BuildSharingScreen(Engine& e, const sdk::SharingView& view) {
    namespace colour = ui::colour;
    const sdk::Clip& clip = view.clip;
    Engine::BuildScope scope(e);
    WidgetGroup* layer = ui::Layer(e, nullptr, "SharingScreen", 1, true);
    GameObject* lo = &layer->gameObject();
    Image* dim = ui::Panel(e, lo, "Dim", {}, e.ScreenSize(), colour::kDim);
    dim->sprite = {"plain", -1, Color::White()};
    dim->gameObject().GetComponent<Widget>()->raycastTarget = true;  // the game behind rests

    ui::Panel(e, lo, "Box", {0, 0}, {920, 1560}, colour::kPanel);
    ui::Text(e, lo, "Title", {0, 660}, {700, 110}, ui::type::kHeading, "YOUR CLIP");
    Button* close =
        ui::IconButton(e, lo, "Close", {370, 660}, 130, IconShape::Close, colour::kNeutral);
    close->focus.isCancel = true;
    close->onClick.Subscribe(view.close);

    // The picture keeps the clip's shape inside its frame.
    const Vec2 frame{480, 853};
    const Vec2 at{0, 130};
    ui::Panel(e, lo, "Frame", at, frame + Vec2{24, 24}, colour::kTrack);
    // A clip can be ready without a usable first picture; then the frame says "No clip" but Play
    // still works.
    const bool ready = !clip.saving && clip.error.empty();
    if (ready && clip.firstFrame.width > 0 && clip.firstFrame.height > 0) {
        // The smaller ratio makes both sides fit. A 1920x1080 picture gets min(0.25, 0.79) = 0.25
        // and is drawn at 480x270.
        const float k = std::min(frame.x / clip.firstFrame.width, frame.y / clip.firstFrame.height);
        GameObject* pic = ui::Node(e, lo, "FirstFrame", at,
                                   {clip.firstFrame.width * k, clip.firstFrame.height * k});
        const PictureId id = Pictures::RegisterBitmap("recording_first_frame", clip.firstFrame);
        pic->AddComponent<Image>()->sprite = {"recording_first_frame", id, Color::White()};
    } else {
        ui::Text(e, lo, "State", at, frame, ui::type::kBody,
                 clip.saving ? "Saving the clip..." : "No clip", colour::kMuted);
    }

    // An error wins over saving; "Saving to" stays only while saving without an error, and reads
    // on into the path below.
    std::string facts = "Saving to";
    if (!clip.error.empty())
        facts = "Not saved: " + clip.error;
    else if (ready)
        facts = ClipLength(clip.seconds) + "  ·  " + std::to_string(clip.width) + "×" +
                std::to_string(clip.height);
    ui::Text(e, lo, "Length", {0, -360}, {840, 70}, ui::type::kBody, facts);
    Label* path = ui::Text(e, lo, "Path", {0, -470}, {840, 140}, ui::type::kSmall * 0.8f,
                           WrapPath(clip.path, 44), colour::kMuted, false);
    path->align = TextAlign::Center;

    // With the round's replay, a third button shares it as a link.
    const auto replay = FinishedRoundReplay();
    // Three buttons of 270 stand at -300, 0 and 300, leaving gaps of 30; two of 390 stand at -215
    // and 215, leaving 40. Both rows fit the 920 box.
    const float x = replay ? 300 : 215, w = replay ? 270 : 390;
    Button* folder = ui::TextButton(e, lo, "OpenFolder", {-x, -650}, {w, 130}, "OPEN FOLDER",
                                    colour::kSecondary, ui::type::kSmall);
    folder->onClick.Subscribe(view.openFolder);
    if (replay) CopyLinkButton(e, lo, {x, -650}, {w, 130}, *replay);
    Button* play = ui::TextButton(e, lo, "Play", {replay ? 0.f : 215.f, -650}, {w, 130}, "PLAY",
                                  colour::kGood);
    play->onClick.Subscribe(view.play);
    play->interactable = ready;
    if (!ready) play->gameObject().GetComponent<Image>()->tint = colour::kNeutral;
    return lo;
}
