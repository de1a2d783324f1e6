#pragma once

#include <string>
#include <vector>

namespace srv {

// Every limit is a setting with a sane default (--help lists them).
struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string data;  // the data folder; the SQLite file lives in it
    std::string db;    // empty: SQLite in the data folder; or postgresql://...
    std::string web;   // the browser page's folder, served at /
    std::string tlsCert, tlsKey;
    std::string user;  // who to run as when started as root
    std::vector<std::string> corsOrigins;
    bool trustProxy = false;  // take the address from X-Forwarded-For (behind a proxy only)
    int threads = 64;         // connections served at once
    int dbConnections = 8;    // PostgreSQL only
    int workers = 0;          // proof workers; 0: the cores less one
    int verifyQueue = 64;
    double verifySeconds = 10;
    int workerMemoryMb = 512;
    std::string workerCommand;  // empty: this program in its worker mode
    size_t maxBody = 98304;
    size_t maxReplay = 65536;  // as long as the game itself reads
    int readTimeout = 5, writeTimeout = 5, keepAliveTimeout = 5;
    double ratePerAddress = 600, burstPerAddress = 120;  // requests a minute
    double postsPerPlayer = 20, burstPerPlayer = 5;      // scores and names a minute
    double signupsPerAddress = 10, burstSignups = 5;     // new players a minute
    int refreshMs = 200;  // how stale a board may be when several servers share a database
};

// Reads the command line; on a bad one, false with the message (the usage follows it).
bool ParseSettings(int argc, char** argv, Settings& s, std::string& error, bool& help,
                   bool& version);
std::string Usage();

}  // namespace srv
