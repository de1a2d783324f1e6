/*
 * Draws the leaderboards as an overlay in the engine's current scene, either one board's ranked
 * rows or a list of boards to choose from. The presenter installed at the end is the way in: the
 * game services hand it the data, and it opens the screen, which picks the page. LeaderboardRows
 * ranks the entries without touching the engine, and the page code lays out what it returns. The
 * overlay's root is found again by its name, both to replace an open screen and to close it before
 * a replay.
 */
#include "app/LeaderboardScreen.h"

#include <set>
#include <utility>

#include "app/ReplayWatch.h"
#include "app/UiKit.h"
#include "engine/Components.h"
#include "replay/ReplayStore.h"

using namespace eng;

namespace {

constexpr const char* kRootName = "LeaderboardScreen";
constexpr float kRowHeight = 104;

Label* Cell(Engine& e, GameObject* row, const std::string& name, Vec2 at, float w,
            const std::string& text, Color c, TextAlign align, float px, bool bold = true) {
    Label* l = ui::Text(e, row, name, at, {w, px * 1.3f}, px, text, c, bold);
    l->align = align;
    return l;
}

// Labels do not clip, so a long name is cut to what its column holds.
std::string Fit(const std::string& name, size_t maxChars = 13) {
    // Counts UTF-8 characters, not bytes: a byte of the form 10xxxxxx continues a character and is
    // not counted. The cut falls on the first byte of character 14, so no character is split: 14
    // letters become 13 and an ellipsis, while 13 pass unchanged.
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++chars > maxChars)
            return name.substr(0, i) + "\xE2\x80\xA6";
    return name;
}

// The player's kept replays (the best, and the best of each mode), to play from their rows.
std::vector<Replay> KeptReplays() {
    // A file that gives no replay is skipped, so the list may be empty. One round can be in it
    // twice, as the overall best and as the best of its mode.
    std::vector<Replay> out;
    for (const std::string& path : {ReplayStore::BestPath(), ReplayStore::BestOfModePath("Classic"),
                                    ReplayStore::BestOfModePath("Infinity")})
        if (auto r = ReplayStore::ReadFile(path, nullptr)) out.push_back(std::move(*r));
    return out;
}

void AddRow(Engine& e, GameObject* list, const std::string& name, float y, const LeaderboardRow& r,
            const std::vector<Replay>& replays) {
    GameObject* row = ui::Node(e, list, name, {0, y}, {860, kRowHeight - 8});
    if (r.player) {
        Image* mark =
            ui::Panel(e, row, "Highlight", {}, {880, kRowHeight - 8}, ui::colour::kAccent);
        mark->sprite = {"ui_rounded", ui::RoundedPicture(), Color::White()};
    }
    const Color text = r.player ? ui::colour::kBackground : ui::colour::kText;
    const Color muted = r.player ? ui::colour::kBackground : ui::colour::kMuted;
    Cell(e, row, "Rank", {-375, 0}, 90, std::to_string(r.rank), muted, TextAlign::Right,
         ui::type::kBody);
    Cell(e, row, "Name", {-85, 14}, 450, Fit(r.entry.name), text, TextAlign::Left, ui::type::kBody);
    Cell(e, row, "Date", {-85, -30}, 450, r.entry.date.substr(0, 10), muted, TextAlign::Left, 26,
         false);
    // The match is by score alone. With equal scores the last one in the list wins, so a mode's
    // best goes before the overall best.
    const Replay* replay = nullptr;
    if (r.player)
        for (const Replay& k : replays)
            if (k.result.score == int64_t(r.entry.score)) replay = &k;
    Cell(e, row, "Score", {replay ? 215.f : 265.f, 0}, 310, std::to_string(r.entry.score), text,
         TextAlign::Right, ui::type::kBody);
    if (!replay) return;
    // The round behind the score, to watch again.
    Button* play =
        ui::IconButton(e, row, "PlayReplay", {395, 0}, 80, IconShape::Play, ui::colour::kGood);
    // The replay is copied into the handler, because the vector it points into is gone once
    // BoardPage returns.
    play->onClick.Subscribe([replay = *replay, &e] {
        if (GameObject* screen = e.Find(kRootName)) e.Destroy(screen);
        ReplayWatch::WatchNow(replay);
    });
}

