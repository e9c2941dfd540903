#pragma once
// The installer library of one platform, newest first: the staff member
// highlights a build (the one in use when it is listed, else the newest),
// saves one to disk, and closes with the highlighted build ("Use this build",
// Enter, or a double click on a tile). A failed listing shows its message
// and "Retry".

#include "model/release/app_release_library_artifact_model.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ControllerAppRelease;
class PublishAppReleaseChoosers;
class QLabel;
class QPushButton;
class QVBoxLayout;

enum class LibraryChipTone { muted, accent, success };

// One entry: the platform badge, the title and its chips (file kind, "Latest",
// "In use"), the file name, the meta line, a download button and a radio mark.
class PublishAppReleaseLibraryTileWidget : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        LibraryChipTone tone;
    };

    PublishAppReleaseLibraryTileWidget(AppReleaseLibraryArtifactModel entry, bool latest, bool inUse,
                                       QWidget* parent = nullptr);

    const AppReleaseLibraryArtifactModel& entry() const { return m_entry; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    void setSaving(bool saving, bool anySaving);
    const QList<Chip>& chips() const { return m_chips; }
    QString titleText() const;
    QString metaText() const;
    QPushButton* downloadButton() const { return m_download; }

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setOnDoubleTap(std::function<void()> onDoubleTap) { m_onDoubleTap = std::move(onDoubleTap); }
    void setOnDownload(std::function<void()> onDownload) { m_onDownload = std::move(onDownload); }

    // The file kind chip: ".dmg", ".gz" (lower case), or none when the name
    // has no "." after its first character or ends with one.
    static std::optional<QString> fileKind(const QString& fileName);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();

    AppReleaseLibraryArtifactModel m_entry;
    QList<Chip> m_chips;
    bool m_highlighted = false;
    QPushButton* m_download = nullptr;
    QLabel* m_radio = nullptr;
    QWidget* m_badge = nullptr;
    std::function<void()> m_onTap;
    std::function<void()> m_onDoubleTap;
    std::function<void()> m_onDownload;
};

class PublishAppReleaseLibraryDialogWidget : public QWidget {
    Q_OBJECT
public:
    PublishAppReleaseLibraryDialogWidget(ControllerAppRelease& controller, bool desktop,
                                         std::optional<QString> entryInUse,
                                         std::shared_ptr<PublishAppReleaseChoosers> choosers,
                                         QWidget* parent = nullptr);

    // "Cancel" and "Use this build" (shown only once loaded with a highlight).
    QList<QWidget*> actions() const;
    // Closes the dialog with the chosen entry, or none.
    void setOnDone(std::function<void(std::optional<AppReleaseLibraryArtifactModel>)> onDone)
    {
        m_onDone = std::move(onDone);
    }
    // The shell's subtitle follows the state.
    void setOnSubtitle(std::function<void(const QString&)> onSubtitle) { m_onSubtitle = std::move(onSubtitle); }

    static QString platformWord(bool desktop);
    static QString dialogTitle(bool desktop);
    QString subtitle() const;

    QCoro::Task<void> load();
    QCoro::Task<void> save(QString entryId);
    void highlight(const QString& entryId);
    void useHighlighted();

    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<AppReleaseLibraryArtifactModel>& entries() const { return m_entries; }
    const std::optional<QString>& highlighted() const { return m_highlighted; }
    QList<PublishAppReleaseLibraryTileWidget*> tiles() const { return m_tiles; }
    QPushButton* useButton() const { return m_use; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refresh();

    ControllerAppRelease* m_controller = nullptr;
    bool m_desktop = true;
    std::optional<QString> m_inUse;
    std::shared_ptr<PublishAppReleaseChoosers> m_choosers;
    std::function<void(std::optional<AppReleaseLibraryArtifactModel>)> m_onDone;
    std::function<void(const QString&)> m_onSubtitle;

    bool m_started = false;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<AppReleaseLibraryArtifactModel> m_entries;
    std::optional<QString> m_highlighted;
    std::optional<QString> m_saving;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QList<PublishAppReleaseLibraryTileWidget*> m_tiles;
    QPushButton* m_retry = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_use = nullptr;
};

// Shows the library of one platform; the chosen entry, or none when cancelled.
QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> showPublishAppReleaseLibraryDialog(
    QWidget* context, ControllerAppRelease& controller, bool desktop, std::optional<QString> entryInUse,
    std::shared_ptr<PublishAppReleaseChoosers> choosers);
