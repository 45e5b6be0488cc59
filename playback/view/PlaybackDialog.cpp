/*
 * Builds the playback window and ties its controls to a reconnecting session, a TimelinePlayer
 * made on that session and a WindowExport. The session reports from its own threads through the
 * observer methods, which queue each report onto the window's thread. Choosing a camera fills the
 * day tree, a day fills the file list and timeline, and a file or a timeline click starts playing.
 * A pacing timer then drives the player and pulls pictures into the view. When the connection
 * drops, the current place is saved; when a fresh session opens, the player is rebuilt and the
 * place restored.
 */
#include "playback/view/PlaybackDialog.h"

#include <QToolTip>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTextCharFormat>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "playback/PlaybackTime.h"

#include "playback/view/PictureView.h"
#include "playback/view/TimelineWidget.h"
#include "playback/view/WindowExport.h"

// Resources of a static library are registered by hand, from outside any
// namespace.
static void registerPlaybackResources() { Q_INIT_RESOURCE(playback_view); }

namespace ambro::playback {

namespace {

constexpr int kTimeColumnWidth = 160;
constexpr int kTimeTextHeight = 15;
constexpr int kIconSize = 48;
// Tree depth of a day item: root, year, month, day.
constexpr int kDayDepth = 3;
// A slider dragged and held this long seeks without waiting for the release.
constexpr std::chrono::milliseconds kSliderSettle{150};
// How many average characters of a camera's name the camera list shows.
constexpr int kWidestNameCharacters = 32;

// Renders the named SVG from the playback resources onto a 48 × 48 transparent pixmap, so every
// icon has that source size whatever the SVG's own size.
QIcon svgIcon(const QString& name) {
    QSvgRenderer renderer(QStringLiteral(":/playback/icons/") + name + QStringLiteral(".svg"));
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return QIcon(pixmap);
}

// Counts the parents above an item: a top-level item is 0, and a day under root, year and month is
// 3.
int depthOf(const QTreeWidgetItem* item) {
    int depth = 0;
    for (; item->parent(); item = item->parent()) ++depth;
    return depth;
}

// The command's text doubles as its tooltip.
QAction* addCommand(QToolBar* bar, const char* icon, const char* tip) {
    QAction* action = bar->addAction(svgIcon(QString::fromLatin1(icon)), QString::fromLatin1(tip));
    action->setToolTip(QString::fromLatin1(tip));
    return action;
}

// A click on the slider's groove moves it there rather than by a page.
class JumpingSliderStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        // With the left button set as absolute, Qt's slider moves straight to the clicked spot.
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// The file dialogs that ask where an export goes.
QString pickExportPath(QWidget* parent, bool folder, const QString& suggested) {
    if (folder) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Export the cameras into"),
                                                 suggested);
    }
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export"), suggested,
                                        QStringLiteral("Matroska video (*.mkv);;MP4 video (*.mp4)"));
}

constexpr char kRememberedCamera[] = "Camera";
constexpr char kRememberedSpeed[] = "Speed";
constexpr char kRememberedSplitter[] = "Splitter";

// Packs a date as year × 10000 + month × 100 + day, so day numbers sort in date order and 0 can
// stand for no day. dateOf() unpacks it by the same digits.
std::uint32_t dayNumberOf(const QDate& date) {
    return static_cast<std::uint32_t>(date.year() * 10000 + date.month() * 100 + date.day());
}

QDate dateOf(std::uint32_t day) {
    return QDate(static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100),
                 static_cast<int>(day % 100));
}

