/*
 * Puts the service on the network as a JSON API under /v1/, with an optional folder of web pages
 * beside it. The constructor picks TLS or plain HTTP and registers the routes; then Bind must
 * succeed before Serve, which blocks until Stop. A request passes the pre-routing step, with CORS
 * and the limit per address, then a handler that may check the secret and the player's own limit
 * before it calls the service, and last the logger that counts it. Handlers run on several pool
 * threads at once, so the counts are kept under a lock.
 */
#include "server/Http.h"

#include <httplib.h>
#include <netinet/tcp.h>

#include <condition_variable>
#include <deque>
#include <nlohmann/json.hpp>

#include "server/Bodies.h"
#include "server/Clock.h"
#include "server/Log.h"

namespace srv {

using nlohmann::json;

// The logger writes these counts and /v1/metrics reads them, possibly on different threads, so
// both hold mu.
struct Http::Stats {
    std::mutex mu;
    std::map<std::pair<std::string, int>, uint64_t> requests;  // by route and status
};

namespace {

// httplib's own pool queues connections without end; this one makes the listener wait
// instead, so a flood waits in the kernel's backlog rather than in our memory.
class BoundedPool : public httplib::TaskQueue {
  public:
    // waiting bounds the jobs not yet begun; those being run come on top.
    BoundedPool(int threads, size_t waiting) : most_(waiting) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mu_);
        // This holds up httplib's accepting thread. stop_ is part of the condition so that a full
        // queue cannot keep a caller here once the pool is stopping.
        room_.wait(lock, [&] { return jobs_.size() < most_ || stop_; });
        if (stop_) return;
        jobs_.push_back(std::move(fn));
        work_.notify_one();
    }
    void shutdown() override {
        {
            // Set under the lock, or a worker that had just tested stop_ could miss the notify and
            // sleep on, and the join below would never end.
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        work_.notify_all();
        room_.notify_all();
        for (auto& t : threads_) t.join();
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                work_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;  // stopping and drained
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Room is made as soon as a job is taken, not when it ends. The job then runs without
            // the lock, so the other workers can go on.
            room_.notify_one();
            fn();
        }
    }
    size_t most_;
    std::mutex mu_;
    std::condition_variable work_, room_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

void Reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) {
    Reply(res, status, json{{"error", message}});
}

// Gives a fixed label to count a request under, so paths made up by clients cannot grow the map in
// Stats or put quotes into the metrics text. "/v1/replays/abc" counts as "/v1/replays/ID",
// "/v1/abc" as "other" and "/index.html" as "page".
std::string RouteOf(const httplib::Request& req) {
    const std::string& p = req.path;
    if (p.rfind("/v1/replays/", 0) == 0) return "/v1/replays/ID";
    static const char* known[] = {"/v1/players", "/v1/players/me/name", "/v1/scores",
                                  "/v1/board",   "/v1/health",          "/v1/metrics"};
    for (const char* k : known)
        if (p == k) return k;
    return p.rfind("/v1/", 0) == 0 ? "other" : "page";
}

// The prefix has 7 characters, so a header with nothing after it gives an empty string, as does
// one that is missing or spelled another way. signedIn answers 401 to an empty one.
std::string Bearer(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    if (h.size() > 7 && (h.rfind("Bearer ", 0) == 0 || h.rfind("bearer ", 0) == 0))
        return h.substr(7);
    return {};
}

}  // namespace

Http::Http(Service& service, const Settings& settings)
    : service_(service),
      settings_(settings),
      perAddress_(settings.ratePerAddress, settings.burstPerAddress),
      perPlayer_(settings.postsPerPlayer, settings.burstPerPlayer),
      signups_(settings.signupsPerAddress, settings.burstSignups),
      stats_(std::make_unique<Stats>()) {
    // A certificate that cannot be read does not stop the construction; Bind finds it through
    // is_valid.
    if (!settings.tlsCert.empty())
        server_ =
            std::make_unique<httplib::SSLServer>(settings.tlsCert.c_str(), settings.tlsKey.c_str());
    else
        server_ = std::make_unique<httplib::Server>();
    int threads = settings.threads;
    // httplib calls this when it starts to listen and owns the pool it gets. Four connections may
    // wait for each thread, so 8 threads leave room for 32.
    server_->new_task_queue = [threads] { return new BoundedPool(threads, size_t(threads) * 4); };
    Routes();
}

