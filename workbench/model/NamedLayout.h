#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "workbench/model/AmbroUrl.h"
#include "workbench/model/WallLayout.h"

namespace ambro::workbench {

// A wall the user named: its arrangement and what each tile shows (a live
// camera or server view of a server), by address; empty tiles have none.
struct NamedLayout {
    std::string name;
    WallLayout layout = WallLayout::TwoByTwo;
    std::vector<std::optional<AmbroUrl>> tiles;

    friend bool operator==(const NamedLayout&, const NamedLayout&) = default;
};

// One step of a tour: a camera for the tour's tile, or a named layout for
// the whole wall.
struct TourStep {
    std::optional<AmbroUrl> camera;
    std::string layout;

    friend bool operator==(const TourStep&, const TourStep&) = default;
};

// A tour steps through its list, each step shown for the dwell time.
struct Tour {
    static constexpr int kShortestDwell = 2;  // seconds
    std::string name;
    int dwellSeconds = 10;
    std::vector<TourStep> steps;

    friend bool operator==(const Tour&, const Tour&) = default;
};

// Where the book keeps itself: values by name in the preferences.
struct BookStore {
    std::function<std::optional<std::string>(const std::string& name)> read;
    std::function<void(const std::string& name, const std::string& value)> write;
    std::function<void(const std::string& name)> remove;
};

// The user's named layouts and tours, each name once. Names are kept
// without control characters.
class LayoutBook {
public:
    static constexpr const char* kLayoutCount = "LayoutCount";
    static constexpr const char* kTourCount = "TourCount";

    const std::vector<NamedLayout>& layouts() const { return layouts_; }
    const std::vector<Tour>& tours() const { return tours_; }
    const NamedLayout* layout(const std::string& name) const;
    const Tour* tour(const std::string& name) const;

    // Adds, or replaces the one of that name; the tiles are cut or padded to
    // the arrangement's count.
    void putLayout(NamedLayout layout);
    void putTour(Tour tour);
    bool removeLayout(const std::string& name);
    bool removeTour(const std::string& name);

    void save(const BookStore& store) const;
    // Entries that cannot be read are left out; an address that cannot be
    // read leaves its tile empty.
    static LayoutBook load(const BookStore& store);

private:
    std::vector<NamedLayout> layouts_;
    std::vector<Tour> tours_;
};

// A name as the book keeps it: control characters and tabs as spaces, ends
// trimmed.
std::string cleanName(const std::string& name);

}  // namespace ambro::workbench