// Returns none when nothing was remembered or the text is not a whole number.
std::optional<int> numberIn(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const int value = QString::fromStdString(*text).toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

PlaybackDialog::PlaybackDialog(PlaybackSettings settings, PlaybackMessageFunction showMessage,
                               QWidget* parent, PlaybackMemory* memory,
                               PlaybackViewOptions options)
    : QDialog(parent),
      showMessage_(std::move(showMessage)),
      pickPath_(pickExportPath),
      exportSettings_(settings),
      serverText_(platform::ServerText::forEncodingOrDefault(settings.textEncoding)),
      memory_(memory) {
    registerPlaybackResources();
    buildControls();
    // The dialog is the session's observer; its report methods only queue work for the window's
    // thread.
    PlaybackObserver& observer = *this;
    link_ = std::make_unique<ReconnectingPlaybackSession>(std::move(settings), observer,
                                                          options.reconnect);
    // The player asks the session it was made for: it goes first.
    link_->setBeforeReplace([this](PlaybackSession&) {
        keptSpeed_ = player_->speed();
        keptMarks_ = player_->marks();
        player_.reset();
    });
    player_ = std::make_unique<TimelinePlayer>(session());
    export_ = std::make_unique<WindowExport>(
        this, [this](const QString& text) { showMessage_(this, text); },
        [this](const QString& text) { showSnapshotNote(text); });
    connectControls();
    // Speed and splitter are recalled here; the camera waits until the session lists its cameras.
    if (memory_) {
        if (const auto speed = numberIn(memory_->recall(kRememberedSpeed))) player_->setSpeed(*speed);
        recallSplitter();
    }
    showSpeed();
    // An application-wide filter sees key presses in every child control, and eventFilter() picks
    // out those of this window.
    QApplication::instance()->installEventFilter(this);
    reconnectNow_ = platform::setUpReconnecting(
        *this, reconnectTimer_, std::chrono::milliseconds(kReconnectPoll),
        pictureView_->connectionBanner(), [this] { reconnectTick(); }, [this] { reconnectNow(); });
    connectingTimer_.start(kConnectingTick);
    // The session is started last, once the controls, player and timers exist for the reports it
    // will queue.
    link_->start();
    if (link_->reconnector().enabled()) reconnectTimer_.start();
}

// The key filter goes first; the export and the player are destroyed before the session is closed.
PlaybackDialog::~PlaybackDialog() {
    QApplication::instance()->removeEventFilter(this);
    export_.reset();
    player_.reset();
    link_->close();
}

void PlaybackDialog::buildControls() {
    setWindowTitle(QStringLiteral("RPB"));
    resize(900, 600);

    evenRowIcon_ = svgIcon(QStringLiteral("row-even"));
    oddRowIcon_ = svgIcon(QStringLiteral("row-odd"));
    playedIcon_ = svgIcon(QStringLiteral("row-played"));
    failedIcon_ = svgIcon(QStringLiteral("row-failed"));

    auto* commands = new QToolBar(this);
    commands->setIconSize(QSize(24, 24));
    playAction_ = addCommand(commands, "play", "Play Selected File");
    pauseAction_ = addCommand(commands, "pause", "Pause Play");
    stopAction_ = addCommand(commands, "stop", "Stop Play File");
    exitAction_ = addCommand(commands, "exit", "Exit Rpb");
    snapshotAction_ = addCommand(commands, "snapshot", "Snapshot");
    // Export is a menu button: the button itself exports, and its menu picks the cameras.
    exportAction_ = new QAction(QStringLiteral("Export..."), this);
    exportAction_->setToolTip(QStringLiteral("Export the marked range, or the file shown (E)"));
    exportMenu_ = new QMenu(this);
    auto* exportButton = new QToolButton(this);
    exportButton->setDefaultAction(exportAction_);
    exportButton->setMenu(exportMenu_);
    exportButton->setPopupMode(QToolButton::MenuButtonPopup);
    commands->addWidget(exportButton);
    commands->addSeparator();
    playOnAction_ = commands->addAction(QStringLiteral("Play On"));
    playOnAction_->setCheckable(true);
    playOnAction_->setChecked(true);
    playOnAction_->setToolTip(QStringLiteral("Play on into the next file and day"));
    speedText_ = new QLabel(this);
    speedText_->setMinimumWidth(150);
    speedText_->setToolTip(QStringLiteral("Speed: [ slower, ] faster"));
    commands->addWidget(speedText_);
    goToEdit_ = new QDateTimeEdit(this);
    goToEdit_->setCalendarPopup(true);
    goToEdit_->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    goToEdit_->setToolTip(QStringLiteral("Go to a date and time"));
    commands->addWidget(goToEdit_);
    goToButton_ = new QPushButton(QStringLiteral("Go"), this);
    commands->addWidget(goToButton_);
    noteText_ = new QLabel(this);
    noteText_->setTextFormat(Qt::PlainText);
    commands->addWidget(noteText_);

    cameraList_ = new QComboBox(this);
    dayTree_ = new QTreeWidget(this);
    dayTree_->setHeaderHidden(true);
    fileList_ = new QTreeWidget(this);
    fileList_->setHeaderLabels({QStringLiteral("Time")});
    fileList_->setRootIsDecorated(false);
    fileList_->header()->setStretchLastSection(false);
    fileList_->setColumnWidth(0, kTimeColumnWidth);
    // This runs before the player exists, and clearDayTree() skips the player in that case.
    clearDayTree();

    auto* choices = new QWidget(this);
    auto* choiceLayout = new QVBoxLayout(choices);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->addWidget(cameraList_);
    choiceLayout->addWidget(dayTree_, 1);
    choiceLayout->addWidget(fileList_, 1);

    pictureView_ = new PictureView(this);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(choices);
    splitter_->addWidget(pictureView_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, 680});

    timeText_ = new QLabel(QStringLiteral("TimStamp"), this);
    timeText_->setFixedHeight(kTimeTextHeight);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setStyle(new JumpingSliderStyle(slider_->style()));
    slider_->setTracking(true);
    // The slider stays disabled until something plays; startPlaying() enables it.
    slider_->setEnabled(false);
    timeline_ = new TimelineWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(commands);
    layout->addWidget(splitter_, 1);
    layout->addWidget(timeText_);
    layout->addWidget(slider_);
    layout->addWidget(timeline_);
    showPlay(true);
}

void PlaybackDialog::connectControls() {
    connect(&connectingTimer_, &QTimer::timeout, this, [this] { onConnectingTick(); });
    connect(&pacingTimer_, &QTimer::timeout, this, [this] { onPace(); });
    connect(cameraList_, &QComboBox::activated, this, [this](int index) { onCameraChosen(index); });
    connect(dayTree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { onDayChosen(item); });
    connect(dayTree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { onDayChosen(item); });
    connect(fileList_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { onFileChosen(item); });
    connect(fileList_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { onFileChosen(item); });
    connect(playAction_, &QAction::triggered, this, [this] { onPlay(); });
    // Pause also runs onPlay(), which toggles pausing while a file is active.
    connect(pauseAction_, &QAction::triggered, this, [this] { onPlay(); });
    connect(stopAction_, &QAction::triggered, this, [this] { onStop(); });
    connect(exitAction_, &QAction::triggered, this, [this] { reject(); });
    connect(snapshotAction_, &QAction::triggered, this, [this] { pressKey(PlaybackKey::Snapshot); });
    connect(exportAction_, &QAction::triggered, this, [this] { pressKey(PlaybackKey::Export); });
    connect(playOnAction_, &QAction::toggled, this,
            [this](bool on) { player_->options().playOn = on; });
    connect(&probeTimer_, &QTimer::timeout, this, [this] { onProbe(); });
    connect(goToButton_, &QPushButton::clicked, this, [this] { onGoTo(); });
    // The sizes are remembered joined by commas, such as "220,680", which recallSplitter() reads
    // back.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        QStringList sizes;
        for (const int size : splitter_->sizes()) sizes << QString::number(size);
        remember(kRememberedSplitter, sizes.join(QLatin1Char(',')).toStdString());
    });
    timeline_->clicked = [this](DayMs at) { onTimelineClicked(at); };
    // A dragged range is marked on the day shown, as moments of that day.
    timeline_->rangeMarked = [this](DayMs from, DayMs to) {
        player_->marks().mark({shownDay_, from}, {shownDay_, to});
        showMarks();
    };
    // A drag seeks where it settles and where it is let go; a click, a key
    // or a page step at once.
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSliderSettle);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // movingSlider_ is set while the window moves the slider itself, so those moves never
        // seek.
        if (movingSlider_) return;
        if (slider_->isSliderDown()) {
            // While the slider is held, each move restarts the 150 ms timer, so a seek waits for
            // the drag to rest.
            settleTimer_.start();
        } else {
            onSeek(position);
        }
    });
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        // A timeout after the release does nothing; sliderReleased handles that position.
        if (!slider_->isSliderDown()) return;
        draggedTo_ = slider_->value();
        onSeek(*draggedTo_);
    });
    // A press on the groove has moved the slider there (and sought) before
    // the slider counts as held.
    connect(slider_, &QSlider::sliderPressed, this, [this] { draggedTo_ = slider_->value(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        settleTimer_.stop();
        // Seeks only if the release is not where the last settled seek went: a drag that rested at
        // 500 and was let go at 500 seeks once.
        if (draggedTo_ != slider_->value()) onSeek(slider_->value());
        draggedTo_.reset();
    });
}

