#pragma once

namespace ambro::live {

// The preset list offers presets 17 up to this one.
inline constexpr int kLastListedPreset = 64;

// The picture sizes, qualities and monitoring choices the image and
// monitoring toolbars offer; each backend turns them into its wire form.
enum class ImageSizeChoice { Large, Small };  // 320 x 240, 176 x 144
enum class QualityChoice { High, Mid, Low };
enum class MonitoringChoice { StartCurrent, StopCurrent, StartAll, StopAll };

// An image command of the toolbars, as the user chose it.
struct ImageCommand {
    enum class Kind { Size, Quality, Rotation, Monitoring };
    Kind kind = Kind::Size;
    ImageSizeChoice size = ImageSizeChoice::Small;
    QualityChoice quality = QualityChoice::Mid;
    MonitoringChoice monitoring = MonitoringChoice::StartCurrent;
    bool rotated = false;

    static ImageCommand ofSize(ImageSizeChoice choice) {
        ImageCommand command;
        command.size = choice;
        return command;
    }
    static ImageCommand ofQuality(QualityChoice choice) {
        ImageCommand command;
        command.kind = Kind::Quality;
        command.quality = choice;
        return command;
    }
    static ImageCommand ofRotation(bool rotated) {
        ImageCommand command;
        command.kind = Kind::Rotation;
        command.rotated = rotated;
        return command;
    }
    static ImageCommand ofMonitoring(MonitoringChoice choice) {
        ImageCommand command;
        command.kind = Kind::Monitoring;
        command.monitoring = choice;
        return command;
    }

    friend bool operator==(const ImageCommand&, const ImageCommand&) = default;
};

}  // namespace ambro::live
