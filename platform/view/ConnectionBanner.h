#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QPushButton;
class QTimer;

namespace ambro::platform {

// The band across the top of a session's picture while the session is
// being made again: one line saying where the connection stands, and a
// "Reconnect Now" button beside it, or under it (the line wrapped) where the
// picture is too narrow for both. Hidden while there is no line. The picture
// widget that owns it places it (place()) and dims its picture meanwhile.
class ConnectionBanner : public QWidget {
public:
    explicit ConnectionBanner(QWidget* parent);

    // The line to show; none hides the band.
    void setLine(std::optional<std::string> line);
    const std::optional<std::string>& line() const { return line_; }
    // What "Reconnect Now" does.
    void setReconnectNow(std::function<void()> handler) { reconnectNow_ = std::move(handler); }
    QPushButton* reconnectButton() const { return button_; }
    // Across the top of an area `width` wide.
    void place(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether the line and the button share one row at this width.
    bool oneRow(int width) const;
    int bandHeight(int width) const;
    int textHeight(int width) const;
    QRect lineRoom() const;

    QPushButton* button_ = nullptr;
    std::optional<std::string> line_;
    std::function<void()> reconnectNow_;
};

// The reconnecting parts of a window: `timer` calls `tick` every
// `interval` (the window starts it); F5, the returned action, and the
// banner's button call `now`.
QAction* setUpReconnecting(QWidget& window, QTimer& timer, std::chrono::milliseconds interval,
                           ConnectionBanner& banner, const std::function<void()>& tick,
                           const std::function<void()>& now);

// How much a picture is darkened while it is not live.
inline constexpr int kDimmedPictureAlpha = 150;

}  // namespace ambro::platform