// The timers, the key filter, the export and the session are all stopped before QDialog::done
// closes the window.
void PlaybackDialog::done(int result) {
    connectingTimer_.stop();
    pacingTimer_.stop();
    settleTimer_.stop();
    probeTimer_.stop();
    reconnectTimer_.stop();
    QApplication::instance()->removeEventFilter(this);
    export_->cancel();
    link_->close();
    QDialog::done(result);
}

// Keys typed into the window's own controls count, except in the go-to
// field and in a list that has dropped down.
bool PlaybackDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Keys of other windows, of an open popup, or of the go-to editor and its parts keep their
    // usual meaning.
    if (!widget || widget->window() != this || QApplication::activePopupWidget() ||
        goToEdit_->isAncestorOf(widget) || widget == goToEdit_) {
        return false;
    }
    const auto* keyEvent = static_cast<const QKeyEvent*>(event);
    const auto key = playbackKeyOf(keyEvent->key(), keyEvent->modifiers());
    // Keys with no playback meaning pass on; a playback key is consumed here.
    if (!key) return false;
    pressKey(*key);
    return true;
}

void PlaybackDialog::pressKey(PlaybackKey key) {
    using namespace std::chrono_literals;
    // While the session is made again, the place to come back to stays as
    // it was when the connection dropped.
    if (reconnecting_) return;
    bool moved = false;
    switch (key) {
        case PlaybackKey::PlayPause: onPlay(); return;
        // Jumps, steps and day or file moves report whether the player moved; a move starts pacing
        // below.
        case PlaybackKey::Back10s: moved = player_->jumpBy(-10s); break;
        case PlaybackKey::Forward10s: moved = player_->jumpBy(10s); break;
        case PlaybackKey::BackMinute: moved = player_->jumpBy(-1min); break;
        case PlaybackKey::ForwardMinute: moved = player_->jumpBy(1min); break;
        case PlaybackKey::PictureBack:
            if (player_->paused()) moved = player_->stepBack();
            break;
        case PlaybackKey::PictureForward:
            if (player_->paused()) moved = player_->stepForward();
            break;
        case PlaybackKey::Slower: changeSpeed(-1); return;
        case PlaybackKey::Faster: changeSpeed(1); return;
        case PlaybackKey::DayStart: moved = player_->toDayStart(); break;
        case PlaybackKey::DayEnd: moved = player_->toDayEnd(); break;
        case PlaybackKey::PreviousFile: moved = player_->toPreviousFile(); break;
        case PlaybackKey::NextFile: moved = player_->toNextFile(); break;
        case PlaybackKey::Snapshot:
            // Paused, no picture comes: the one shown is saved.
            if (player_->active() && player_->paused()) {
                session().picturePath().saveSnapshotOf(pictureView_->picture());
            } else {
                session().requestSnapshot();
            }
            return;
        case PlaybackKey::MarkStart: player_->markStart(); showMarks(); return;
        case PlaybackKey::MarkEnd: player_->markEnd(); showMarks(); return;
        case PlaybackKey::Export: startExport(); return;
    }
    // A move made from a stopped or finished state restarts the pacing timer; one made while
    // playing just goes on.
    if (moved && !pacingTimer_.isActive()) startPlaying();
}

// The session's threads: each report is handed to the window's thread. A
// report still queued when the window goes is dropped with it.
void PlaybackDialog::openingFinished(int status) {
    QMetaObject::invokeMethod(this, [this, status] { onOpeningFinished(status); },
                              Qt::QueuedConnection);
}

void PlaybackDialog::sessionEnded() {
    QMetaObject::invokeMethod(this, [this] { onSessionEnded(); }, Qt::QueuedConnection);
}

void PlaybackDialog::pictureShown(int shownFrames) {
    QMetaObject::invokeMethod(this, [this, shownFrames] { onPictureShown(shownFrames); },
                              Qt::QueuedConnection);
}

void PlaybackDialog::snapshotSaved(const std::filesystem::path& path) {
    const QString text = QString::fromStdString(path.string());
    QMetaObject::invokeMethod(this, [this, text] { showSnapshotNote(text); },
                              Qt::QueuedConnection);
}

