/*
 * Overlay that covers its parent and lists the workbench key bindings from workbenchKeys() under
 * group headings. toggle() shows it over the parent and takes focus, an event filter follows
 * parent resizes, and a click or most keys hide it. keysText() gives the same list as plain text
 * for the accessible description.
 */
#include "workbench/HelpOverlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include "workbench/model/WorkbenchKeys.h"
#include "workbench/ViewText.h"

namespace ambro::workbench {

namespace {

QString keysOf(const KeyBinding& binding) {
    // Uses the binding's shown text when it has one, otherwise its keys.
    return textOf(binding.shown.empty() ? binding.keys : binding.shown);
}

}  // namespace

HelpOverlay::HelpOverlay(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Keys"));
    setAccessibleDescription(keysText());
    hide();
    parent->installEventFilter(this);
}

QString HelpOverlay::keysText() {
    QString text;
    std::string_view group;
    for (const KeyBinding& binding : workbenchKeys()) {
        // A heading is written each time the group differs from the previous binding's, so a group
        // split across the list gets its heading twice.
        if (binding.group != group) {
            group = binding.group;
            text += textOf(group) + QStringLiteral(":\n");
        }
        text += keysOf(binding) + QStringLiteral(": ") + textOf(binding.description) + QStringLiteral("\n");
    }
    return text;
}

void HelpOverlay::toggle() {
    if (isVisible()) {
        hide();
        return;
    }
    // The overlay is sized to the parent, raised above its siblings, and focused so the next key
    // comes here.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    setFocus();
}

bool HelpOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
    }
    // Returning false leaves the event to the parent as well.
    return false;
}

// Groups flow down columns as wide as the longest line needs.
void HelpOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor shade = palette().window().color();
    shade.setAlpha(235);
    painter.fillRect(rect(), shade);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics = fontMetrics();
    const QFontMetrics boldMetrics(bold);
    const int line = metrics.lineSpacing();
    const int margin = metrics.averageCharWidth() * 3;
    int keyWidth = 0;
    int textWidth = 0;
    for (const KeyBinding& binding : workbenchKeys()) {
        keyWidth = std::max(keyWidth, boldMetrics.horizontalAdvance(keysOf(binding)));
        textWidth = std::max(textWidth, metrics.horizontalAdvance(textOf(binding.description)));
    }
    const int gap = metrics.averageCharWidth() * 2;
    const int columnWidth = keyWidth + gap + textWidth + margin;
    int x = margin;
    int y = margin + line;
    painter.setFont(bold);
    painter.setPen(palette().windowText().color());
    painter.drawText(x, y, QStringLiteral("Keys (F1 or ? to close)"));
    y += line * 2;
    std::string_view group;
    for (const KeyBinding& binding : workbenchKeys()) {
        const bool newGroup = binding.group != group;
        // A new group needs room for a gap, its heading and one binding, so with under three lines
        // left it moves to the next column. This keeps a heading from sitting alone at the bottom.
        // Columns start at margin plus three lines, level with the first entry under the title.
        if (y + line * (newGroup ? 3 : 1) > height() - margin) {
            x += columnWidth;
            y = margin + line * 3;
        }
        if (newGroup) {
            group = binding.group;
            // No gap is added before a heading at the top of a column.
            if (y > margin + line * 3) y += line / 2;
            painter.setFont(bold);
            painter.setPen(palette().highlight().color());
            painter.drawText(x, y, textOf(group));
            y += line;
        }
        painter.setFont(bold);
        painter.setPen(palette().windowText().color());
        painter.drawText(x, y, keysOf(binding));
        painter.setFont(font());
        painter.drawText(x + keyWidth + gap, y, textOf(binding.description));
        y += line;
    }
}

void HelpOverlay::keyPressEvent(QKeyEvent* event) {
    // Any key without modifiers, or ? or F1 with them, hides the overlay. Other modified keys go
    // to QWidget, which passes them on to the parent.
    if (event->modifiers() == Qt::NoModifier || event->key() == Qt::Key_Question ||
        event->key() == Qt::Key_F1) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpOverlay::mousePressEvent(QMouseEvent*) { hide(); }

}  // namespace ambro::workbench
