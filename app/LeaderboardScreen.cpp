#include "app/LeaderboardScreen.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "app/ReplayWatch.h"
#include "app/UiKit.h"
#include "engine/Components.h"
#include "replay/ReplayStore.h"
#include "sdk/ServerGameServices.h"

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
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++chars > maxChars)
            return name.substr(0, i) + "\xE2\x80\xA6";
    return name;
}

// The player's kept replays (the best, and the best of each mode), to play from their rows.
std::vector<Replay> KeptReplays() {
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
    play->onClick.Subscribe([replay = *replay, &e] {
        if (GameObject* screen = e.Find(kRootName)) e.Destroy(screen);
        ReplayWatch::WatchNow(replay);
    });
}

void BoardPage(Engine& e, GameObject* box, const sdk::Leaderboard& board, const std::string& player,
               bool title = true) {
    if (title)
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

std::function<void(const std::string&)> gWatch;

constexpr float kOnlineRowHeight = 84;
constexpr const char* kDeviceNote = "Rounds played on this device";
constexpr const char* kOfflineNote =
    "The leaderboard server cannot be reached: these are this "
    "device's rounds";

const char* const kTabNames[] = {"TabAll", "TabWeek", "TabDay", "TabDevice"};
const char* const kTabCaptions[] = {"ALL TIME", "WEEK", "TODAY", "THIS DEVICE"};
constexpr int kDeviceTab = 3;

sdk::OnlineBoards* Online() {
    return sdk::GameServices::Instance().online();
}

// The board of every player beside this device's, one tab each; what the server sends
// arrives on later frames, and only the tab still open takes it.
class LeaderboardTabs : public Component {
  public:
    sdk::LeaderboardScreen local;
    Ref<Label> status;
    std::vector<Ref<Image>> tabs;
    int tab = -1;
    unsigned generation = 0;  // of the page on show; an answer for an older one is dropped

    GameObject* Box() const { return gameObject().FindChild("Box"); }

    void Show(int t) {
        tab = t;
        ++generation;
        for (size_t i = 0; i < tabs.size(); ++i)
            if (Image* img = tabs[i].Get())
                img->tint = int(i) == t ? ui::colour::kAccent : ui::colour::kNeutral;
        Engine& e = gameObject().engine();
        GameObject* box = Box();
        if (!box) return;
        if (GameObject* old = box->FindChild("Page")) e.Destroy(old);
        Engine::BuildScope scope(e);
        sdk::OnlineBoards* online = Online();
        // The name is the one the server's boards show.
        const bool device = t == kDeviceTab || !online;
        GameObject* page = ui::Node(e, box, "Page", {0, 30}, {960, 1200});
        if (GameObject* n = box->FindChild("YourName")) n->SetActive(!device);
        if (GameObject* n = box->FindChild("EditName")) n->SetActive(!device);
        if (device) {
            SetStatus(online && !online->reachable() ? kOfflineNote : kDeviceNote);
            if (!local.boards.empty())
                BoardPage(e, page, local.boards.front(), local.player, false);
            return;
        }
        SetStatus("Loading\xE2\x80\xA6");
        const Ref<LeaderboardTabs> self(this);
        const unsigned asked = generation;
        online->FetchBoard(
            sdk::Period(t), 10,
            [self, asked](bool ok, const sdk::OnlineBoard& b, const std::string& error) {
                LeaderboardTabs* me = self.Get();
                if (!me || me->generation != asked) return;
                me->Fill(ok, b, error);
            });
    }

    void SetStatus(const std::string& text, Color c = ui::colour::kMuted) {
        if (Label* l = status.Get()) {
            l->text = text;
            l->color = c;
        }
    }

  private:
    void Fill(bool ok, const sdk::OnlineBoard& b, const std::string& error) {
        Engine& e = gameObject().engine();
        GameObject* box = Box();
        GameObject* page = box ? box->FindChild("Page") : nullptr;
        if (!page) return;
        sdk::OnlineBoards* online = Online();
        if (!ok) {
            const bool offline = online && !online->reachable();
            SetStatus(offline ? "Offline: the leaderboard server cannot be reached. THIS DEVICE "
                                "shows the rounds played here."
                              : "The leaderboard cannot be shown (" + error + ")",
                      ui::colour::kPrimary);
            return;
        }
        SetStatus(b.top.empty() ? "No scores yet" : "Every player's best");
        // Until the player picks a name, the board's own for them.
        if (online && online->name().empty())
            for (const sdk::OnlineRow& r : b.around)
                if (r.player)
                    if (GameObject* n = box->FindChild("YourName"))
                        n->GetComponent<Label>()->text = "Your name: " + r.name;
        Engine::BuildScope scope(e);
        GameObject* list = ui::Node(e, page, "Rows", {0, 0}, {880, 1100});
        float y = 500;  // 530 on the box
        int n = 0;
        bool playerShown = false;
        for (const sdk::OnlineRow& r : b.top) {
            playerShown = playerShown || r.player;
            AddOnlineRow(e, list, "Row" + std::to_string(n++), y, r);
            y -= kOnlineRowHeight;
        }
        // The player's place further down, with the rows next to it.
        if (!playerShown) {
            const auto me = std::find_if(b.around.begin(), b.around.end(),
                                         [](const sdk::OnlineRow& r) { return r.player; });
            if (me != b.around.end()) {
                y -= kOnlineRowHeight / 2;
                const auto from = me == b.around.begin() ? me : me - 1;
                const auto to = me + 1 == b.around.end() ? me + 1 : me + 2;
                const int64_t last = b.top.empty() ? 0 : b.top.back().rank;
                for (auto it = from; it != to; ++it) {
                    if (it->rank <= last) continue;
                    AddOnlineRow(e, list, "Row" + std::to_string(n++), y, *it);
                    y -= kOnlineRowHeight;
                }
            }
        }
    }

    void AddOnlineRow(Engine& e, GameObject* list, const std::string& name, float y,
                      const sdk::OnlineRow& r) {
        GameObject* row = ui::Node(e, list, name, {0, y}, {860, kOnlineRowHeight - 8});
        if (r.player) {
            Image* mark = ui::Panel(e, row, "Highlight", {}, {880, kOnlineRowHeight - 8},
                                    ui::colour::kAccent);
            mark->sprite = {"ui_rounded", ui::RoundedPicture(), Color::White()};
        }
        const Color text = r.player ? ui::colour::kBackground : ui::colour::kText;
        const Color muted = r.player ? ui::colour::kBackground : ui::colour::kMuted;
        Cell(e, row, "Rank", {-375, 0}, 90, std::to_string(r.rank), muted, TextAlign::Right,
             ui::type::kBody);
        // Names are the server's and already made safe; Fit keeps them in their column.
        Cell(e, row, "Name", {-85, 14}, 450, Fit(r.name), text, TextAlign::Left, ui::type::kBody);
        Cell(e, row, "Date", {-85, -24}, 450, r.date.substr(0, 10), muted, TextAlign::Left, 26,
             false);
        Cell(e, row, "Score", {215, 0}, 260, std::to_string(r.score), text, TextAlign::Right,
             ui::type::kBody);
        if (r.replay.empty()) return;
        Button* play =
            ui::IconButton(e, row, "Play", {385, 0}, 70, IconShape::Play, ui::colour::kSecondary);
        const Ref<LeaderboardTabs> self(this);
        play->onClick.Subscribe([self, id = r.replay] {
            sdk::OnlineBoards* online = Online();
            LeaderboardTabs* me = self.Get();
            if (!online || !me) return;
            me->SetStatus("Loading the round\xE2\x80\xA6");
            online->FetchReplay(
                id, [self](bool ok, const std::string& text, const std::string& error) {
                    LeaderboardTabs* again = self.Get();
                    if (!ok) {
                        if (again)
                            again->SetStatus("The round cannot be watched (" + error + ")",
                                             ui::colour::kPrimary);
                        return;
                    }
                    if (gWatch) return gWatch(text);
                    Replay replay;
                    std::string why;
                    if (!DecodeReplayText(text, replay, why)) {
                        if (again)
                            again->SetStatus("The round cannot be watched (" + why + ")",
                                             ui::colour::kPrimary);
                        return;
                    }
                    if (again) again->gameObject().engine().Destroy(&again->gameObject());
                    ReplayWatch::WatchNow(replay);
                });
        });
    }
};

// Letters, digits and a few marks on buttons, so that a pad or the arrow keys can type too.
const char* const kKeyRows[] = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ-_.!", "0123456789"};
constexpr size_t kMaxNameChars = 16;

size_t Chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

class NamePanel : public Component {
  public:
    std::string text;
    bool lower = false;
    bool saving = false;
    Ref<Label> shown, message;
    ObjectRef tabsRoot;
    std::function<void()> saved;

    void Refresh() {
        if (Label* l = shown.Get()) l->text = text.empty() ? std::string(" ") : text;
    }
    void Type(char c) {
        if (saving || Chars(text) >= kMaxNameChars) return;
        text += lower && std::isalpha(static_cast<unsigned char>(c))
                    ? char(std::tolower(static_cast<unsigned char>(c)))
                    : c;
        Refresh();
    }
    void Erase() {
        if (saving || text.empty()) return;
        do text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
        Refresh();
    }
    void Say(const std::string& m, Color c) {
        if (Label* l = message.Get()) {
            l->text = m;
            l->color = c;
        }
    }
    void Save() {
        sdk::OnlineBoards* online = Online();
        if (saving || !online) return;
        if (const std::string problem = sdk::NameProblem(text); !problem.empty()) {
            Say(problem, ui::colour::kPrimary);
            return;
        }
        saving = true;
        Say("Saving\xE2\x80\xA6", ui::colour::kMuted);
        const Ref<NamePanel> self(this);
        online->SetName(text, [self](bool ok, const std::string& error) {
            NamePanel* me = self.Get();
            if (!me) return;
            me->saving = false;
            if (!ok) {
                me->Say(error, ui::colour::kPrimary);
                return;
            }
            auto done = me->saved;
            me->gameObject().engine().Destroy(&me->gameObject());
            if (done) done();
        });
    }
};

std::string ShownName() {
    sdk::OnlineBoards* online = Online();
    const std::string n = online ? online->name() : std::string();
    return n.empty() ? "not set yet" : n;
}

void OpenNamePanel(Engine& e, GameObject* root, const std::function<void()>& saved) {
    if (GameObject* old = root->FindChild("NamePanel")) e.Destroy(old);
    Engine::BuildScope scope(e);
    Image* dim = ui::Panel(e, root, "NamePanel", {}, e.ScreenSize(), ui::colour::kDim);
    dim->sprite = {"plain", -1, Color::White()};
    GameObject* o = &dim->gameObject();
    o->GetComponent<Widget>()->raycastTarget = true;
    auto* panel = o->AddComponent<NamePanel>();
    panel->saved = saved;
    if (sdk::OnlineBoards* online = Online()) panel->text = online->name();
    Image* box = ui::Panel(e, o, "Box", {0, 0}, {1000, 1300}, ui::colour::kPanel);
    GameObject* b = &box->gameObject();
    ui::Text(e, b, "Title", {0, 560}, {900, 100}, ui::type::kHeading, "YOUR NAME");
    ui::Text(e, b, "Hint", {0, 480}, {900, 60}, ui::type::kSmall, "as every player sees it",
             ui::colour::kMuted, false);
    Image* field = ui::Panel(e, b, "Field", {0, 370}, {820, 110}, ui::colour::kTrack);
    panel->shown = ui::Text(e, &field->gameObject(), "Text", {}, {780, 100}, ui::type::kBody, " ");
    panel->message = ui::Text(e, b, "Message", {0, 280}, {900, 60}, ui::type::kSmall, "",
                              ui::colour::kMuted, false);
    panel->Refresh();
    const Ref<NamePanel> ref(panel);
    float y = 180;
    for (const char* row : kKeyRows) {
        const size_t n = std::strlen(row);
        for (size_t i = 0; i < n; ++i) {
            const char c = row[i];
            Button* k =
                ui::TextButton(e, b, std::string("Key") + c, {(float(i) - (n - 1) / 2.0f) * 92, y},
                               {84, 84}, std::string(1, c), ui::colour::kNeutral);
            k->onClick.Subscribe([ref, c] {
                if (NamePanel* p = ref.Get()) p->Type(c);
            });
        }
        y -= 96;
    }
    auto key = [&](const char* name, float x, float w, const char* caption, Color bg) {
        return ui::TextButton(e, b, name, {x, y}, {w, 84}, caption, bg, ui::type::kSmall);
    };
    Button* caps = key("KeyCase", -350, 200, "abc", ui::colour::kNeutral);
    caps->onClick.Subscribe([ref, caps = Ref<Button>(caps)] {
        NamePanel* p = ref.Get();
        if (!p) return;
        p->lower = !p->lower;
        if (Button* c = caps.Get())
            if (GameObject* t = c->gameObject().FindChild("Text"))
                t->GetComponent<Label>()->text = p->lower ? "ABC" : "abc";
    });
    key("KeySpace", -30, 400, "SPACE", ui::colour::kNeutral)->onClick.Subscribe([ref] {
        if (NamePanel* p = ref.Get()) p->Type(' ');
    });
    key("KeyErase", 330, 260, "DELETE", ui::colour::kNeutral)->onClick.Subscribe([ref] {
        if (NamePanel* p = ref.Get()) p->Erase();
    });
    y -= 130;
    Button* cancel =
        ui::TextButton(e, b, "Cancel", {-220, y}, {380, 120}, "CANCEL", ui::colour::kNeutral);
    cancel->focus.isCancel = true;
    cancel->onClick.Subscribe([ref] {
        if (NamePanel* p = ref.Get()) p->gameObject().engine().Destroy(&p->gameObject());
    });
    Button* save = ui::TextButton(e, b, "Save", {220, y}, {380, 120}, "SAVE", ui::colour::kPrimary);
    save->focus.isDefault = true;
    save->onClick.Subscribe([ref] {
        if (NamePanel* p = ref.Get()) p->Save();
    });
}

void OnlinePage(Engine& e, GameObject* root, GameObject* box, const sdk::LeaderboardScreen& s) {
    const sdk::Leaderboard& board = s.boards.front();
    ui::Text(e, box, "Title", {0, 790}, {860, 100}, ui::type::kHeading,
             board.title.empty() ? board.id : board.title);
    auto* view = root->AddComponent<LeaderboardTabs>();
    view->local = s;
    for (int i = 0; i < 4; ++i) {
        Button* t = ui::TextButton(e, box, kTabNames[i], {-348 + 232.0f * i, 690}, {220, 84},
                                   kTabCaptions[i], ui::colour::kNeutral, ui::type::kSmall);
        view->tabs.push_back(t->gameObject().GetComponent<Image>());
        const Ref<LeaderboardTabs> ref(view);
        t->onClick.Subscribe([ref, i] {
            if (LeaderboardTabs* v = ref.Get()) v->Show(i);
        });
    }
    view->status = ui::Text(e, box, "Status", {0, 612}, {900, 56}, ui::type::kSmall, "",
                            ui::colour::kMuted, false);
    Label* name = ui::Text(e, box, "YourName", {-150, -600}, {560, 70}, ui::type::kSmall,
                           "Your name: " + ShownName(), ui::colour::kText, false);
    name->align = TextAlign::Left;
    Button* edit = ui::TextButton(e, box, "EditName", {300, -600}, {300, 90}, "CHANGE NAME",
                                  ui::colour::kSecondary, ui::type::kSmall);
    const Ref<LeaderboardTabs> ref(view);
    const Ref<Label> nameRef(name);
    edit->onClick.Subscribe([ref, nameRef] {
        LeaderboardTabs* v = ref.Get();
        if (!v) return;
        OpenNamePanel(v->gameObject().engine(), &v->gameObject(), [ref, nameRef] {
            if (Label* l = nameRef.Get()) l->text = "Your name: " + ShownName();
            if (LeaderboardTabs* again = ref.Get())
                if (again->tab != kDeviceTab) again->Show(again->tab);
        });
    });
    sdk::OnlineBoards* online = Online();
    view->Show(online && online->reachable() ? 0 : kDeviceTab);
}
}  // namespace

