// Replays: how fast a proof runs and how small a replay is. Figures only.
#include "bench/ReplayBench.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/Autoplay.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "replay/Replay.h"
#include "replay/ReplayStore.h"
#include "replay/Verify.h"

namespace {

// The bot's rounds, played as --headless --autoplay plays them, as their replays' texts.
std::vector<std::string> BotReplays(int rounds, Autoplay::Modes modes, uint64_t seed) {
    // mkdtemp overwrites the trailing Xs in place, so the path has to be a mutable string; from
    // here on t holds the real folder name.
    std::string t = (std::filesystem::temp_directory_path() / "ringmerge-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) return {};
    // Kept so that the caller's data folder can be put back once the rounds have been read.
    const std::string previous = eng::Paths::DataDir();
    eng::Paths::SetDataDir(t + "/data");
    std::vector<std::string> texts;
    {
        // The inner block ends the bot and then the engine before the replay files are read and
        // their folder is removed.
        eng::Engine e(std::make_unique<eng::NullRenderer>(eng::Vec2{1080, 1920}, false));
        RegisterScenes(e);
        // Seeded as --seed seeds a run, the ads too, so these are the rounds CI plays.
        eng::Random::Seed(seed);
        BuildAdNetworks(e, DefaultConstantsPath(), seed);
        e.LoadScene("MainMenu");
        std::ostringstream sink;
        Autoplay bot(e, rounds, modes, seed, sink, t);
        // Each pass advances the game by a fixed 1/64 s without sleeping, so 64 passes make one
        // second of play however quickly they run. A quit request ends the loop before all rounds
        // are done.
        while (!bot.done() && !e.quitRequested) {
            e.Step(1.0 / 64);
            bot.AfterStep();
        }
    }
    // Files are numbered from 1 and only the first line is taken. A missing or empty file adds
    // nothing, so the result can hold fewer texts than rounds.
    for (int n = 1; n <= rounds; ++n) {
        std::ifstream in(BotReplayPath(t, n));
        std::string text;
        if (std::getline(in, text)) texts.push_back(text);
    }
    eng::Paths::SetDataDir(previous);
    std::error_code ec;
    std::filesystem::remove_all(t, ec);
    return texts;
}

}  // namespace

void BenchReplays() {
    const bool wasQuiet = eng::Log::SetQuiet(true);
    for (const auto& [name, modes] : {std::pair{"Classic", Autoplay::Modes::Classic},
                                      std::pair{"Infinity", Autoplay::Modes::Infinity}}) {
        const std::vector<std::string> texts = BotReplays(20, modes, 1);
        int proved = 0;
        // std::clock counts the process's CPU time, so time spent waiting for the processor stays
        // out of the figure.
        const std::clock_t c0 = std::clock();
        for (const std::string& t : texts) proved += VerifyReplay(t).code == 0;
        const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
        std::printf(
            "Replay proof, headless: %.1f %s rounds per CPU-second (%d of %zu proved in %.2f s); "
            "goal >= 60 Classic\n",
            double(texts.size()) / cpu, name, proved, texts.size(), cpu);
    }
    // What CI plays: fifty Mixed rounds of seed 3.
    const std::vector<std::string> texts = BotReplays(50, Autoplay::Modes::Mixed, 3);
    size_t bytes = 0, longest = 0;
    double seconds = 0;
    for (const std::string& t : texts) {
        Replay r;
        std::string error;
        // A text that does not decode adds nothing to the bytes, the seconds or the longest link.
        if (!DecodeReplayText(t, r, error)) continue;
        bytes += EncodeReplay(r).size();
        seconds += r.result.seconds;
        longest = std::max(longest, ReplayLink("http://localhost:8000/", r).size());
    }
    // For example, 6000 bytes over 120 s give 6000 / (120 / 60) = 3000 bytes a minute; with no
    // play time, 0 is printed instead of dividing by zero.
    std::printf(
        "Replay size: %.0f bytes per minute of play (%zu rounds, %.1f minutes); longest link of "
        "the bot's 50 Mixed rounds: %zu characters\n",
        seconds > 0 ? double(bytes) / (seconds / 60) : 0.0, texts.size(), seconds / 60, longest);
    eng::Log::SetQuiet(wasQuiet);
}
