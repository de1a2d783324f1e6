#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    long frames = -1;  // headless: -1 runs until the app quits
    std::string dataDir;
    std::optional<uint64_t> seed;
    std::string logFile;
    int windowW = 540, windowH = 960;
    bool windowGiven = false;  // else the window opens as it was left
    bool fullscreen = false;
    std::string screenshot;
    double at = 2;
    bool atGiven = false;
    std::string scenario;
    bool printSettings = false;
    long autoplay = 0;             // rounds the bot plays; 0: a player plays
    std::string mode = "Classic";  // the bot's rounds: Classic, Infinity or Mixed
    bool modeGiven = false;
    bool noIntro = false;
    bool keepRounds = false;  // with --autoplay: round.json is read and written as in play
    std::string server;       // the leaderboard server's address; "" takes the configured one
    std::string replay;       // a replay's file, text or link: watched, or proved headless
    std::string saveReplays;  // with --autoplay: the folder the bot's replays go to
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is fine
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string Usage();
