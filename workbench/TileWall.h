#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

#include "workbench/TileWidget.h"
#include "workbench/model/WallLayout.h"

namespace ambro::workbench {

// The wall of tiles: the layout's tiles side by side, or one of them
// maximised; one tile selected. Its 33 ms tick gives the tiles that are
// seen their pictures; tiles of another layout, behind a maximised tile or
// in a minimised window keep their sessions but draw and decode nothing.
// Its reconnect tick, five times a second, lets every tile make its next
// try when one is due: nothing on the window's thread waits for a server.
class TileWall : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostTiles = 16;
    static constexpr int kDisplayInterval = 33;  // ms
    static constexpr int kReconnectPoll = 200;

    struct Handlers {
        std::function<void(int tile, QPoint where)> menu;
        std::function<void(int tile, const AmbroUrl& url)> dropped;
        std::function<void()> selectionChanged;
        std::function<void(int tile)> tileChanged;
    };

    explicit TileWall(Handlers handlers, QWidget* parent = nullptr);

    WallLayout layout() const { return layout_; }
    void setLayout(WallLayout layout);
    int tileCount() const;
    TileWidget* tile(int index) const { return tiles_.at(static_cast<std::size_t>(index)); }
    TileWidget* selectedTile() const { return tile(selected_); }
    int selected() const { return selected_; }
    void select(int index);
    void move(Direction direction);

    std::optional<int> maximised() const { return maximised_; }
    void toggleMaximised();
    // Whether a tile is on the screen now.
    bool seen(int index) const;
    // The ticks, also for tests that drive them themselves.
    void tick();
    void reconnectTick();
    void setTicking(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeTiles();
    bool domeKey(QKeyEvent* event, bool press);

    Handlers handlers_;
    std::array<TileWidget*, kMostTiles> tiles_{};
    WallLayout layout_ = WallLayout::TwoByTwo;
    int selected_ = 0;
    std::optional<int> maximised_;
    QTimer ticker_;
    QTimer reconnectTicker_;
};

}  // namespace ambro::workbench
