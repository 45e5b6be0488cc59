/*
 * Runs one tile of the wall. It owns a reconnecting live session for the camera or view it was
 * given, turns the session's reports into its state, toolbar model and held picture, and paints
 * the picture with a caption and a border. Reports arrive through the observer methods and are
 * queued onto the window's thread. Each report captures generationCount_ when it is made and is
 * dropped if the tile has since closed or replaced its session, so a stale session never changes
 * the tile. assign closes any old session and starts a new one. beforeReplace runs when the link
 * swaps in a fresh session and keeps the old picture in held_ until the first picture of the new
 * one.
 */
#include "workbench/TileWidget.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include "live/model/PictureLayout.h"
#include "live/model/Toolbars.h"
#include "platform/view/ConnectionBanner.h"

namespace ambro::workbench {

namespace {

// How long painting waits for the session's paint lock before it draws the tile without the live
// picture.
constexpr std::chrono::milliseconds kPaintTry{5};

QString plain(const std::string& text) { return QString::fromStdString(text); }

std::optional<live::ViewKind> viewOf(const AmbroUrl& url) {
    if (url.target != UrlTarget::View) return std::nullopt;
    // View numbers are one-based: number 1 picks kViewKinds[0].
    return live::kViewKinds[static_cast<std::size_t>(url.number - 1)];
}

}  // namespace

TileWidget::TileWidget(int index, Handlers handlers, QWidget* parent)
    : QWidget(parent), index_(index), handlers_(std::move(handlers)) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(fontMetrics().averageCharWidth() * 8, fontMetrics().height() * 3);
    stateChanged();
}

// The session is closed before the members go, so it cannot report into a tile being destroyed.
TileWidget::~TileWidget() { closeSession(); }

void TileWidget::closeSession() {
    // The held picture and the restoring flag are cleared even when there is no link.
    held_.clear();
    restoring_ = false;
    if (!link_) return;
    link_->close();
    link_.reset();
    // Raising the generation makes every report already queued from the closed session drop
    // itself.
    ++generationCount_;
    ready_ = false;
    cameraChosen_ = false;
}

void TileWidget::assign(const AmbroUrl& url, live::LiveSessionSettings settings,
                        std::string label, TileOptions options) {
    closeSession();
    source_ = url;
    // Names from this server are decoded with its own text encoding.
    serverText_ = platform::ServerText::forEncodingOrDefault(settings.textEncoding);
    toolbarModel_ = live::ToolbarModel();
    server_ = {};
    note_.clear();
    age_.forget();
    // The stall age starts over with the new threshold, so the old session's picture cannot count
    // as stalled.
    age_.setStallAfter(options.stallAfter);
    state_.assign(std::move(label));
    link_ = std::make_unique<live::ReconnectingLiveSession>(
        std::move(settings), static_cast<live::LiveSessionObserver&>(*this), options.reconnect);
    link_->setBeforeReplace([this](live::LiveSession& old) { beforeReplace(old); });
    // Pictures are asked for only if the tile was seen at the last tick.
    link_->setPicturesWanted(seen_);
    link_->start();
    stateChanged();
}

// On the window's thread, just before the dropped session is closed for a
// fresh one: its last picture stays, and whatever it still reports is
// dropped. The fresh session chooses the camera again from its list.
void TileWidget::beforeReplace(live::LiveSession& old) {
    // The old picture is copied only if its paint lock is taken within 50 ms; otherwise nothing is
    // held.
    if (const auto paint = old.lockPaint(std::chrono::milliseconds(50))) held_.keep(old.picture());
    ++generationCount_;
    age_.forget();
    ready_ = false;
    cameraChosen_ = false;
    // restoring_ makes onReady hand the fresh session the I/O page the tile showed, instead of
    // resetting the toolbar.
    restoring_ = true;
}

void TileWidget::reconnectTick() {
    if (!link_) return;
    (void)link_->poll();
    showConnectionState(link_->state());
}

void TileWidget::reconnectNow() {
    if (!link_) return;
    link_->reconnectNow();
    // The tick runs at once, so the tile shows the new attempt without waiting for the wall's next
    // poll.
    reconnectTick();
}

// Only a reconnecting session changes the tile here: the others reach it
// through their own reports (ready, failed, disconnected).
void TileWidget::showConnectionState(const platform::ConnectionState& state) {
    const auto line = platform::reconnectingLine(state);
    // A state with no reconnecting line changes nothing here. A line already on show is not set
    // again, so an unchanged state costs no repaint.
    if (!line || (state_.phase() == TilePhase::Reconnecting && state_.text() == *line)) return;
    ready_ = false;
    state_.reconnecting(*line);
    stateChanged();
}