// The state is read again on the window's thread: a report that waited in
// the queue is never older than what the window shows.
void PlaybackDialog::connectionStateChanged(const platform::ConnectionState&) {
    QMetaObject::invokeMethod(this, [this] { onConnectionState(link_->state()); },
                              Qt::QueuedConnection);
}

void PlaybackDialog::snapshotFailed(const std::string& why) {
    const QString text = QStringLiteral("Snapshot not saved: ") + QString::fromStdString(why);
    QMetaObject::invokeMethod(this, [this, text] { showSnapshotNote(text); },
                              Qt::QueuedConnection);
}

void PlaybackDialog::showSnapshotNote(const QString& text) {
    // The note appears for three seconds as a tooltip at the picture's centre.
    constexpr int kShownMs = 3000;
    QToolTip::showText(pictureView_->mapToGlobal(pictureView_->rect().center()), text,
                       pictureView_, {}, kShownMs);
}

void PlaybackDialog::onConnectingTick() {
    // Cycles through 1 to 9 dots and then none: tick 10 shows 0 and tick 11 shows 1.
    pictureView_->showConnecting(++connectingTicks_ % 10);
}

void PlaybackDialog::onOpeningFinished(int status) {
    connectingTimer_.stop();
    pictureView_->showConnecting(-1);
    // Any status other than open ends the window with that status's message.
    if (status != opening::kOpen) {
        const std::string_view message = openingFailureMessage(status);
        showMessage_(this, QString::fromLatin1(message.data(),
                                                   static_cast<qsizetype>(message.size())));
        reject();
        return;
    }
    opened_ = true;
    // An opening ends any outage, so keys and controls work again.
    reconnecting_ = false;
    setChoicesEnabled(true);
    setPlayingEnabled(true);
    cameras_ = session().cameras();
    cameraList_->clear();
    // Long names are cut in the middle for the list; the whole name is the
    // item's tooltip.
    const int widest = cameraList_->fontMetrics().averageCharWidth() * kWidestNameCharacters;
    for (const auto& camera : cameras_) {
        const QString name = QString::fromStdString(serverText_.decode(camera.name));
        cameraList_->addItem(cameraList_->fontMetrics().elidedText(name, Qt::ElideMiddle, widest));
        cameraList_->setItemData(cameraList_->count() - 1, name, Qt::ToolTipRole);
    }
    // The first camera is made current, or none when the recorder lists no cameras.
    cameraList_->setCurrentIndex(cameras_.empty() ? -1 : 0);
    fillExportMenu();
    fillDayTree();
    // A place saved at an outage is used once and then cleared; otherwise the remembered camera
    // and any startAt() request apply.
    if (const auto place = std::exchange(restore_, std::nullopt)) return restorePlace(*place);
    recallCamera();
    applyStart();
}

void PlaybackDialog::clearDayTree() {
    dayTree_->clear();
    fileList_->clear();
    rows_.clear();
    shownDay_ = 0;
    probeTimer_.stop();
    // The player is told the day is gone, and the timeline is cleared with it.
    if (player_) {
        player_->showDay(0, {});
        timeline_->setTimeline(player_->timeline());
    }
    // Every tree has this root, and the years, months and days hang under it.
    dayTree_->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Rpb Date")}));
}

void PlaybackDialog::fillDayTree() {
    clearDayTree();
    QTreeWidgetItem* root = dayTree_->topLevelItem(0);
    // Days are grouped by the texts buildDayTree() gives them; dayItemOf() matches the same texts
    // and onDayChosen() reads them back.
    for (const auto& year : buildDayTree(session().recordingDays()).years) {
        auto* yearItem = new QTreeWidgetItem(root, {QString::fromStdString(year.text)});
        for (const auto& month : year.months) {
            auto* monthItem = new QTreeWidgetItem(yearItem, {QString::fromStdString(month.text)});
            for (const auto& day : month.days) {
                new QTreeWidgetItem(monthItem, {QString::fromStdString(day)});
            }
        }
    }
    // The tree is fully expanded, and markCalendar() then bolds the same days in the go-to
    // calendar.
    dayTree_->expandAll();
    markCalendar();
}

QTreeWidgetItem* PlaybackDialog::dayItemOf(std::uint32_t day) const {
    const auto wanted = recordingDayOf(day);
    QTreeWidgetItem* root = dayTree_->topLevelItem(0);
    // Each level descends only into the item whose text equals the wanted year, month or day. A
    // day number that recordingDayOf() cannot name finds nothing.
    for (int y = 0; wanted && root && y < root->childCount(); ++y) {
        QTreeWidgetItem* year = root->child(y);
        for (int m = 0; year->text(0).toStdString() == wanted->year && m < year->childCount(); ++m) {
            QTreeWidgetItem* month = year->child(m);
            for (int d = 0; month->text(0).toStdString() == wanted->month && d < month->childCount(); ++d) {
                if (month->child(d)->text(0).toStdString() == wanted->day) return month->child(d);
            }
        }
    }
    return nullptr;
}

// Recording days in the go-to calendar stand out; the others are grey.
void PlaybackDialog::markCalendar() {
    QCalendarWidget* calendar = goToEdit_->calendarWidget();
    if (!calendar) return;
    // A null date clears every date's format, so the marks left by a previous camera go.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat empty;
    empty.setForeground(Qt::gray);
    for (int weekday = Qt::Monday; weekday <= Qt::Sunday; ++weekday) {
        calendar->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(weekday), empty);
    }
    QTextCharFormat recorded;
    recorded.setFontWeight(QFont::Bold);
    recorded.setForeground(palette().windowText());
    for (const auto& day : buildDayTree(session().recordingDays()).days()) {
        calendar->setDateTextFormat(dateOf(day.number()), recorded);
    }
}

