/*
 * Turns toolbar buttons and alarm-tree images into icons drawn from SVG resources. A button is
 * mapped first to a glyph name, through its move direction or else its kind, and then to a
 * resource path. renderGlyph paints that SVG onto a transparent pixmap and, for numbered kinds,
 * writes the number over it. Each icon carries a 16-pixel and a 32-pixel pixmap of the same glyph.
 * Alarm icons are built once, on the first call, and reused by every later call.
 */
#include "live/view/ToolbarIcons.h"

#include <array>

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icons are compiled into this library; a static library has to name its
// resource once so that the linker keeps it.
static void keepIconResources() { Q_INIT_RESOURCE(live_view_icons); }

namespace ambro::live {

namespace {

using ptz::DomeAction;

// The logical icon edge in pixels; the pixmaps are this times their scale, so 16 or 32 physical
// pixels.
constexpr int kIconSize = 16;

// Direction glyph for a camera-move button; a value outside the listed actions falls through the
// switch to the generic move glyph.
QString actionGlyph(DomeAction action) {
    switch (action) {
        case DomeAction::PanLeft: return QStringLiteral("pan_left");
        case DomeAction::PanRight: return QStringLiteral("pan_right");
        case DomeAction::TiltUp: return QStringLiteral("tilt_up");
        case DomeAction::TiltDown: return QStringLiteral("tilt_down");
        case DomeAction::ZoomOut: return QStringLiteral("zoom_out");
        case DomeAction::ZoomIn: return QStringLiteral("zoom_in");
        case DomeAction::Home: return QStringLiteral("home");
        case DomeAction::AutoMove: return QStringLiteral("auto_move");
        case DomeAction::FocusNear: return QStringLiteral("focus_near");
        case DomeAction::FocusFar: return QStringLiteral("focus_far");
        case DomeAction::AutoFocus: return QStringLiteral("auto_focus");
    }
    return QStringLiteral("move_function");
}

// Glyph by button kind. Several kinds share a name: CameraMoveFunction and CameraMove both give
// "move_function". A kind outside the list falls back to "exit".
QString kindGlyph(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::Exit: return QStringLiteral("exit");
        case ButtonKind::CameraFocusFunction: return QStringLiteral("focus_function");
        case ButtonKind::CameraMoveFunction: return QStringLiteral("move_function");
        case ButtonKind::CameraPresetFunction: return QStringLiteral("preset_function");
        case ButtonKind::ImageFunction: return QStringLiteral("image_function");
        case ButtonKind::IoModuleSetting: return QStringLiteral("io_function");
        case ButtonKind::MonitoringFunction: return QStringLiteral("monitoring_function");
        case ButtonKind::ViewCameraStatus: return QStringLiteral("camera_status");
        case ButtonKind::BackToCameraFunction: return QStringLiteral("back_camera");
        case ButtonKind::CameraMove: return QStringLiteral("move_function");
        case ButtonKind::GoPreset: return QStringLiteral("preset");
        case ButtonKind::GoPresetElse: return QStringLiteral("preset_else");
        case ButtonKind::NextPage: return QStringLiteral("next_page");
        case ButtonKind::PreviousPage: return QStringLiteral("previous_page");
        case ButtonKind::HighQuality: return QStringLiteral("quality_high");
        case ButtonKind::MidQuality: return QStringLiteral("quality_mid");
        case ButtonKind::LowQuality: return QStringLiteral("quality_low");
        case ButtonKind::ImageRotate: return QStringLiteral("rotate");
        case ButtonKind::ImageSnapshot: return QStringLiteral("snapshot");
        case ButtonKind::ImageSize320x240: return QStringLiteral("size_large");
        case ButtonKind::ImageSize176x144: return QStringLiteral("size_small");
        case ButtonKind::ChangeSpeed: return QStringLiteral("speed");
        case ButtonKind::IoModule: return QStringLiteral("module");
        case ButtonKind::BackToModuleFunction: return QStringLiteral("back_module");
        case ButtonKind::GetInput: return QStringLiteral("get_input");
        case ButtonKind::ForceOutputFunction: return QStringLiteral("force_output");
        case ButtonKind::BackToInOutFunction: return QStringLiteral("back_inout");
        case ButtonKind::GetInputNumber: return QStringLiteral("input");
        case ButtonKind::ForceOutput: return QStringLiteral("output");
        case ButtonKind::CurrentCameraMonitoring: return QStringLiteral("monitor_current");
        case ButtonKind::StopCurrentCameraMonitoring: return QStringLiteral("monitor_current_stop");
        case ButtonKind::StartAllMonitoring: return QStringLiteral("monitor_all");
        case ButtonKind::StopAllMonitoring: return QStringLiteral("monitor_all_stop");
    }
    return QStringLiteral("exit");
}

// The glyph "zoom_in", for example, becomes ":/live/icons/zoom_in.svg" in the compiled resource.
QString resourcePath(const QString& glyph) {
    return QStringLiteral(":/live/icons/%1.svg").arg(glyph);
}

// The glyph at `scale` times 16 pixels, with `number` written in its middle
// when it is not empty.
QPixmap renderGlyph(const QString& glyph, const QString& number, int scale) {
    // Registers the compiled resource before the renderer reads from it.
    keepIconResources();
    // Sized in physical pixels, so at scale 2 the pixmap is 32 x 32.
    QPixmap pixmap(kIconSize * scale, kIconSize * scale);
    // Transparent first, so the glyph's empty areas show the toolbar behind it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(resourcePath(glyph));
    // The SVG is stretched to fill the whole pixmap, whatever its own size.
    renderer.render(&painter, QRectF(0, 0, pixmap.width(), pixmap.height()));
    if (!number.isEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        // Two or more characters get the smaller font so that they fit. Preset 12 at scale 2 is
        // drawn as 16-pixel text, and preset 7 at scale 2 as 20-pixel text.
        font.setPixelSize((number.size() > 1 ? 8 : 10) * scale);
        painter.setFont(font);
        painter.setPen(QColor(0x21, 0x21, 0x21));
        // Dark grey text, centred both ways over the glyph.
        painter.drawText(pixmap.rect(), Qt::AlignCenter, number);
    }
    // Finishes painting before the pixmap's pixel ratio is changed and the pixmap is handed out.
    painter.end();
    // Set after painting, so the drawing above works in physical pixels. A 32-pixel pixmap with
    // ratio 2 then counts as 16 logical pixels.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// Both sizes go into one icon, and Qt picks the 32-pixel form where the screen's pixel ratio calls
// for it.
QIcon iconOf(const QString& glyph, const QString& number) {
    QIcon icon;
    icon.addPixmap(renderGlyph(glyph, number, 1));
    icon.addPixmap(renderGlyph(glyph, number, 2));
    return icon;
}

}  // namespace

// A camera-move button with a direction gets that direction's glyph. One without a direction gets
// its kind's glyph, as every other kind does.
QString toolbarGlyph(const ToolbarButton& button) {
    if (button.kind == ButtonKind::CameraMove && button.action) return actionGlyph(*button.action);
    return kindGlyph(button.kind);
}

// Only these five kinds are numbered; every other button shows its glyph alone, whatever its
// number field holds.
bool showsNumber(const ToolbarButton& button) {
    switch (button.kind) {
        case ButtonKind::GoPreset:
        case ButtonKind::ChangeSpeed:
        case ButtonKind::IoModule:
        case ButtonKind::GetInputNumber:
        case ButtonKind::ForceOutput: return true;
        default: return false;
    }
}

// The number is written in decimal, so a button numbered 3 shows "3" in the larger font.
QIcon toolbarIcon(const ToolbarButton& button) {
    return iconOf(toolbarGlyph(button),
                  showsNumber(button) ? QString::number(button.number) : QString());
}

// Rendered once per image and shared by every row: a busy alarm list would
// otherwise hold two new pixmaps for each alarm.
QIcon alarmIcon(int image) {
    // Entry i names the glyph for image i, in the order the header gives.
    static const char* const kGlyphs[kAlarmImages] = {"alarm_root", "alarm_entry", "alarm_none",
                                                      "alarm_time", "alarm_date"};
    // The lambda runs only on the first call; C++ runs a local static's initialiser once, even
    // when calls race.
    static const std::array<QIcon, kAlarmImages> kIcons = [] {
        std::array<QIcon, kAlarmImages> icons;
        for (int i = 0; i < kAlarmImages; ++i) {
            icons[static_cast<std::size_t>(i)] = iconOf(QString::fromLatin1(kGlyphs[i]), QString());
        }
        return icons;
    }();
    // An image outside 0 to 4 gets the root's icon, so alarmIcon(7) returns the same icon as
    // alarmIcon(0).
    return kIcons[static_cast<std::size_t>(image >= 0 && image < kAlarmImages ? image : 0)];
}

}  // namespace ambro::live