// Defined here because deleting Stats through its unique_ptr needs the full type.
Http::~Http() = default;

bool Http::Bind(std::string& error) {
    if (!server_->is_valid()) {
        error = "cannot read the TLS certificate or key";
        return false;
    }
    // Port 0 lets the system choose a free port, which port_ then holds. Either way a failure
    // leaves -1 there.
    if (settings_.port == 0) {
        port_ = server_->bind_to_any_port(settings_.host);
    } else {
        port_ = server_->bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
    }
    if (port_ <= 0) {
        error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port);
        return false;
    }
    return true;
}

// Blocks until Stop is called from another thread. Bind must have returned true first.
void Http::Serve() {
    server_->listen_after_bind();
}

void Http::Stop() {
    server_->stop();
}

// Runs once, from the constructor. The handlers outlive this call, so they take the helper lambdas
// by copy; they also hold this, so the Http object must stay at its address.
void Http::Routes() {
    auto& s = *server_;
    s.set_payload_max_length(settings_.maxBody);
    s.set_read_timeout(settings_.readTimeout, 0);
    s.set_write_timeout(settings_.writeTimeout, 0);
    s.set_keep_alive_timeout(settings_.keepAliveTimeout);
    s.set_keep_alive_max_count(1000);
    // Answers go out at once: with Nagle's algorithm a small answer waits for the client's
    // delayed acknowledgement, 40 ms a request on a kept-alive connection. Accepted sockets
    // take the option from the listening one.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        // Setting these options replaces httplib's own, so address reuse has to be asked for here;
        // without it a restart can fail to bind while old connections linger.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });

    auto address = [this](const httplib::Request& req) {
        if (settings_.trustProxy) {
            // The proxy appends the peer it saw; only that last hop is to be believed.
            std::string f = req.get_header_value("X-Forwarded-For");
            // "a, b" gives "b", and a header without a comma is taken whole. If it is missing, or
            // nothing follows the last comma, the peer's address is used.
            auto comma = f.rfind(',');
            std::string last = comma == std::string::npos ? f : f.substr(comma + 1);
            auto b = last.find_first_not_of(' ');
            if (b != std::string::npos) return last.substr(b);
        }
        return req.remote_addr;
    };

    s.set_pre_routing_handler([this, address](const httplib::Request& req, httplib::Response& res) {
        // Nothing the server sends is to be read as a page by a browser guessing its type.
        res.set_header("X-Content-Type-Options", "nosniff");
        // So a page it serves knows, from its own address, that the leaderboard is here.
        res.set_header("X-RingMerge-Leaderboard", "v1");
        // The CORS headers are set before the limit below, so a page on an allowed origin can read
        // a 429 as well.
        std::string origin = req.get_header_value("Origin");
        bool allowed =
            !origin.empty() && std::find(settings_.corsOrigins.begin(), settings_.corsOrigins.end(),
                                         origin) != settings_.corsOrigins.end();
        if (allowed) {
            res.set_header("Access-Control-Allow-Origin", origin);
            // The headers differ by origin, so a cache must not hand one origin's copy to another.
            res.set_header("Vary", "Origin");
        }
        // A preflight ends here for any path, ahead of the limit, so it uses up none of the
        // caller's allowance. Without the allow headers the browser does not send the real
        // request.
        if (req.method == "OPTIONS") {
            if (allowed) {
                res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
                res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
                res.set_header("Access-Control-Max-Age", "600");
            }
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path.rfind("/v1/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
        // Take gives 0 when the request may pass, otherwise the seconds to wait. Paths outside
        // /v1/ have returned already and do not count against the address.
        if (int64_t wait = perAddress_.Take(address(req), WallMs())) {
            res.set_header("Retry-After", std::to_string(wait));
            Error(res, 429, "too many requests; try again in " + std::to_string(wait) + " s");
            service_.counters().Reject("rate-address");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib also calls this for errors the routes wrote themselves; those have a body, which
        // must stay.
        if (!res.body.empty()) return;
        switch (res.status) {
            case 404:
                Error(res, 404, "no such path");
                break;
            case 413:
                Error(res, 413, "the request body is too large");
                break;
            case 400:
                Error(res, 400, "the request is malformed");
                break;
            case 405:
                Error(res, 405, "this method is not allowed here");
                break;
            default:
                Error(res, res.status, "the request failed");
                break;
        }
    });
    s.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            // The exception's text goes to the log alone; the client gets a general message.
            Log("error on " + req.method + " " + req.path + ": " + what);
            Error(res, 500, "the server failed on this request");
        });
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard lock(stats_->mu);
        ++stats_->requests[{RouteOf(req), res.status}];
    });

    // Who the caller is, or an answer of 401 already written.
    auto signedIn = [this](const httplib::Request& req,
                           httplib::Response& res) -> std::optional<SignedIn> {
        std::string secret = Bearer(req);
        if (secret.empty()) {
            Error(res, 401, "sign in first: send Authorization: Bearer SECRET");
            return std::nullopt;
        }
        auto who = service_.SignIn(secret);
        if (!who) Error(res, 401, "the secret is not known here");
        return who;
    };
    auto limitPlayer = [this](const SignedIn& who, httplib::Response& res) {
        // Names and scores draw on one allowance. It is taken before the body is parsed, so a
        // malformed post counts as well.
        if (int64_t wait = perPlayer_.Take(who.id, WallMs())) {
            res.set_header("Retry-After", std::to_string(wait));
            Error(res, 429,
                  "too many scores or names; try again in " + std::to_string(wait) + " s");
            service_.counters().Reject("rate-player");
            return false;
        }
        return true;
    };
    auto refusal = [](Refusal r) {
        switch (r) {
            case Refusal::BadInput:
                return 400;
            case Refusal::NotSignedIn:
                return 401;
            case Refusal::NotFound:
                return 404;
            case Refusal::Taken:
                return 409;
            case Refusal::Unproved:
                return 422;
            case Refusal::Busy:
                return 503;
            // None would land here too, so call this only for an answer that was refused.
            default:
                return 500;
        }
    };

    s.Post("/v1/players", [this, address](const httplib::Request& req, httplib::Response& res) {
        // This comes on top of the limit per address that the pre-routing step has applied.
        if (int64_t wait = signups_.Take(address(req), WallMs())) {
            res.set_header("Retry-After", std::to_string(wait));
            Error(res, 429, "too many new players; try again in " + std::to_string(wait) + " s");
            service_.counters().Reject("rate-signup");
            return;
        }
        NewPlayer p = service_.CreatePlayer();
        // No other route here sends the secret, so the client has to keep it.
        Reply(res, 200, json{{"id", p.id}, {"secret", p.secret}});
    });

    s.Put("/v1/players/me/name",
          [this, signedIn, limitPlayer](const httplib::Request& req, httplib::Response& res) {
              auto who = signedIn(req, res);
              // Whichever of the two said no has already written the answer.
              if (!who || !limitPlayer(*who, res)) return;
              std::string name, error;
              if (!ReadNameBody(req.body, name, error)) {
                  service_.counters().Reject("bad-name");
                  return Error(res, 400, error);
              }
              service_.SetName(*who, name);
              Reply(res, 200, json{{"id", who->id}, {"name", name}});
          });

    s.Post("/v1/scores", [this, signedIn, limitPlayer, refusal](const httplib::Request& req,
                                                                httplib::Response& res) {
        auto who = signedIn(req, res);
        if (!who || !limitPlayer(*who, res)) return;
        ScoreBody body;
        std::string error;
        if (!ReadScoreBody(req.body, settings_.maxReplay, body, error)) {
            service_.counters().Reject("bad-body");
            // Of ReadScoreBody's messages only the one for an oversized replay has the word
            // "longer" in it, which makes it a 413; the others are 400. Reword it there and the
            // status changes here.
            return Error(
                res, body.replay.empty() && error.find("longer") != std::string::npos ? 413 : 400,
                error);
        }
        PostedScore out;
        Answer a = service_.PostScore(*who, body.score, body.replay, out);
        if (a.refusal != Refusal::None) {
            if (a.refusal == Refusal::Busy) res.set_header("Retry-After", "5");
            return Reply(res, refusal(a.refusal), json{{"error", a.message}, {"cause", a.cause}});
        }
        Reply(res, 200, json{{"rank", out.rank}, {"score", out.score}, {"replay", out.replayId}});
    });

    s.Get("/v1/board", [this, signedIn](const httplib::Request& req, httplib::Response& res) {
        auto param = [&](const char* key, const char* fallback) {
            return req.has_param(key) ? req.get_param_value(key) : std::string(fallback);
        };
        std::string mode = param("mode", "all"), period = param("period", "all");
        std::string top = param("top", "10"), around = param("around", "");
        BoardMode m;
        Period p;
        if (mode == "all")
            m = BoardMode::All;
        else if (mode == "classic")
            m = BoardMode::Classic;
        else if (mode == "infinity")
            m = BoardMode::Infinity;
        else
            return Error(res, 400, "mode is all, classic or infinity");
        if (period == "all")
            p = Period::All;
        else if (period == "week")
            p = Period::Week;
        else if (period == "day")
            p = Period::Day;
        else
            return Error(res, 400, "period is all, week or day");
        size_t n = 0;
        // The tests run left to right: one to three characters, all digits, so stoul cannot throw.
        // "007" gives 7, while "0" and "101" fail the range.
        if (top.empty() || top.size() > 3 || top.find_first_not_of("0123456789") != top.npos ||
            (n = std::stoul(top)) < 1 || n > 100)
            return Error(res, 400, "top is a number from 1 to 100");
        if (!around.empty() && around != "me") return Error(res, 400, "around takes only me");
        std::vector<BoardRow> rows;
        json answer = json::object();
        if (around == "me") {
            auto who = signedIn(req, res);
            if (!who) return;
            int64_t rank = 0;
            rows = service_.Around(m, p, *who, n, rank);
            // A rank still at 0 goes out as null, so the client cannot take it for a place.
            answer["rank"] = rank ? json(rank) : json(nullptr);
        } else {
            rows = service_.Top(m, p, n);
        }
        // Made an array up front, so a board without rows goes out as [] and not as null.
        json list = json::array();
        for (const auto& r : rows)
            list.push_back(json{{"rank", r.rank},
                                {"name", r.name},
                                {"score", r.score},
                                {"date", IsoTime(r.reachedMs)},
                                {"replay", r.replayId}});
        answer["rows"] = std::move(list);
        Reply(res, 200, answer);
    });

    s.Get(R"(/v1/replays/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        auto text = service_.ReplayText(req.matches[1]);
        if (!text) return Error(res, 404, "no such replay");
        // Lets caches keep a replay for 365 days without asking again, which is right only while
        // the text behind an id never changes.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        res.set_content(*text, "text/plain");
    });

    s.Get("/v1/health", [this](const httplib::Request&, httplib::Response& res) {
        if (service_.Healthy())
            Reply(res, 200, json{{"status", "ok"}});
        else
            Error(res, 503, "the database does not answer");
    });

    s.Get("/v1/metrics", [this](const httplib::Request&, httplib::Response& res) {
        std::string out;
        out += "# TYPE ringmerge_requests_total counter\n";
        {
            // This lock is released before the one on the counters is taken, so the two are never
            // held together here.
            std::lock_guard lock(stats_->mu);
            for (auto& [k, v] : stats_->requests)
                out += "ringmerge_requests_total{route=\"" + k.first + "\",status=\"" +
                       std::to_string(k.second) + "\"} " + std::to_string(v) + "\n";
        }
        auto& c = service_.counters();
        std::lock_guard lock(c.mu);
        out += "# TYPE ringmerge_rejects_total counter\n";
        for (auto& [k, v] : c.rejects)
            out += "ringmerge_rejects_total{cause=\"" + k + "\"} " + std::to_string(v) + "\n";
        out += "# TYPE ringmerge_verify_seconds histogram\n";
        // Each bucket in this format includes the smaller ones: counts of 2, 1 and 0 go out as 2,
        // 3 and 3. The count past the last bound gets "+Inf".
        uint64_t cumulative = 0;
        for (size_t i = 0; i < c.proofCounts.size(); ++i) {
            cumulative += c.proofCounts[i];
            std::string le = i < c.proofBuckets.size() ? std::to_string(c.proofBuckets[i]) : "+Inf";
            out += "ringmerge_verify_seconds_bucket{le=\"" + le + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        out += "ringmerge_verify_seconds_sum " + std::to_string(c.proofSeconds) + "\n";
        out += "ringmerge_verify_seconds_count " + std::to_string(c.proofs) + "\n";
        res.set_content(out, "text/plain; version=0.0.4");
    });

    // An empty web serves the API alone. A folder that cannot be mounted throws out of the
    // constructor, before any port is bound.
    if (!settings_.web.empty() && !s.set_mount_point("/", settings_.web))
        throw std::runtime_error("cannot serve the page from " + settings_.web +
                                 ": no such folder");
}

}  // namespace srv