void TileWidget::clear() {
    closeSession();
    // The source is forgotten too, which leaves the tile empty instead of disconnected.
    source_.reset();
    state_.clear();
    toolbarModel_ = live::ToolbarModel();
    stateChanged();
}

void TileWidget::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void TileWidget::tick(bool seen) {
    // A change in visibility switches the pictures the session sends on or off.
    if (seen != seen_) {
        seen_ = seen;
        if (link_) link_->setPicturesWanted(seen);
        // A hidden tile decodes nothing: its picture is not stalled, only unseen.
        age_.forget();
    }
    // Hidden, unlinked or not yet ready tiles do no more work.
    if (!seen || !link_ || !ready_) return;
    // The tile repaints only when the stall age it shows changes.
    if (const auto age = age_.stalledFor(); age != shownAge_) {
        shownAge_ = age;
        update();
    }
    live::LiveSession& session = link_->session();
    // The key timer gets the current tick count, so held dome keys are timed on the window's
    // thread.
    session.keys().timerTick(platform::tickCount());
    (void)session.displayTick();  // a picture shows through pictureReady
}

void TileWidget::stateChanged() {
    // The accessible name uses the one-based tile number, so index 0 is tile 1.
    setAccessibleName(plain(state_.accessibleName(index_ + 1)));
    setAccessibleDescription(plain(state_.accessibleDescription()));
    setToolTip(plain(state_.accessibleDescription()));
    update();
    if (handlers_.changed) handlers_.changed(index_);
}

// --- What the session reports ---

void TileWidget::connectFailed(live::LiveFailure failure, const std::string&) {
    // The generation is read on the reporting thread and compared again once the call reaches the
    // window's thread.
    const int count = generationCount_;
    onWindowThread([this, failure, count] {
        if (count != generationCount_) return;
        held_.clear();
        // Too many users is told apart from other failures.
        state_.connectFailed(failure == live::LiveFailure::TooManyUsers,
                             live::liveFailureText(failure));
        stateChanged();
    });
}

void TileWidget::disconnected(const std::string& headline, const std::string& detail) {
    const int count = generationCount_;
    onWindowThread([this, headline, detail, count] {
        if (count != generationCount_) return;
        ready_ = false;
        held_.clear();
        state_.disconnected(headline, detail);
        stateChanged();
    });
}

// The state is the link's own: the newest is read when the call arrives.
void TileWidget::connectionStateChanged(const platform::ConnectionState&) {
    onWindowThread([this] {
        if (link_) showConnectionState(link_->state());
    });
}

void TileWidget::sessionReady(live::Generation generation) {
    const int count = generationCount_;
    onWindowThread([this, generation, count] {
        if (count == generationCount_) onReady(generation);
    });
}

void TileWidget::cameraListChanged(const live::CameraCatalogue& catalogue) {
    const int count = generationCount_;
    onWindowThread([this, catalogue, count] {
        if (count == generationCount_) onCameraList(catalogue);
    });
}

void TileWidget::cameraSelected(const live::CameraAbilities& abilities) {
    const int count = generationCount_;
    onWindowThread([this, abilities, count] {
        if (count != generationCount_) return;
        toolbarModel_.setCamera({abilities.capabilityWord, abilities.hasPtz, abilities.presetCount});
        stateChanged();
    });
}

void TileWidget::ioModulesChanged(const std::vector<live::IoModule>& modules) {
    const int count = generationCount_;
    onWindowThread([this, modules, count] {
        if (count != generationCount_) return;
        server_.outputCounts.clear();
        for (const live::IoModule& module : modules) server_.outputCounts.push_back(module.outputCount);
        toolbarModel_.setServer(server_);
        stateChanged();
    });
}

void TileWidget::controlAnswersChanged(const live::ControlAnswers& answers) {
    const int count = generationCount_;
    onWindowThread([this, answers, count] {
        if (count != generationCount_) return;
        toolbarModel_.refresh(answers.ptz, answers.io);
        stateChanged();
    });
}

void TileWidget::videoLost() {
    const int count = generationCount_;
    onWindowThread([this, count] {
        if (count != generationCount_) return;
        state_.videoLost();
        stateChanged();
    });
}