void PlaybackDialog::onCameraChosen(int index) {
    // An index from a cleared or stale list is ignored.
    if (index < 0 || index >= static_cast<int>(cameras_.size())) return;
    // Playback stops and the tree empties before the session switches camera; the tree fills again
    // only when the switch succeeds.
    onStop();
    clearDayTree();
    const int number = cameras_[static_cast<std::size_t>(index)].number;
    if (session().selectCamera(number)) fillDayTree();
    // The camera is remembered even when selecting it failed.
    remember(kRememberedCamera, std::to_string(number));
    checkExportCamera(number);
}

void PlaybackDialog::onDayChosen(QTreeWidgetItem* item) {
    // Only leaf items at day depth are days; clicks on the root, a year or a month do nothing.
    if (!item || item->childCount() > 0 || depthOf(item) != kDayDepth) return;
    const RecordingDay day{item->parent()->parent()->text(0).toStdString(),
                           item->parent()->text(0).toStdString(), item->text(0).toStdString()};
    const auto rows = session().chooseDay(day);
    fileList_->clear();
    rows_.clear();
    // A day the session cannot open leaves the file list empty.
    if (!rows) return;
    showDay(day.number(), *rows);
}

// The day's rows in the file list and its timeline; its files are then
// looked at for their times one by one.
void PlaybackDialog::showDay(std::uint32_t day, const std::vector<TimeCodeRow>& rows) {
    fileList_->clear();
    rows_ = rows;
    shownDay_ = day;
    // Rows alternate between two icons; probing, playing and choosing later replace a row's icon.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto* row = new QTreeWidgetItem(fileList_, {QString::fromStdString(rows_[i].text)});
        row->setIcon(0, i % 2 == 0 ? evenRowIcon_ : oddRowIcon_);
    }
    player_->showDay(day, rows_);
    timeline_->setTimeline(player_->timeline());
    showMarks();
    if (QTreeWidgetItem* item = dayItemOf(day)) {
        // Selecting the day in the tree here emits no signals, so it is not taken as a new choice.
        const QSignalBlocker blocker(dayTree_);
        dayTree_->setCurrentItem(item);
    }
    goToEdit_->setDate(dateOf(day));
    // The probe timer then goes through the day's files, one per tick, in onProbe().
    probeTimer_.start(kProbeTick);
}

void PlaybackDialog::onProbe() {
    // The timer stops once probeNext() reports nothing left to look at; the timeline is redrawn
    // either way.
    if (!player_->probeNext()) probeTimer_.stop();
    timeline_->setTimeline(player_->timeline());
    for (const auto& file : player_->timeline().files()) {
        QTreeWidgetItem* row = fileList_->topLevelItem(static_cast<int>(file.row));
        // Here row icons change only for failures; played rows are marked when they play.
        if (row && file.failed) row->setIcon(0, failedIcon_);
    }
}

// A row of the file list: while playing, that file plays at once.
void PlaybackDialog::onFileChosen(QTreeWidgetItem* item) {
    const int index = item ? fileList_->indexOfTopLevelItem(item) : -1;
    // Rows without a file, or rows chosen while nothing plays, are ignored; Play starts a first
    // file instead.
    if (index < 0 || index >= static_cast<int>(rows_.size()) || !player_->active()) return;
    if (const auto file = player_->timeline().fileOfRow(static_cast<std::size_t>(index))) {
        if (player_->playFile(*file)) item->setIcon(0, playedIcon_);
    }
    onProbe();
}

void PlaybackDialog::onPlay() {
    // While a file is active, Play and Pause only toggle pausing; otherwise the current row's file
    // is opened.
    if (player_->active()) {
        player_->setPaused(!player_->paused());
        // Paused, the window shows at once the last picture that came, and
        // steps go from there.
        if (player_->paused()) onPictureShown(0);
        showPlay(player_->paused());
        // Unpausing a finished file restarts the pacing timer that endPlaying() stopped.
        if (!pacingTimer_.isActive()) startPlaying();
        return;
    }
    QTreeWidgetItem* row = fileList_->currentItem();
    const int index = row ? fileList_->indexOfTopLevelItem(row) : -1;
    const auto file = index < 0 ? std::nullopt
                                : player_->timeline().fileOfRow(static_cast<std::size_t>(index));
    if (!file) return;
    if (player_->playFile(*file)) {
        row->setIcon(0, playedIcon_);
        movingSlider_ = true;
        // The slider spans the opened file's frames, and movingSlider_ keeps these moves from
        // seeking.
        slider_->setRange(0, static_cast<int>(player_->openFiles().back().information.frameCount));
        slider_->setValue(0);
        movingSlider_ = false;
        startPlaying();
    } else if (player_->timeline().files()[*file].failed) {
        row->setIcon(0, failedIcon_);
    }
}

void PlaybackDialog::startPlaying() {
    slider_->setEnabled(true);
    // takingPictures_ lets onPictureShown() pull pictures from now on; onStop() clears it.
    takingPictures_ = true;
    showPlay(player_->paused());
    pacingTimer_.start(kPacingTick);
}

void PlaybackDialog::onPace() {
    // Each pacing tick advances the player once, then follows its day and shows its speed.
    switch (player_->pace()) {
        case TimelinePlayer::Tick::Finished:
            // The last picture stays; Play has nothing further to play.
            player_->setPaused(true);
            // endPlaying() leaves the picture in place; only onStop() clears it.
            endPlaying();
            break;
        case TimelinePlayer::Tick::Failed: endPlaying(); break;
        case TimelinePlayer::Tick::Idle:
        case TimelinePlayer::Tick::Playing: break;
    }
    followPlayer();
    showSpeed();
}

// Playing went on into another day: the tree, the list and the timeline
// follow it.
void PlaybackDialog::followPlayer() {
    // Day 0 means the player has no day, and a day without rows is left unshown.
    if (player_->day() != shownDay_ && player_->day() != 0) {
        const std::uint32_t day = player_->day();
        if (const auto rows = player_->rowsOf(day)) showDay(day, *rows);
    }
}

