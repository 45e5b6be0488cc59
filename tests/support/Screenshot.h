#pragma once

#include <QDir>
#include <QWidget>
#include <cstdlib>

namespace ambro::test {

// With AMBRO_SCREENSHOT_DIR set, the widget as it looks now, saved there
// under `name`; without it nothing is written.
inline void screenshot(QWidget& widget, const char* name) {
    const char* folder = std::getenv("AMBRO_SCREENSHOT_DIR");
    if (!folder) return;
    widget.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name)));
}

}  // namespace ambro::test
