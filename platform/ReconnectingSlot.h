#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/ReconnectLoop.h"

namespace ambro::platform {

// The session a reconnecting owner holds now, of any kind with start() and
// close(): made by `make`, and made again by the loop's tries, the old one
// closed fully (every thread joined) before the new one exists. The owner
// polls on its own thread; see ReconnectLoop.
template <typename Session>
class ReconnectingSlot {
public:
    using Make = std::function<std::unique_ptr<Session>()>;

    ReconnectingSlot(bool enabled, ReconnectPolicy policy, Make make,
                     std::function<void(const ConnectionState&)> report)
        : make_(std::move(make)),
          session_(make_()),
          loop_(enabled, std::move(policy),
                {[this] { replace(); }, [this] { session_->start(); }, std::move(report)}) {}
    ~ReconnectingSlot() { close(); }

    ReconnectingSlot(const ReconnectingSlot&) = delete;
    ReconnectingSlot& operator=(const ReconnectingSlot&) = delete;

    // Called on the owner's thread with the old session just before it is
    // closed for a new try.
    void setBeforeReplace(std::function<void(Session&)> hook) { beforeReplace_ = std::move(hook); }

    void start() { loop_.start(); }
    void close() {
        loop_.close();
        session_->close();
    }
    bool poll() { return loop_.poll(); }
    void reconnectNow() { loop_.reconnectNow(); }

    // The session now; replaced only by poll(), on the owner's thread.
    Session& session() { return *session_; }
    ReconnectLoop& loop() { return loop_; }
    const ReconnectLoop& loop() const { return loop_; }

private:
    void replace() {
        if (beforeReplace_) beforeReplace_(*session_);
        session_->close();
        session_ = make_();
    }

    const Make make_;
    std::function<void(Session&)> beforeReplace_;
    std::unique_ptr<Session> session_;
    ReconnectLoop loop_;
};

}  // namespace ambro::platform
