/*
 * Turns the replay of the round just finished into a link on the clipboard. FinishedRoundReplay
 * hands out the session's last replay only when its score equals the current score in the
 * settings. CopyLinkButton keeps its own copy of that replay, builds the link at each press and
 * shows the outcome in its caption.
 */
#include "app/CopyLink.h"

#include "app/UiKit.h"
#include "engine/Clipboard.h"
#include "engine/Components.h"
#include "engine/Log.h"
#include "progress/GameSettings.h"
#include "replay/ReplayRecorder.h"
#include "screens/SoundManager.h"
#include "services/Constants.h"
#include "services/GameManager.h"

std::optional<Replay> FinishedRoundReplay() {
    const auto& last = ReplaySession::LastFinished();
    // A round continued without its replay leaves an older one here: not this round's.
    if (!last || !GameSettings::settings ||
        last->result.score != int64_t(GameSettings::settings->currscore))
        return std::nullopt;
    return last;
}

eng::Button* CopyLinkButton(eng::Engine& e, eng::GameObject* parent, eng::Vec2 at, eng::Vec2 size,
                            const Replay& replay) {
    eng::Button* b = ui::TextButton(e, parent, "CopyLink", at, size, "COPY LINK",
                                    ui::colour::kSecondary, ui::type::kSmall);
    eng::Label* caption = nullptr;
    for (eng::GameObject* c : b->gameObject().children())
        if (auto* l = c->GetComponent<eng::Label>()) caption = l;
    // The click handler runs long after this function has returned, so it holds the caption
    // through a Ref and tests it before writing. Without a Label child the Ref is empty and only
    // the text change is skipped.
    const eng::Ref<eng::Label> label(caption);
    b->onClick.Subscribe(
        [replay, label] {
            if (GameManager::instance && GameManager::instance->soundManager)
                GameManager::instance->soundManager->Tap();
            const std::string link = ReplayLink(Constants::WEB_URL(), replay);
            const bool copied = eng::Clipboard::SetText(link);
            eng::Log::Line(copied ? "The replay's link is on the clipboard"
                                  : "No clipboard to put the replay's link on");
            if (eng::Label* l = label.Get()) l->text = copied ? "COPIED" : "NO CLIPBOARD";
        },
        b->gameObject().ref());
    return b;
}
