#pragma once
// The editor's open tabs in display order, the selected one, and where the
// editor jumps next (a pending reveal and a diagnostic popup). Paths arrive
// normalised and resolved. The tab list is published as a new copy on every
// change of it, so views compare it by identity.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class IdeSessionMode { development };
enum class EditorTab { code };

// A diagnostic's message to show in a popup once its file is open.
struct PendingDiagnosticPopup {
    QString path;
    int line = 1; // 1-based, above 0
    QString message; // trimmed, not empty
    bool isError = false;

    bool operator==(const PendingDiagnosticPopup&) const = default;
};

struct PendingReveal {
    int line = 1;
    int column = 1;

    bool operator==(const PendingReveal&) const = default;
};

class IdeOpenTabs {
public:
    using Resolve = std::function<QString(const QString& path)>;

    static constexpr int maxRevealPosition = 1048576;

    IdeOpenTabs();

    IdeSessionMode mode() const { return m_mode; }
    EditorTab editorTab() const { return m_editorTab; }
    void showCode() { m_editorTab = EditorTab::code; }

    // --- the tabs; every change publishes a new copy ---------------------------
    const QStringList& paths() const { return m_published; }
    bool contains(const QString& path) const { return m_paths.contains(path); }
    bool isEmpty() const { return m_paths.isEmpty(); }
    void append(const QString& path);
    // Publishes even when the path was not open.
    void remove(const QString& path);
    void removeIf(const std::function<bool(const QString& path)>& matches);
    // Publishes only when a tab moved.
    bool reorder(int from, int to);
    void replace(const QStringList& paths);
    // Every tab through `map`, repeats dropped (the first stays); the
    // selection follows.
    void remap(const Resolve& map);
    // The tabs through `resolve`, repeats and empty paths dropped, with
    // `preferPath` appended when it is no repeat.
    QStringList resolvedPaths(const Resolve& resolve, const std::optional<QString>& preferPath) const;

    // --- the selection -----------------------------------------------------------
    const std::optional<QString>& selected() const { return m_selected; }
    void select(const std::optional<QString>& path) { m_selected = path; }
    // When `removed` is selected: the last tab in display order, not its
    // neighbour; none when no tab is left.
    void selectLastIf(const QString& removed);

    // --- where the editor jumps next -------------------------------------------------
    // Clamps the position into 1..maxRevealPosition.
    void setPendingReveal(const QString& path, int line, int column,
                          const std::optional<PendingDiagnosticPopup>& popup);
    bool hasPendingJump() const { return m_revealLine || m_popup; }
    std::optional<PendingReveal> consumeReveal(const QString& path, const Resolve& resolve);
    std::optional<PendingDiagnosticPopup> consumeDiagnosticPopup(const QString& path, const Resolve& resolve);
    const std::optional<QString>& pendingRevealPath() const { return m_revealPath; }
    std::optional<int> pendingRevealLine() const { return m_revealLine; }
    std::optional<int> pendingRevealColumn() const { return m_revealColumn; }
    const std::optional<PendingDiagnosticPopup>& pendingDiagnosticPopup() const { return m_popup; }

    // No tab, no selection, nothing pending; publishes.
    void reset();

private:
    void publish();

    IdeSessionMode m_mode = IdeSessionMode::development;
    EditorTab m_editorTab = EditorTab::code;
    QStringList m_paths;
    QStringList m_published;
    std::optional<QString> m_selected;
    std::optional<QString> m_revealPath;
    std::optional<int> m_revealLine;
    std::optional<int> m_revealColumn;
    std::optional<PendingDiagnosticPopup> m_popup;
};
