#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "server/RateLimiter.h"
#include "server/Service.h"
#include "server/Settings.h"

namespace httplib {
class Server;
}

namespace srv {

// The API over HTTP: parses, checks limits, answers. What a call does is the service's.
class Http {
  public:
    Http(Service& service, const Settings& settings);
    ~Http();
    bool Bind(std::string& error);  // the port, before dropping root
    void Serve();                   // until Stop; every request taken is answered
    void Stop();
    int port() const { return port_; }

  private:
    void Routes();
    Service& service_;
    const Settings& settings_;
    std::unique_ptr<httplib::Server> server_;
    RateLimiter perAddress_, perPlayer_, signups_;
    int port_ = 0;
    struct Stats;
    std::unique_ptr<Stats> stats_;
};

}  // namespace srv