// Playing ran to the last recording or the session ended.
void PlaybackDialog::endPlaying() {
    pacingTimer_.stop();
    showPlay(true);
    // The choices come back so that another camera, day or file can be picked.
    setChoicesEnabled(true);
}

void PlaybackDialog::onStop() {
    pacingTimer_.stop();
    takingPictures_ = false;
    slider_->setEnabled(false);
    showPlay(true);
    const bool wasActive = player_->active();
    player_->stop();
    // With nothing playing and nothing active, the picture and time are left as they are.
    if (!wasActive && !session().playing()) return;
    // If the session cannot stop, the picture stays.
    if (!session().stop()) return;
    pictureView_->clearPicture();
    setChoicesEnabled(true);
    timeText_->clear();
    timeline_->setPosition(std::nullopt);
}

// The slider names a frame of the file shown.
void PlaybackDialog::onSeek(int position) {
    if (player_->goToFrame(position)) showPlay(player_->paused());
}

void PlaybackDialog::onPictureShown(int) {
    // Reports after the session ended, or while stopped, are ignored.
    if (ending_ || !takingPictures_) return;
    pictureView_->takePicture([this](media::Picture& picture) {
        return player_->takePicture(picture);
    });
    if (const auto frame = player_->shownFrame()) {
        // The range is set to the count the player reports for the shown file, without seeking.
        if (slider_->maximum() != frame->second) {
            movingSlider_ = true;
            slider_->setRange(0, frame->second);
            movingSlider_ = false;
        }
        // The slider sits one past the shown frame's index, so frame 0 puts it at 1. A held slider
        // is not moved under the user.
        if (!slider_->isSliderDown()) moveSlider(frame->first + 1);
    }
    if (const auto time = player_->pictureTime()) {
        timeText_->setText(QString::fromStdString(pictureTimeText(*time)));
    }
    const auto at = player_->position();
    // The timeline shows a position only when the player is on the day it displays.
    timeline_->setPosition(at && at->day == shownDay_ ? std::optional(at->at) : std::nullopt);
    if (const auto file = player_->shownFile()) {
        const std::size_t row = player_->timeline().files()[*file].row;
        QTreeWidgetItem* item = fileList_->topLevelItem(static_cast<int>(row));
        // The list follows the file that is playing, without signals, so this is not taken as a
        // click.
        if (item && fileList_->currentItem() != item) {
            const QSignalBlocker blocker(fileList_);
            fileList_->setCurrentItem(item);
            item->setIcon(0, playedIcon_);
        }
    }
}

void PlaybackDialog::onTimelineClicked(DayMs at) {
    // With no day shown there is nothing to play.
    if (shownDay_ == 0) return;
    if (player_->playAt(at)) startPlaying();
}

// The date and time typed, or picked from the calendar.
void PlaybackDialog::onGoTo() {
    const QDateTime wanted = goToEdit_->dateTime();
    // The typed date becomes a day number and must be a recording day; otherwise the status line
    // says so and nothing moves.
    const std::uint32_t day = dayNumberOf(wanted.date());
    const auto days = session().recordingDays();
    if (std::find(days.begin(), days.end(), day) == days.end()) {
        noteText_->setText(QStringLiteral("No recordings on ") +
                           wanted.date().toString(QStringLiteral("yyyy/MM/dd")));
        return;
    }
    // A valid date clears any earlier note.
    noteText_->clear();
    if (day != shownDay_) {
        // A day other than the one shown is opened first; if it cannot be opened, nothing plays.
        const auto rows = session().chooseDay(*recordingDayOf(day));
        if (!rows) return;
        showDay(day, *rows);
    }
    // The time of day is passed in milliseconds: 01:30:00 gives 5400000.
    onTimelineClicked(wanted.time().msecsSinceStartOfDay());
}

void PlaybackDialog::startAt(int camera, const platform::DateTime& at) {
    // The request is kept until the session has opened; applyStart() uses it once.
    start_ = {camera, at};
    if (opened_) applyStart();
}