// On the window's thread, from the display tick.
void TileWidget::pictureReady(const live::PictureView&) {
    ++picturesShown_;
    // The first picture after another state changes the accessible texts, so it goes through
    // stateChanged; later pictures only repaint.
    const bool first = !state_.showsPicture();
    // The live picture replaces any held copy.
    held_.clear();
    age_.arrived();
    state_.pictureArrived();
    if (first) stateChanged();
    update();
    emit pictureCame();
}

// The note shows in the caption after the state.
void TileWidget::snapshotSaved(const std::filesystem::path& file) { note_ = file.string(); }
void TileWidget::snapshotFailed(const std::string& reason) { note_ = "Snapshot not saved: " + reason; }

// After a drop the toolbar page stays as it was and the fresh session is
// given the I/O page the tile showed; the camera follows from the list.
void TileWidget::onReady(live::Generation generation) {
    live::LiveSession& session = link_->session();
    ready_ = true;
    traits_ = session.traits();
    // The server flags are set before the toolbar model reads them.
    server_.currentGeneration = generation == live::Generation::Current;
    toolbarModel_.setServer(server_);
    // After a drop the fresh session is given the I/O page and module the toolbar shows; a new
    // assignment starts on the main page instead.
    if (restoring_) {
        session.setIoPage({toolbarModel_.ioMode(), toolbarModel_.selectedModule()});
    } else {
        toolbarModel_.showMain();
    }
    restoring_ = false;
    state_.ready();
    stateChanged();
    // With listOnRequest set, the camera list is asked for through later rather than called here.
    if (traits_.listOnRequest) {
        session.later([](live::LiveSession& s) { (void)s.refreshCameraList(); });
    }
}

// The tile's camera or view is chosen from the first list that comes; the
// older generation gets the image set-up its own window sends after log-in.
void TileWidget::onCameraList(const live::CameraCatalogue& catalogue) {
    // Only the first list after the tile is ready picks the camera; cameraChosen_ is cleared again
    // when the session is replaced.
    if (cameraChosen_ || !source_) return;
    server_.reducedButtons = catalogue.kindTraits.reducedButtons;
    pictureFlip_ = catalogue.kindTraits.flip;
    toolbarModel_.setServer(server_);
    const live::CameraListModel& list = catalogue.cameras;
    const auto view = viewOf(*source_);
    // A camera is looked up by its zero-based number, so an address for camera 1 asks for position
    // of camera 0.
    const auto position = view ? list.positionOfView(*view) : list.positionOfCamera(source_->number - 1);
    if (!position) {
        // When the camera or view is missing, the tile shows it as disconnected. cameraChosen_
        // stays false, so a later list can still match.
        state_.disconnected("Not on this server", view ? "no such view" : "no such camera");
        stateChanged();
        return;
    }
    cameraChosen_ = true;
    state_.setCameraName(serverText_.decode(list.entry(*position).name));
    stateChanged();
    link_->session().later(
        [list, at = *position](live::LiveSession& session) { (void)session.select(list, at); });
    // The log-in image commands run after the selection is queued, on the same session.
    if (traits_.imageSetUpAtLogIn) {
        for (const live::ToolbarCommand& command : live::ToolbarModel::logInImageCommands()) run(command);
    }
}

// --- Toolbars ---

void TileWidget::toolbarClicked(live::ToolbarId toolbar, int index) {
    // Clicks are ignored until the session is ready.
    if (!ready_) return;
    const live::ToolbarOutcome outcome = toolbarModel_.press(toolbar, index);
    // The session hears of the I/O page only when the press changed the toolbar or its bottom row.
    if (outcome.toolbarChanged || outcome.bottomRowChanged) {
        link_->session().setIoPage({toolbarModel_.ioMode(), toolbarModel_.selectedModule()});
    }
    run(outcome.command);
    stateChanged();
}

void TileWidget::toolbarHeld(live::ToolbarId toolbar, int index, bool down) {
    if (!ready_) return;
    live::LiveSession& session = link_->session();
    // Releasing any button stops the held action at the toolbar's speed.
    if (!down) {
        session.setHeldAction(std::nullopt, toolbarModel_.speed());
        return;
    }
    // Only buttons that repeat while held and are enabled start a held action.
    if (!toolbarModel_.repeatsWhileHeld(toolbar, index) || !toolbarModel_.buttonEnabled(toolbar, index)) {
        return;
    }
    const live::ToolbarButton& button = live::toolbarButtons(toolbar)[static_cast<std::size_t>(index)];
    session.setHeldAction(button.action, toolbarModel_.speed());
}

