/*
 * Turns the program's arguments into the Options that RunApp acts on, and holds the help text
 * shown beside them. ParseCommandLine walks the words once from left to right, checking each value
 * as it is read, and then checks which options may stand together. Nothing is printed or thrown
 * for a bad word: the outcome travels back in ParseResult, where a non-empty error means the
 * options must not be used. RunApp looks at that error before anything else and exits with 2.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/Log.h"
#include "sdk/ServerGameServices.h"

namespace {

// The whole string must be a number. Comparing r.ptr with the end turns away "12x", and from_chars
// itself refuses an empty string, a leading space, a leading plus and values too large for long.
// On such a refusal out keeps its old value, so callers test the result first.
bool ParseLong(const std::string& s, long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Finite numbers only: "nan" and "inf" parse, but compare as no time at all.
bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod stops at the first character it can't use, so "1.5s" leaves end on the "s" and fails
    // below. A number too large comes back as infinity and fails the isfinite test.
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

}  // namespace

// Written by hand, apart from the parser: the defaults, ranges and pairings named here have to be
// changed together with ParseCommandLine. RunApp prints it to stdout for --help and to stderr
// after an error.
std::string Usage() {
    return "Usage: ringmerge [options]\n"
           "  --help                 show this help and exit\n"
           "  --version              print the version and exit\n"
           "  --data-dir DIR         where progress is kept (default $XDG_DATA_HOME/ringmerge)\n"
           "  --seed N               seed the random source (reproducible runs)\n"
           "  --log FILE             write the debug log to FILE (default\n"
           "                         $XDG_STATE_HOME/ringmerge/game.log); - for stderr\n"
           "  --headless             no window, no audio device; exact steps as fast as possible\n"
           "  --frames N             with --headless: stop after N frames\n"
           "  --window WxH           window size in pixels (default 540x960, or as last left)\n"
           "  --fullscreen           start in fullscreen (F11 or Alt+Enter toggles)\n"
           "  --screenshot FILE      render offscreen and write a PNG, then exit\n"
           "  --at SECONDS           with --screenshot: game time of the shot (default 2)\n"
           "  --scenario FILE        play a board scenario (JSON) and print the result\n"
           "  --autoplay N           a bot plays N rounds (menu, round, game over, again) and\n"
           "                         prints one JSON line per round; with --headless as fast\n"
           "                         as possible, else in the window at normal speed\n"
           "  --mode MODE            with --autoplay: Classic (default), Infinity or Mixed\n"
           "  --keep-rounds          with --autoplay: keep the round in play in round.json and\n"
           "                         continue a kept round, as a player's run does\n"
           "  --server URL           the leaderboard server (for example http://localhost:8080);\n"
           "                         without it, LEADERBOARD_URL of constants.json, and with\n"
           "                         neither the leaderboard keeps this device's rounds only\n"
           "  --save-replays DIR     with --autoplay: write each round's replay into DIR\n"
           "  --replay REPLAY        watch a replay (a file, its text or a link with #replay=);\n"
           "                         Space pauses, Right/Left change the speed, Esc leaves.\n"
           "                         With --headless: play it as fast as possible, print its\n"
           "                         line and exit 0 if it reproduces its result, 1 if not\n"
           "                         (one line on stderr says what differs), 2 if it is bad\n"
           "  --print-settings       print the settings record (and a kept round) as JSON and "
           "exit\n"
           "  --no-intro             open on the menu without the intro video\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the word after the option, whatever it looks like: "--data-dir --headless" names a
        // folder called "--headless". Moving i on keeps the loop from reading that word again as
        // an option. When it returns false the error is already set, and the caller breaks out of
        // the loop.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--print-settings") {
            o.printSettings = true;
        } else if (a == "--no-intro") {
            o.noIntro = true;
        } else if (a == "--keep-rounds") {
            o.keepRounds = true;
        } else if (a == "--frames") {
            if (!value(v)) break;
            if (!ParseLong(v, o.frames) || o.frames < 0)
                r.error = "--frames wants a count, not " + eng::Log::Quote(v);
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) break;
            if (o.dataDir.empty()) r.error = "--data-dir wants a folder";
        } else if (a == "--seed") {
            long n = 0;
            if (!value(v)) break;
            if (!ParseLong(v, n) || n < 0)
                r.error = "--seed wants a whole number, not " + eng::Log::Quote(v);
            // Any seed given fills the optional, so 0 is a real seed and differs from having none.
            o.seed = uint64_t(n);
        } else if (a == "--log") {
            if (!value(o.logFile)) break;
            if (o.logFile.empty()) r.error = "--log wants a file";
        } else if (a == "--window") {
            if (!value(v)) break;
            const auto x = v.find('x');
            long w = 0, h = 0;
            // For "540x960" x is 3, giving "540" and "960"; a second "x" would end up in the
            // height and fail ParseLong. The missing "x" is tested first because the substr calls
            // rely on its position. The upper bounds also keep the casts to int exact.
            if (x == std::string::npos || !ParseLong(v.substr(0, x), w) ||
                !ParseLong(v.substr(x + 1), h) || w < 100 || h < 100 || w > 16384 || h > 16384)
                r.error =
                    "--window wants WIDTHxHEIGHT (for example 540x960), not " + eng::Log::Quote(v);
            o.windowW = int(w);
            o.windowH = int(h);
            // Tells RunApp to use this size rather than the saved window.
            o.windowGiven = true;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) break;
            if (o.screenshot.empty()) r.error = "--screenshot wants a file";
        } else if (a == "--at") {
            if (!value(v)) break;
            if (!ParseDouble(v, o.at) || o.at < 0 || o.at > 3600)
                r.error = "--at wants seconds of game time, not " + eng::Log::Quote(v);
            o.atGiven = true;
        } else if (a == "--autoplay") {
            if (!value(v)) break;
            // The lower bound of 1 leaves 0 free to mean that no bot was asked for, which the
            // checks after the loop and RunApp rely on.
            if (!ParseLong(v, o.autoplay) || o.autoplay < 1 || o.autoplay > 100000)
                r.error = "--autoplay wants a number of rounds from 1 to 100000, not " +
                          eng::Log::Quote(v);
        } else if (a == "--mode") {
            if (!value(o.mode)) break;
            // Remembered apart from the value, so that an explicit "--mode Classic" without
            // --autoplay is still refused.
            o.modeGiven = true;
            if (o.mode != "Classic" && o.mode != "Infinity" && o.mode != "Mixed")
                r.error = "--mode wants Classic, Infinity or Mixed, not " + eng::Log::Quote(o.mode);
        } else if (a == "--server") {
            if (!value(o.server)) break;
            if (const std::string why = sdk::ServerUrlProblem(o.server); !why.empty())
                r.error = "--server wants the server's address: " + why + ", not " +
                          eng::Log::Quote(o.server);
        } else if (a == "--replay") {
            if (!value(o.replay)) break;
            if (o.replay.empty()) r.error = "--replay wants a file, a replay's text or a link";
        } else if (a == "--save-replays") {
            if (!value(o.saveReplays)) break;
            if (o.saveReplays.empty()) r.error = "--save-replays wants a folder";
        } else if (a == "--scenario") {
            if (!value(o.scenario)) break;
            if (o.scenario.empty()) r.error = "--scenario wants a file";
        } else {
            // Stray words without dashes land here too, as does "--seed=5", since a value has to
            // be a word of its own.
            r.error = "unknown option " + eng::Log::Quote(a);
        }
        // Stops at the first bad word, so its message isn't overwritten by a later one.
        if (!r.error.empty()) break;
    }
    // Pairings wait until every word is read, so the order of options doesn't matter. Each test
    // requires an empty error, so one message survives: "--at 3 --frames 5" reports only --at.
    if (r.error.empty() && o.atGiven && o.screenshot.empty()) r.error = "--at needs --screenshot";
    // Zero or more means --frames was given, as its own branch refuses negative counts.
    if (r.error.empty() && o.frames >= 0 && !o.headless) r.error = "--frames needs --headless";
    if (r.error.empty() && o.modeGiven && o.autoplay == 0) r.error = "--mode needs --autoplay";
    if (r.error.empty() && o.keepRounds && o.autoplay == 0)
        r.error = "--keep-rounds needs --autoplay";
    if (r.error.empty() && !o.saveReplays.empty() && o.autoplay == 0)
        r.error = "--save-replays needs --autoplay";
    // --headless is not in this list: together with --replay it makes RunApp verify the replay
    // instead of showing it.
    if (r.error.empty() && !o.replay.empty() &&
        (o.autoplay > 0 || !o.scenario.empty() || !o.screenshot.empty() || o.frames >= 0))
        r.error =
            "--replay plays a round of its own; it does not go with --autoplay, "
            "--scenario, --screenshot or --frames";
    // --scenario and --screenshot may still be combined with each other; RunApp then takes the
    // picture while the scenario runs.
    if (r.error.empty() && o.autoplay > 0 && (!o.scenario.empty() || !o.screenshot.empty()))
        r.error =
            "--autoplay plays rounds of its own; it does not go with --scenario or --screenshot";
    return r;
}