// The camera chosen, then the moment through the go-to field.
void PlaybackDialog::applyStart() {
    if (!start_) return;
    // The request is cleared before use, so it runs only once.
    const auto [camera, at] = *start_;
    start_.reset();
    const auto found = std::find_if(cameras_.begin(), cameras_.end(),
                                    [camera](const CameraEntry& entry) { return entry.number == camera; });
    if (found == cameras_.end()) {
        showMessage_(this, QStringLiteral("This recorder has no camera %1").arg(camera));
        return;
    }
    const int index = static_cast<int>(found - cameras_.begin());
    cameraList_->setCurrentIndex(index);
    onCameraChosen(index);
    const QDateTime wanted(QDate(at.year, at.month, at.day), QTime(at.hour, at.minute, at.second));
    goToEdit_->setDateTime(wanted);
    onGoTo();
    // If nothing plays after the go-to, no recording covered that moment.
    if (!player_->active()) {
        showMessage_(this, QStringLiteral("No recording of camera %1 at %2")
                               .arg(camera)
                               .arg(wanted.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
    }
}

void PlaybackDialog::changeSpeed(int step) {
    // The player is given one step more or less, and the speed it then reports is what is
    // remembered and shown.
    player_->setSpeed(player_->speed() + step);
    remember(kRememberedSpeed, std::to_string(player_->speed()));
    showSpeed();
}

void PlaybackDialog::showSpeed() {
    QString text = QStringLiteral("Speed ") + QString::fromStdString(TimelinePlayer::speedText(player_->speed()));
    if (player_->keyFramesOnly()) text += QStringLiteral(" (key frames only)");
    // The text is set only on a change, since every pacing tick calls this.
    if (speedText_->text() != text) speedText_->setText(text);
}

void PlaybackDialog::showMarks() {
    const MarkedRange& marks = player_->marks();
    // Marks on a day other than the one shown are not drawn.
    const auto onDay = [&](const std::optional<RecordingMoment>& moment) -> std::optional<DayMs> {
        if (!moment || moment->day != shownDay_) return std::nullopt;
        return moment->at;
    };
    timeline_->setMarkedRange(onDay(marks.start()), onDay(marks.end()));
}

void PlaybackDialog::remember(const std::string& name, const std::string& value) {
    if (memory_) memory_->keep(name, value);
}

void PlaybackDialog::recallSplitter() {
    const auto text = memory_->recall(kRememberedSplitter);
    if (!text) return;
    QList<int> sizes;
    for (const QString& part : QString::fromStdString(*text).split(QLatin1Char(','))) {
        bool ok = false;
        const int size = part.toInt(&ok);
        // Any part that is not a non-negative number drops the whole remembered layout.
        if (!ok || size < 0) return;
        sizes << size;
    }
    // The layout is used only when it has one size per pane.
    if (sizes.size() == splitter_->count()) splitter_->setSizes(sizes);
}

void PlaybackDialog::recallCamera() {
    const auto number = memory_ ? numberIn(memory_->recall(kRememberedCamera)) : std::nullopt;
    if (!number) return;
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        // Index 0 is left as opening set it; any other index is made current and chosen.
        if (cameras_[i].number == *number && i != 0) {
            cameraList_->setCurrentIndex(static_cast<int>(i));
            onCameraChosen(static_cast<int>(i));
        }
    }
}

void PlaybackDialog::moveSlider(int position) {
    movingSlider_ = true;
    slider_->setValue(position);
    movingSlider_ = false;
}

void PlaybackDialog::onSessionEnded() {
    // Only the first end counts; later reports find ending_ already set.
    if (ending_) return;
    ending_ = true;
    pacingTimer_.stop();
    probeTimer_.stop();
    showMessage_(this, QString::fromLatin1(kDisconnectedMessage.data(),
                                               static_cast<qsizetype>(kDisconnectedMessage.size())));
    reject();
}

// --- Reconnecting ---

// Makes the next try when it is due. An outage is taken in first, so the
// place is kept from the session it happened to before a try replaces it.
void PlaybackDialog::reconnectTick() {
    if (ending_) return;
    // The state is shown before the poll, so an outage saves its place while the old session is
    // still there. It is shown again after the poll for the outcome of the try.
    onConnectionState(link_->state());
    // poll() true means a fresh session replaced the old one. The replace hook dropped the old
    // player, so a new one is built.
    if (link_->poll()) renewPlayer();
    onConnectionState(link_->state());
}

void PlaybackDialog::reconnectNow() {
    // Ignored once the window is ending, or when reconnecting is off.
    if (ending_ || !link_->reconnector().enabled()) return;
    link_->reconnectNow();
    reconnectTick();
}

// The system's words for what ended the session, then the state, over the
// last picture, dimmed.
void PlaybackDialog::onConnectionState(const platform::ConnectionState& state) {
    if (ending_) return;
    // The outage begins once, on the first reconnecting state.
    if (state.phase == platform::ConnectionState::Phase::Reconnecting && !reconnecting_) {
        beginOutage();
    }
    pictureView_->setConnectionLine(platform::reconnectingLine(state));
}

// Nothing is asked of the ended session any more; the choices wait for the
// fresh one, which comes back to where the user was.
void PlaybackDialog::beginOutage() {
    reconnecting_ = true;
    // The place is taken only after an opening and only once per outage, so a later try that drops
    // again keeps the first place.
    if (opened_ && !restore_) restore_ = placeNow();
    // Timers that would ask the ended session stop, and every control that would start something
    // is disabled.
    pacingTimer_.stop();
    probeTimer_.stop();
    settleTimer_.stop();
    setChoicesEnabled(false);
    setPlayingEnabled(false);
    slider_->setEnabled(false);
}

PlaybackDialog::Place PlaybackDialog::placeNow() const {
    Place place;
    const int index = cameraList_->currentIndex();
    // Camera 0 stands for no current camera, and restorePlace() then adds no note.
    place.camera = index >= 0 && index < static_cast<int>(cameras_.size())
                       ? cameras_[static_cast<std::size_t>(index)].number
                       : 0;
    place.day = shownDay_;
    if (player_->active()) {
        place.at = player_->position();
        place.row = player_->shownRow();
        place.paused = player_->paused();
        // The player's own day wins over the day shown, since playing may have run into another
        // day.
        if (place.at) place.day = place.at->day;
    }
    return place;
}

// A fresh session has a fresh player, with the speed, the marks and "Play
// On" of the one before.
void PlaybackDialog::renewPlayer() {
    player_ = std::make_unique<TimelinePlayer>(session());
    player_->setSpeed(keptSpeed_);
    player_->marks() = keptMarks_;
    // Play On is read from the button, which outlives any player.
    player_->options().playOn = playOnAction_->isChecked();
}

// The same camera, day and file at the last picture shown, paused if it
// was; what is no longer on the server is said in the status line.
void PlaybackDialog::restorePlace(const Place& place) {
    noteText_->clear();
    const auto found = std::find_if(cameras_.begin(), cameras_.end(), [&](const CameraEntry& entry) {
        return entry.number == place.camera;
    });
    if (found == cameras_.end()) {
        pictureView_->clearPicture();
        // Camera 0 means no camera was chosen, which needs no note.
        if (place.camera != 0) {
            noteText_->setText(QStringLiteral("Camera %1 is no longer on the server").arg(place.camera));
        }
        return;
    }
    const int index = static_cast<int>(found - cameras_.begin());
    cameraList_->setCurrentIndex(index);
    onCameraChosen(index);
    if (session().ended()) {
        // Dropped again on the way: the next session comes back here.
        noteText_->clear();
        restore_ = place;
        return;
    }
    if (!returnToDay(place)) {
        pictureView_->clearPicture();
        timeText_->clear();
    }
}

// True when playing is back at the place's picture.
bool PlaybackDialog::returnToDay(const Place& place) {
    // There is nothing to go back to without a day.
    if (place.day == 0) return false;
    const QString date = dateOf(place.day).toString(QStringLiteral("yyyy/MM/dd"));
    const auto days = session().recordingDays();
    if (std::find(days.begin(), days.end(), place.day) == days.end()) {
        noteText_->setText(QStringLiteral("No recordings on %1 any more").arg(date));
        return false;
    }
    const auto day = recordingDayOf(place.day);
    const auto rows = day ? session().chooseDay(*day) : std::nullopt;
    // A failed request ends the session, which is reported on its own.
    if (!rows) return false;
    showDay(place.day, *rows);
    // Without a picture position or a row, the day is shown but nothing plays.
    if (!place.at || !place.row) return false;
    // The row is found again by value among the day's new rows, not by its old index.
    const auto row = std::find(rows->begin(), rows->end(), *place.row);
    const auto file = row == rows->end()
                          ? std::nullopt
                          : player_->timeline().fileOfRow(static_cast<std::size_t>(row - rows->begin()));
    if (!file) {
        noteText_->setText(QStringLiteral("The recording of %1 %2 is no longer on the server")
                               .arg(date, QString::fromStdString(place.row->text)));
        return false;
    }
    if (!player_->returnTo(*file, place.at->at, place.paused)) return false;
    startPlaying();
    return true;
}

void PlaybackDialog::showPlay(bool play) {
    playAction_->setVisible(play);
    pauseAction_->setVisible(!play);
}

void PlaybackDialog::setPlayingEnabled(bool enabled) {
    for (QAction* action : {playAction_, pauseAction_, stopAction_}) action->setEnabled(enabled);
    goToButton_->setEnabled(enabled);
    timeline_->setEnabled(enabled);
}

void PlaybackDialog::setChoicesEnabled(bool enabled) {
    cameraList_->setEnabled(enabled);
    dayTree_->setEnabled(enabled);
    fileList_->setEnabled(enabled);
}

// One checkable entry per camera; the current one checked.
void PlaybackDialog::fillExportMenu() {
    exportMenu_->clear();
    // The section title is not checkable, so exportCameras() and checkExportCamera() skip it.
    exportMenu_->addSection(QStringLiteral("Cameras to export"));
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const QString name = QString::fromStdString(serverText_.decode(cameras_[i].name));
        QAction* camera = exportMenu_->addAction(name);
        camera->setCheckable(true);
        // The camera that is current at opening starts out checked.
        camera->setChecked(static_cast<int>(i) == cameraList_->currentIndex());
        camera->setData(cameras_[i].number);
    }
}

