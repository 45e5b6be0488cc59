#pragma once

#include <memory>

#include "app/SessionKind.h"
#include "app/SessionParameters.h"
#include "platform/DateTime.h"

class QWidget;

namespace ambro::app {

// A live or playback session window, run modally until the user leaves it.
class SessionWindow {
public:
    virtual ~SessionWindow() = default;
    virtual int run() = 0;
    // Whether the session got through its log-in.
    virtual bool loggedIn() const { return false; }
    // A playback window, before it runs: the camera (its number) and the
    // moment to play from once it has opened. Other windows ignore it.
    virtual void startAt(int /*camera*/, const platform::DateTime& /*at*/) {}
};

// Creates the session window of a kind; none when it cannot be created.
class SessionWindowFactory {
public:
    virtual ~SessionWindowFactory() = default;
    virtual std::unique_ptr<SessionWindow> create(SessionKind kind,
                                                  const SessionParameters& parameters,
                                                  QWidget* parent) = 0;
};

// The factory of a build without session windows: every session fails to be
// created, which the launcher reports like any other creation failure.
class NoSessionWindows : public SessionWindowFactory {
public:
    std::unique_ptr<SessionWindow> create(SessionKind, const SessionParameters&,
                                          QWidget*) override {
        return nullptr;
    }
};

}  // namespace ambro::app