void BoardPage(Engine& e, GameObject* box, const sdk::Leaderboard& board,
               const std::string& player) {
    ui::Text(e, box, "Title", {0, 640}, {860, 110}, ui::type::kHeading,
             board.title.empty() ? board.id : board.title);
    GameObject* list = ui::Node(e, box, "Rows", {0, 0}, {880, 1100});
    const std::vector<LeaderboardRow> rows = LeaderboardRows(board, player);
    const std::vector<Replay> replays = KeptReplays();
    if (rows.empty()) {
        ui::Text(e, list, "Empty", {0, 200}, {860, 100}, ui::type::kBody, "No scores yet",
                 ui::colour::kMuted, false);
        return;
    }
    float y = 500;
    // Rows are 104 apart, and a jump in rank adds 52: rank 14 after rank 10 sits 156 lower, but
    // rank 11 after rank 10 only 104.
    for (size_t i = 0; i < rows.size(); ++i) {
        // The player's best from further down stands apart from the top ones.
        if (i > 0 && rows[i].rank != rows[i - 1].rank + 1) y -= kRowHeight / 2;
        AddRow(e, list, "Row" + std::to_string(i), y, rows[i], replays);
        y -= kRowHeight;
    }
}

void AllBoardsPage(Engine& e, GameObject* box, const sdk::LeaderboardScreen& s) {
    ui::Text(e, box, "Title", {0, 640}, {860, 110}, ui::type::kHeading, "LEADERBOARDS");
    GameObject* list = ui::Node(e, box, "Boards", {0, 0}, {880, 1100});
    float y = 460;
    for (const sdk::Leaderboard& b : s.boards) {
        const std::string caption = b.title.empty() ? b.id : b.title;
        Button* open =
            ui::TextButton(e, list, b.id, {0, y}, {760, 140}, caption, ui::colour::kSecondary);
        // The SDK's own list opens a board in place; no game sound, as for the
        // leaderboard buttons.
        open->onClick.Subscribe([id = b.id] { sdk::GameServices::Instance().ShowLeaderboard(id); });
        y -= 180;
    }
}

}  // namespace

// The rank is the place after repeats are dropped, so scores 90, 90 and 80 under one name give
// ranks 1 and 2. Equal scores under different names keep separate ranks.
std::vector<LeaderboardRow> LeaderboardRows(const sdk::Leaderboard& board,
                                            const std::string& player, size_t top) {
    std::vector<LeaderboardRow> all;
    std::set<std::pair<std::string, int64_t>> seen;
    for (const sdk::LeaderboardEntry& en : board.entries)  // best first, earliest first
        if (seen.insert({en.name, en.score}).second)
            all.push_back({int(all.size()) + 1, en, false});
    // The entries come best first, so the first row with the player's name is the best one. An
    // empty player name marks no row.
    for (LeaderboardRow& r : all)
        if (!player.empty() && r.entry.name == player) {
            r.player = true;
            break;
        }
    std::vector<LeaderboardRow> shown;
    for (const LeaderboardRow& r : all)
        if (shown.size() < top || r.player) {
            shown.push_back(r);
            // Only the player's row can be added past the top, so nothing is left to look for:
            // with top 10 and the player at rank 14, 11 rows are returned.
            if (shown.size() > top) break;  // the player's best past the top
        }
    return shown;
}

GameObject* OpenLeaderboardScreen(Engine& e, const sdk::LeaderboardScreen& s) {
    if (GameObject* old = e.Find(kRootName)) e.Destroy(old);
    Engine::BuildScope scope(e);
    WidgetGroup* layer = ui::Layer(e, nullptr, kRootName, 1, true);
    GameObject* root = &layer->gameObject();
    Image* dim = ui::Panel(e, root, "Dim", {}, e.ScreenSize(), ui::colour::kDim);
    dim->sprite = {"plain", -1, Color::White()};
    dim->gameObject().GetComponent<Widget>()->raycastTarget = true;  // the screen behind rests
    Image* box = ui::Panel(e, root, "Box", {0, 40}, {960, 1520}, ui::colour::kPanel);
    GameObject* b = &box->gameObject();
    // Without the list flag only the first board is shown. With no boards either, the box holds
    // just its close button.
    if (s.all)
        AllBoardsPage(e, b, s);
    else if (!s.boards.empty())
        BoardPage(e, b, s.boards.front(), s.player);

    Button* close =
        ui::TextButton(e, b, "Close", {0, -640}, {420, 130}, "CLOSE", ui::colour::kPrimary);
    close->focus.isCancel = true;
    close->onClick.Subscribe(
        [ref = root->ref()] {
            if (GameObject* o = ref.Get()) o->engine().Destroy(o);
        },
        root->ref());
    return root;
}

void InstallLeaderboardScreen() {
    // With no current engine there is no scene to draw in, and the request is dropped.
    sdk::LocalGameServices::SetDefaultPresenter([](const sdk::LeaderboardScreen& s) {
        if (Engine::HasCurrent()) OpenLeaderboardScreen(Engine::Current(), s);
    });
}