// A new current camera takes the place of the one checked, unless the user
// has chosen several.
void PlaybackDialog::checkExportCamera(int number) {
    // With one camera checked, or none, the check moves to the new camera; two or more are left as
    // the user set them.
    if (exportCameras().size() > 1) return;
    for (QAction* camera : exportMenu_->actions()) {
        if (camera->isCheckable()) camera->setChecked(camera->data().toInt() == number);
    }
}

std::vector<int> PlaybackDialog::exportCameras() const {
    std::vector<int> numbers;
    for (const QAction* camera : exportMenu_->actions()) {
        // The camera numbers are stored as each entry's data.
        if (camera->isCheckable() && camera->isChecked()) numbers.push_back(camera->data().toInt());
    }
    return numbers;
}

// Asks where to, then starts the export on its own connections; one camera
// goes into a video file, several into a folder with the signed manifest.
void PlaybackDialog::startExport() {
    // No export starts before the session has opened.
    if (!export_ || !opened_) return;
    if (export_->running()) {
        // Only one export runs at a time; the note shows briefly over the picture.
        showSnapshotNote(QStringLiteral("An export is running"));
        return;
    }
    const auto range = exportRangeOf(*player_);
    const auto cameras = exportCameras();
    // Without a range or a checked camera, a message says which one is missing.
    if (!range || cameras.empty()) {
        showMessage_(this, cameras.empty() ? QStringLiteral("Choose a camera to export.")
                                           : QStringLiteral("Mark a range (I and O) or play a file to export it."));
        return;
    }
    const QString folder = QString::fromStdString(exportSettings_.snapshotFolder.string());
    const bool several = cameras.size() > 1;
    // Example: camera 5 alone suggests camera05.mkv in the snapshot folder, while several cameras
    // suggest the folder itself.
    const QString suggested = several ? folder
                                      : QDir(folder).filePath(QStringLiteral("camera%1.mkv")
                                                                  .arg(cameras.front(), 2, 10, QLatin1Char('0')));
    QString target = pickPath_(this, several, suggested);
    if (target.isEmpty()) return;
    if (!several) {
        const QString suffix = QFileInfo(target).suffix().toLower();
        // A name without a suffix gets .mkv; any suffix other than mkv or mp4, in any letter case,
        // is refused.
        if (suffix.isEmpty()) target += QStringLiteral(".mkv");
        if (!suffix.isEmpty() && suffix != QStringLiteral("mkv") && suffix != QStringLiteral("mp4")) {
            showMessage_(this, QStringLiteral("An export is an MKV or MP4 file."));
            return;
        }
    }
    // The camera numbers, the two ends of the range and the chosen path go to the export along
    // with the session's settings.
    export_->start({exportSettings_, cameras, range->first, range->second, target.toStdString()});
}

}  // namespace ambro::playback
