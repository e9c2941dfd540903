#pragma once
// The explorer's selected file. Rows are painted by the tree's delegate and
// read the selection when they paint, so a change only has to repaint the
// previously and the newly selected row; the listener gets both paths.

#include <QString>

#include <functional>
#include <optional>

class ExplorerFileSelectionController {
public:
    using Listener = std::function<void(const std::optional<QString>& previous, const std::optional<QString>& next)>;

    explicit ExplorerFileSelectionController(const std::optional<QString>& selectedPath = std::nullopt);

    const std::optional<QString>& selectedPath() const { return m_selectedPath; }
    bool isSelected(const QString& normalisedPath) const { return m_selectedPath && *m_selectedPath == normalisedPath; }
    // Normalises the path; the same path changes nothing.
    void setSelected(const std::optional<QString>& path);
    void setListener(Listener listener) { m_listener = std::move(listener); }

private:
    std::optional<QString> m_selectedPath;
    Listener m_listener;
};
