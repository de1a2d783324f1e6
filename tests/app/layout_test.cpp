// What a screen draws stays clear of what sits beside it, however long its texts grow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "engine/Random.h"
#include "progress/KeptRoundSample.h"
#include "progress/RoundFile.h"
#include "progress/SettingsFixture.h"

namespace {

// An upright box with y growing upwards. The comparisons are strict, so boxes that only share an
// edge do not overlap: one ending at 100 and one starting at 100 are clear of each other.
struct Rect {
    float left, right, bottom, top;
    bool Overlaps(const Rect& o) const {
        return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
    }
};

class Layout : public testutil::SettingsFixture {
  protected:
    // The number of steps is rounded down: 2.5 seconds are 160 steps.
    void Run(double seconds) {
        for (int i = 0; i < int(seconds * 64); ++i) engine->Step(1.0 / 64);
    }
};

TEST_F(Layout, ContinuesRoundLineStaysRightOfItsOrbBadgeWhateverTheScore) {
    RegisterScenes(*engine);
    BuildAdNetworks(*engine, DefaultConstantsPath(), 7, false);
    RoundFile::Enable(true);
    eng::Random::Seed(3);
    KeptRound kept = testutil::SmallKeptRound(8, 5.5, 2, 4, 40, 3);
    // Nine digits make the line far longer than usual. The score has to be set before `Keep` is
    // given the round.
    kept.score = 123456789;
    RoundFile::Keep(kept);
    engine->LoadScene("MainMenu");
    Run(2.5);
    eng::GameObject* button = engine->Find("Continue");
    ASSERT_NE(button, nullptr);
    const eng::Vec3 orbAt = button->FindChild("Orb")->position();
    // Positions are taken as centres, so each box reaches half its size either way.
    const eng::Vec2 orbSize = button->FindChild("Orb")->GetComponent<eng::Widget>()->size;
    const Rect orb{orbAt.x - orbSize.x / 2, orbAt.x + orbSize.x / 2, orbAt.y - orbSize.y / 2,
                   orbAt.y + orbSize.y / 2};
    const eng::TextCmd* line = nullptr;
    for (const eng::DrawCmd& c : engine->CollectDrawCommands())
        if (const auto* t = std::get_if<eng::TextCmd>(&c);
            t && t->text.find("SCORE 123456789") != std::string::npos)
            line = t;
    ASSERT_NE(line, nullptr);
    // Drawn no wider than this, whatever its font makes of it.
    ASSERT_GT(line->maxWidth, 0);
    const Rect text{line->pos.x - line->maxWidth / 2, line->pos.x + line->maxWidth / 2,
                    line->pos.y - line->sizePx / 2, line->pos.y + line->sizePx / 2};
    EXPECT_FALSE(text.Overlaps(orb)) << "text from " << text.left << ", orb to " << orb.right;
    const float half = button->GetComponent<eng::Widget>()->size.x / 2;
    // Staying clear of the orb is not enough, since the line could also run out over the button's
    // edges.
    EXPECT_GE(text.left, button->position().x - half);
    EXPECT_LE(text.right, button->position().x + half);
    // The kept round is not held by the fixture, so it is written out, switched off and forgotten
    // here to keep it from later tests.
    RoundFile::Flush();
    RoundFile::Enable(false);
    RoundFile::Forget();
}

}  // namespace