std::vector<LeaderboardRow> LeaderboardRows(const sdk::Leaderboard& board,
                                            const std::string& player, size_t top) {
    std::vector<LeaderboardRow> all;
    std::set<std::pair<std::string, int64_t>> seen;
    for (const sdk::LeaderboardEntry& en : board.entries)  // best first, earliest first
        if (seen.insert({en.name, en.score}).second)
            all.push_back({int(all.size()) + 1, en, false});
    for (LeaderboardRow& r : all)
        if (!player.empty() && r.entry.name == player) {
            r.player = true;
            break;
        }
    std::vector<LeaderboardRow> shown;
    for (const LeaderboardRow& r : all)
        if (shown.size() < top || r.player) {
            shown.push_back(r);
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
    const bool online = !s.all && !s.boards.empty() && Online();
    Image* box =
        // Clear of the banner along the bottom.
        ui::Panel(e, root, "Box", {0, online ? 80.0f : 40.0f},
                  {online ? 1000.0f : 960.0f, online ? 1720.0f : 1520.0f}, ui::colour::kPanel);
    GameObject* b = &box->gameObject();
    if (s.all) {
        AllBoardsPage(e, b, s);
    } else if (online) {
        OnlinePage(e, root, b, s);
    } else if (!s.boards.empty()) {
        BoardPage(e, b, s.boards.front(), s.player);
        ui::Text(e, b, "Status", {0, 575}, {860, 50}, ui::type::kSmall, kDeviceNote,
                 ui::colour::kMuted, false);
    }

    Button* close = ui::TextButton(e, b, "Close", {0, online ? -740.0f : -640.0f},
                                   {420, online ? 120.0f : 130.0f}, "CLOSE", ui::colour::kPrimary);
    close->focus.isCancel = true;
    close->onClick.Subscribe(
        [ref = root->ref()] {
            if (GameObject* o = ref.Get()) o->engine().Destroy(o);
        },
        root->ref());
    return root;
}

void SetReplayWatcher(std::function<void(const std::string& text)> watch) {
    gWatch = std::move(watch);
}

void InstallLeaderboardScreen() {
    sdk::LocalGameServices::SetDefaultPresenter([](const sdk::LeaderboardScreen& s) {
        if (Engine::HasCurrent()) OpenLeaderboardScreen(Engine::Current(), s);
    });
}