// The live window's commands that a tile carries out; the camera-status
// page and the input monitor belong to the server's own live window.
void TileWidget::run(const live::ToolbarCommand& command) {
    using live::CommandKind;
    // Every command except a snapshot is queued through later on the current session, not run
    // here.
    live::LiveSession& target = link_->session();
    const auto image = [&target](const live::ImageCommand& image) {
        target.later([image](live::LiveSession& session) { (void)session.imageCommand(image); });
    };
    switch (command.kind) {
        case CommandKind::CameraMove:
            if (const auto action = command.action) {
                target.later([action = *action, speed = command.speed](live::LiveSession& session) {
                    (void)session.domeAction(action, speed, false);
                });
            }
            return;
        case CommandKind::GoPreset:
        case CommandKind::GoListedPreset:
            target.later([preset = command.preset, speed = command.speed](live::LiveSession& session) {
                (void)session.goPreset(preset, speed, false);
            });
            return;
        case CommandKind::SetQuality:
        case CommandKind::Monitoring:
        case CommandKind::SetImageSize: image(command.image); return;
        case CommandKind::TakeSnapshot: target.requestSnapshot(); return;
        case CommandKind::ForceOutput:
            target.later([module = command.module, output = command.output](live::LiveSession& session) {
                (void)session.forceOutput(module, output, false);
            });
            return;
        // Any other command kind is left to the server's own live window.
        default: return;
    }
}

// --- Drawing ---

void TileWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().base());
    // The live picture is drawn only when the state shows one and the draw succeeds. Otherwise the
    // held picture is tried, and then the state text.
    const bool live = state_.showsPicture() && drawPicture(painter, area);
    if (live) {
        drawAge(painter, area);
    } else if (!drawHeld(painter, area)) {
        drawStateText(painter, area);
    }
    drawCaption(painter);
    // The border follows the font: a height of 16 gives 2 pixels, and 4 when selected. Heights
    // under 8 still give 1.
    const int border = std::max(1, fontMetrics().height() / 8);
    QPen pen(selected_ ? palette().highlight().color() : palette().mid().color());
    pen.setWidth(selected_ ? border * 2 : border);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the pen so the whole stroke stays inside the tile. A width of
    // 4 insets it by 2, 2, -2, -2, and a width of 3 by 1, 1, -2, -2.
    painter.drawRect(area.adjusted(pen.width() / 2, pen.width() / 2, -(pen.width() + 1) / 2,
                                   -(pen.width() + 1) / 2));
}

bool TileWidget::drawPicture(QPainter& painter, const QRect& area) {
    if (!link_) return false;
    live::LiveSession& session = link_->session();
    const auto paint = session.lockPaint(kPaintTry);
    if (!paint) return false;
    const live::PictureView picture = session.picture();
    // A picture with no pixels or no size counts as not drawn, so the held picture or the state
    // text is drawn instead.
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return false;
    drawView(painter, area, picture);
    return true;
}

// While the session is made again, and until the fresh one's first
// picture: the last picture, dimmed, under the one line of the state (cut
// in the middle in a narrow tile, so that the countdown stays). Up to the
// first try the dropped session still has it; then the copy is drawn.
bool TileWidget::drawHeld(QPainter& painter, const QRect& area) {
    const TilePhase phase = state_.phase();
    // The held picture is drawn only while reconnecting, or when connected but the fresh session
    // has not yet sent its first picture.
    if (phase != TilePhase::Reconnecting && !(phase == TilePhase::Connected && !held_.empty())) {
        return false;
    }
    if (!drawPicture(painter, area)) {
        if (held_.empty()) return false;
        drawView(painter, area, held_.view());
    }
    drawDimmedLine(painter, area, plain(state_.text()));
    return true;
}

// A picture that stopped while its session stays up: dimmed, with its age.
void TileWidget::drawAge(QPainter& painter, const QRect& area) {
    if (const auto age = age_.text()) drawDimmedLine(painter, area, QString::fromStdString(*age));
}

// One line across the middle of the dimmed picture, cut in the middle in a
// narrow tile so that its end (a countdown, an age) stays.
void TileWidget::drawDimmedLine(QPainter& painter, const QRect& area, const QString& text) {
    painter.fillRect(area, QColor(0, 0, 0, platform::kDimmedPictureAlpha));
    const QFontMetrics metrics = fontMetrics();
    // The band is one font height plus 8 pixels, centred: with a font of 16 in a 200-pixel tile it
    // is 24 high, starting at y 88.
    const int height = metrics.height() + 8;
    const QRect band(area.x(), area.y() + (area.height() - height) / 2, area.width(), height);
    painter.fillRect(band, palette().base());
    painter.setPen(palette().windowText().color());
    const QRect room = band.adjusted(metrics.averageCharWidth(), 0, -metrics.averageCharWidth(), 0);
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideMiddle, room.width()));
}

