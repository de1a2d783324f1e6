#pragma once
// Push messaging as the game asks for it: notice of this device's push token.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sdk {

class PushMessaging {
  public:
    using TokenHandler = std::function<void(const PushMessaging& sender, const std::string& token)>;
    virtual ~PushMessaging() = default;
    // The handler hears the token on a later frame, on the main thread.
    virtual uint64_t SubscribeTokenReceived(TokenHandler h) = 0;
    virtual void UnsubscribeTokenReceived(uint64_t subscription) = 0;

    // The service the game uses. Until one is set, a LocalPushMessaging on "push.json" in
    // the data folder is made on first use.
    static PushMessaging& Instance();
    // Tests install their own; nullptr goes back to the desktop service. Not owned.
    static void SetInstance(PushMessaging* p);
};

// Desktop service: a random token made once per install and kept in its file.
class LocalPushMessaging : public PushMessaging {
  public:
    explicit LocalPushMessaging(std::string path);
    LocalPushMessaging(const LocalPushMessaging&) = delete;
    LocalPushMessaging& operator=(const LocalPushMessaging&) = delete;

    uint64_t SubscribeTokenReceived(TokenHandler h) override;
    void UnsubscribeTokenReceived(uint64_t subscription) override;

    // This install's token: the kept one, or a new one kept from now on.
    const std::string& Token();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string token_;
    std::map<uint64_t, TokenHandler> handlers_;
    uint64_t next_ = 0;
    std::shared_ptr<LocalPushMessaging*> self_;
};

}  // namespace sdk
