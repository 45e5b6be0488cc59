#pragma once

#include <QWidget>

namespace ambro::workbench {

// Every key of the workbench, grouped, drawn over the window; any key or
// click closes it.
class HelpOverlay : public QWidget {
public:
    explicit HelpOverlay(QWidget* parent);
    // Covers the parent and takes the focus.
    void toggle();
    // The text a screen reader reads: every line of the overlay.
    static QString keysText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ambro::workbench
