/*
 * Shows up to sixteen TileWidgets as a wall, keeps track of which one is selected and which one,
 * if any, fills the wall, and drives them from two timers. All sixteen tiles exist from
 * construction. placeTiles only moves them and shows or hides them, so changing the layout or
 * maximising leaves every tile's session in place. The display ticker tells each tile whether it
 * is seen, and the reconnect ticker lets each tile poll its link; setTicking starts and stops both
 * together. Plain keys select, maximise, clear or open the menu, and Shift with a dome key drives
 * the selected tile's camera through its session's keys.
 */
#include "workbench/TileWall.h"

#include <QKeyEvent>

#include "live/view/LiveKeyFilter.h"

namespace ambro::workbench {

TileWall::TileWall(Handlers handlers, QWidget* parent)
    : QWidget(parent), handlers_(std::move(handlers)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Wall of tiles"));
    setAccessibleDescription(QStringLiteral(
        "Arrow keys select a tile, 1 to 9 select tiles by number, Enter maximises the selected tile"));
    // Each tile reports by its own index. The wall selects it, maximises it, or passes menus,
    // drops and changes on to its own handlers.
    TileWidget::Handlers tileHandlers{
        [this](int index) { select(index); },
        [this](int index) {
            select(index);
            toggleMaximised();
        },
        [this](int index, QPoint where) {
            if (handlers_.menu) handlers_.menu(index, where);
        },
        [this](int index, const AmbroUrl& url) {
            if (handlers_.dropped) handlers_.dropped(index, url);
        },
        [this](int index) {
            if (handlers_.tileChanged) handlers_.tileChanged(index);
        },
    };
    for (int i = 0; i < kMostTiles; ++i) {
        tiles_[static_cast<std::size_t>(i)] = new TileWidget(i, tileHandlers, this);
    }
    // Tile 0 starts selected to match selected_ = 0.
    tiles_[0]->setSelected(true);
    ticker_.setInterval(kDisplayInterval);
    // A precise timer keeps the 33 ms display tick close to its interval.
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
    reconnectTicker_.setInterval(kReconnectPoll);
    connect(&reconnectTicker_, &QTimer::timeout, this, [this] { reconnectTick(); });
    placeTiles();
}

int TileWall::tileCount() const { return workbench::tileCount(layout_); }

void TileWall::setLayout(WallLayout layout) {
    layout_ = layout;
    maximised_.reset();
    // A selection past the new layout falls back to the first tile: tile 9 selected when switching
    // to a four-tile layout becomes tile 0. The maximised tile is already reset, so select does
    // not place the tiles itself.
    if (selected_ >= tileCount()) select(0);
    placeTiles();
}

void TileWall::select(int index) {
    // Indices outside the current layout are ignored; pressing 9 in a four-tile layout changes
    // nothing.
    if (index < 0 || index >= tileCount()) return;
    tiles_[static_cast<std::size_t>(selected_)]->setSelected(false);
    selected_ = index;
    tiles_[static_cast<std::size_t>(selected_)]->setSelected(true);
    // While one tile is maximised, selecting another one maximises that tile instead.
    if (maximised_ && *maximised_ != index) {
        maximised_ = index;
        placeTiles();
    }
    if (handlers_.selectionChanged) handlers_.selectionChanged();
}

void TileWall::move(Direction direction) {
    // Arrow keys do not move the selection while a tile fills the wall.
    if (maximised_) return;
    select(neighbour(layout_, selected_, direction));
}

void TileWall::toggleMaximised() {
    if (maximised_) {
        maximised_.reset();
    } else {
        maximised_ = selected_;
    }
    placeTiles();
    if (handlers_.selectionChanged) handlers_.selectionChanged();
}

bool TileWall::seen(int index) const {
    const QWidget* top = window();
    // A tile counts as seen only when it is visible and its window is shown and not minimised.
    return tiles_.at(static_cast<std::size_t>(index))->isVisible() && !top->isMinimized() &&
           top->isVisible();
}

void TileWall::tick() {
    // Every tile gets the tick, hidden ones too, so that a tile that has just been hidden learns
    // that it is no longer seen.
    for (int i = 0; i < kMostTiles; ++i) tiles_[static_cast<std::size_t>(i)]->tick(seen(i));
}

// Every tile, seen or not: a hidden tile keeps its connection.
void TileWall::reconnectTick() {
    for (TileWidget* tile : tiles_) tile->reconnectTick();
}

void TileWall::setTicking(bool on) {
    if (on) {
        ticker_.start();
        reconnectTicker_.start();
    } else {
        ticker_.stop();
        reconnectTicker_.stop();
    }
}

void TileWall::placeTiles() {
    // The layout gives the tiles that are laid out; any tile past their count is hidden.
    const auto rects = tileRects(layout_, width(), height());
    for (int i = 0; i < kMostTiles; ++i) {
        TileWidget* tile = tiles_[static_cast<std::size_t>(i)];
        // In a 2×2 wall with tile 3 maximised, tile 3 gets the whole wall at (0, 0) and every
        // other tile is hidden.
        const bool shown = maximised_ ? i == *maximised_ : i < static_cast<int>(rects.size());
        if (shown) {
            const TileRect r = maximised_ ? TileRect{0, 0, width(), height()}
                                          : rects[static_cast<std::size_t>(i)];
            tile->setGeometry(r.x, r.y, r.width, r.height);
        }
        tile->setVisible(shown);
    }
}

void TileWall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

// Shift with an arrow holds a dome move of the selected tile's camera, and
// Shift with Enter held sends it home, as the arrows and Enter do in the
// server's own live window.
bool TileWall::domeKey(QKeyEvent* event, bool press) {
    const live::LiveKey key = live::LiveKeyFilter::liveKeyOf(event->key());
    // A key that is not a dome key falls through to the normal handling. When the selected tile
    // has no session, a dome key is still consumed.
    if (key == live::LiveKey::Other) return false;
    live::LiveSession* session = selectedTile()->session();
    if (!session) return true;
    const std::uint32_t now = platform::tickCount();
    // Auto-repeated presses go to keyDown with their repeat flag. Auto-repeated releases are
    // skipped, so the move stops only when the key really comes up.
    if (press) {
        (void)session->keys().keyDown(key, now, event->isAutoRepeat());
    } else if (!event->isAutoRepeat()) {
        (void)session->keys().keyUp(key, now);
    }
    return true;
}

void TileWall::keyPressEvent(QKeyEvent* event) {
    // Shift is checked first so that Shift with an arrow moves the camera and not the selection.
    if (event->modifiers() & Qt::ShiftModifier) {
        if (domeKey(event, true)) return;
    }
    // Keys with Ctrl or Alt are left to the base class and the window's shortcuts.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left: move(Direction::Left); return;
        case Qt::Key_Right: move(Direction::Right); return;
        case Qt::Key_Up: move(Direction::Up); return;
        case Qt::Key_Down: move(Direction::Down); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: toggleMaximised(); return;
        case Qt::Key_Delete: selectedTile()->clear(); return;
        case Qt::Key_Menu: {
            if (handlers_.menu) {
                handlers_.menu(selected_, selectedTile()->mapToGlobal(selectedTile()->rect().center()));
            }
            return;
        }
        default: break;
    }
    if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
        // Keys 1 to 9 give tiles 0 to 8; for example, 3 selects index 2.
        select(event->key() - Qt::Key_1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TileWall::keyReleaseEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::ShiftModifier) && domeKey(event, false)) return;
    // Shift let go before the arrow: the move stops all the same.
    if (live::LiveSession* session = selectedTile()->session()) {
        if (!event->isAutoRepeat() && live::LiveKeyFilter::liveKeyOf(event->key()) != live::LiveKey::Other) {
            (void)session->keys().keyUp(live::LiveKeyFilter::liveKeyOf(event->key()), platform::tickCount());
        }
    }
    QWidget::keyReleaseEvent(event);
}

void TileWall::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The wall repaints when it gains focus.
    update();
}

void TileWall::focusOutEvent(QFocusEvent* event) {
    // The held keys are cleared when focus leaves, so that no key stays down after its release has
    // gone to another widget.
    if (live::LiveSession* session = selectedTile()->session()) session->keys().clear();
    QWidget::focusOutEvent(event);
}

}  // namespace ambro::workbench