// The bottom-up picture turned upright, fitted into the tile with its
// proportions kept.
void TileWidget::drawView(QPainter& painter, const QRect& area, const live::PictureView& picture) {
    // QImage wraps the pixels without copying them, so they must stay valid until drawImage;
    // drawPicture keeps the paint lock held around this.
    const QImage image(picture.pixels, picture.width, picture.height,
                       static_cast<qsizetype>(picture.stride), QImage::Format_BGR888);
    // A 704×576 picture in a 400×300 tile fits as 366×300 and starts 17 pixels from the left.
    const QSize fitted = QSize(picture.width, picture.height).scaled(area.size(), Qt::KeepAspectRatio);
    const QRect to(area.x() + (area.width() - fitted.width()) / 2,
                   area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    const QTransform toTile = QTransform::fromTranslate(to.x(), to.y())
                                  .scale(static_cast<double>(to.width()) / picture.width,
                                         static_cast<double>(to.height()) / picture.height);
    // This transform turns each row y into height - y, which stands the bottom-up rows upright.
    // When the source is already upside down, only the fit into the tile is applied.
    const QTransform upright(1, 0, 0, -1, 0, picture.height);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(live::sourceUpsideDown(pictureFlip_, picture.width, picture.height)
                             ? toTile
                             : upright * toTile);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

// Number, camera name and state over the top of the tile.
void TileWidget::drawCaption(QPainter& painter) {
    const QFontMetrics metrics = fontMetrics();
    // The band is one and a half font heights high.
    const QRect band(0, 0, width(), metrics.height() + metrics.height() / 2);
    QColor shade = palette().window().color();
    // An alpha of 200 out of 255 lets the picture show faintly under the caption.
    shade.setAlpha(200);
    painter.fillRect(band, shade);
    QString caption = QString::number(index_ + 1);
    if (state_.phase() != TilePhase::Empty) {
        caption += QStringLiteral("  ") + plain(state_.cameraName()) + QStringLiteral(" — ") +
                   plain(state_.stateWord());
    }
    if (!note_.empty()) caption += QStringLiteral("  ") + plain(note_);
    painter.setPen(palette().windowText().color());
    const QRect text = band.adjusted(metrics.averageCharWidth(), 0, -metrics.averageCharWidth(), 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(caption, Qt::ElideRight, text.width()));
}

void TileWidget::drawStateText(QPainter& painter, const QRect& area) {
    painter.setPen(palette().text().color());
    QString text = plain(state_.text());
    // The hint goes below the state text after a blank line.
    if (!state_.hint().empty()) text += QStringLiteral("\n\n") + plain(state_.hint());
    const int margin = fontMetrics().averageCharWidth() * 2;
    // The top margin of two font heights keeps the text below the caption band, which is one and a
    // half heights high.
    painter.drawText(area.adjusted(margin, fontMetrics().height() * 2, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, text);
}

// --- Mouse, menu, drops ---

void TileWidget::mousePressEvent(QMouseEvent* event) {
    // A click selects the tile through the wall before the base class handles it.
    if (handlers_.selected) handlers_.selected(index_);
    QWidget::mousePressEvent(event);
}

void TileWidget::mouseDoubleClickEvent(QMouseEvent*) {
    if (handlers_.toggleMaximised) handlers_.toggleMaximised(index_);
}

void TileWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (handlers_.selected) handlers_.selected(index_);
    if (handlers_.menu) handlers_.menu(index_, event->globalPos());
}

void TileWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry the tile mime type are accepted.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kTileMimeType))) event->acceptProposedAction();
}

void TileWidget::dropEvent(QDropEvent* event) {
    const QByteArray text = event->mimeData()->data(QString::fromLatin1(kTileMimeType));
    const auto parsed = parseAmbroUrl(text.toStdString());
    // Only live addresses are taken; any other drop is left unaccepted and does nothing.
    if (!parsed.url || parsed.url->mode != UrlMode::Live) return;
    event->acceptProposedAction();
    if (handlers_.dropped) handlers_.dropped(index_, *parsed.url);
}

}  // namespace ambro::workbench
