#pragma once

#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <optional>

#include "workbench/model/AmbroUrl.h"
#include "workbench/model/ServerPanelModel.h"

class QPushButton;

namespace ambro::workbench {

// The servers of both saved lists as a tree: "Live View" and "Ambro Remote
// Play Back", each server with its state; an expanded live server shows
// its cameras and views, which drag onto the wall's tiles.
class ServerPanel : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const ServerId& id)> expanded;
        std::function<void(const ServerId& id)> collapsed;
        std::function<void(const AmbroUrl& url)> open;  // a camera or view activated
        std::function<void(ServerKind kind)> add;
        std::function<void(const ServerId& id)> edit;
        std::function<void(const ServerId& id)> remove;
        std::function<void(const ServerId& id)> playback;
    };

    ServerPanel(const ServerPanelModel& model, Handlers handlers, QWidget* parent = nullptr);

    // Redraws the tree from the model, keeping what is chosen and expanded.
    void refresh();
    std::optional<ServerId> chosenServer() const;
    std::optional<AmbroUrl> chosenCamera() const;
    QTreeWidget* tree() const { return tree_; }

    static std::optional<AmbroUrl> urlOf(const ServerId& id, const ServerChild& child);

private:
    std::optional<ServerId> serverOf(const QTreeWidgetItem* item) const;
    void addServerItem(QTreeWidgetItem* group, const PanelServer& server);
    void itemExpanded(QTreeWidgetItem* item);
    void itemCollapsed(QTreeWidgetItem* item);
    void itemActivated(QTreeWidgetItem* item);
    void updateButtons();

    const ServerPanelModel& model_;
    Handlers handlers_;
    QTreeWidget* tree_;
    QTreeWidgetItem* liveGroup_;
    QTreeWidgetItem* playbackGroup_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* remove_;
    QPushButton* playback_;
    bool refreshing_ = false;
};

}  // namespace ambro::workbench
