#pragma once
// The find-in-files panel: the title and status line, the search field, the
// results grouped by file, the preview of the selected match and the footer.
// Typing stores the raw text as the query and searches 250 ms after the last
// change; on showing, the stored query is put back selected and searched at
// once. Arrow keys move the selection, Enter opens it (or the first result),
// Escape hides the panel. Opening a match reveals it in the explorer, opens
// the file at the match and hides the panel.

#include "model/ide/find_in_files_match_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class AppTimer;
class ControllerFindInFiles;
class ControllerIdeSession;
class ControllerIdeSettings;
class FindMatchPreviewWidget;
class FindMatchRowWidget;
class OrvaneSearchTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class FindInFilesPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 720;
    static constexpr double maxHeightShare = 0.72;
    static constexpr std::chrono::milliseconds debounce{250};

    // One file's matches, each with its index in the results.
    struct Group {
        QString path;
        QList<std::pair<int, FindInFilesMatchModel>> matches;
    };
    static QList<Group> groupResults(const QList<FindInFilesMatchModel>& results);
    // "" with fewer than two segments, the first with two, all but the last with more.
    static QString parentLabel(const QString& path);
    // "N match" / "N matches" + suffix.
    static QString matchCountLabel(int count);

    // Searches `session`'s folder and opens a match there; paints in `settings`' editor theme.
    FindInFilesPanelWidget(ControllerFindInFiles& controller, ControllerIdeSession& session,
                           const ControllerIdeSettings& settings, QWidget* parent = nullptr);
    ~FindInFilesPanelWidget() override;

    std::optional<int> selectedIndex() const { return m_selected; }
    OrvaneSearchTextField* searchField() const { return m_field; }
    QString statusText() const;
    QString emptyText() const;
    FindMatchPreviewWidget* preview() const { return m_preview; }
    const QList<FindMatchRowWidget*>& rows() const { return m_rows; }
    void select(int index);
    void openSelected();
    void openMatch(const FindInFilesMatchModel& match);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the key was taken.
    bool handleKey(QKeyEvent* event);
    void onTextChanged(const QString& text);
    void startSearch();
    void refresh();
    void rebuildResults();
    void refreshSelection();
    void afterFirstFrame();

    ControllerFindInFiles& m_controller;
    ControllerIdeSession& m_session;
    const ControllerIdeSettings& m_settings;
    OrvaneSearchTextField* m_field = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_previewBox = nullptr;
    FindMatchPreviewWidget* m_preview = nullptr;
    QList<FindMatchRowWidget*> m_rows;
    std::unique_ptr<AppTimer> m_timer;
    std::optional<int> m_selected;
    QList<FindInFilesMatchModel> m_shownResults;
    bool m_settingText = false;
};
