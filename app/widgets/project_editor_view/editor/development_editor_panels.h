#pragma once
// The small views the editor area places around and over the code editor:
// the analysis retry banner, the binary asset placeholder, the docs source
// bar, the header frame, the header's search and export buttons and the
// bottom panel's inset.

#include "controller/editor_language_controller/controller_editor_language.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ControllerFindInFiles;
class EditorControllers;
class IdePanelHeaderIconButton;
class QLabel;
class QPushButton;

class EditorAnalysisRetryBanner : public QWidget {
    Q_OBJECT
public:
    using Retry = std::function<QCoro::Task<void>()>;

    static constexpr const char* retryLabel = "Retry analysis";

    // Shows nothing without a selected project. `retry` defaults to making
    // the session's folder ready and attaching the language services to it.
    EditorAnalysisRetryBanner(EditorLanguageStatus status, bool hasProject, Retry retry, QWidget* parent = nullptr);

    static QString messageFor(EditorLanguageStatus status);
    // The editor's retry: makes the session's folder ready for analysis and
    // attaches the language services to it again.
    static Retry attachingAgain(std::shared_ptr<EditorControllers> controllers);

    bool isEmpty() const { return !m_hasProject; }
    QString message() const;
    QPushButton* retryButton() const { return m_button; }
    bool isRetrying() const { return m_retrying; }

private:
    QCoro::Task<void> runRetry();

    bool m_hasProject;
    Retry m_retry;
    QLabel* m_message = nullptr;
    QPushButton* m_button = nullptr;
    bool m_retrying = false;
};

class BinaryAssetEditorPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* note =
        "Binary design asset \u2014 edit in an external app. Use Save in the toolbar to upload to cloud.";

    BinaryAssetEditorPlaceholder(const QString& path, const std::optional<QString>& projectFolder,
                                 QWidget* parent = nullptr);

    // "1023 B", "1.0 KB", "1.0 MB".
    static QString sizeText(qint64 bytes);
    // The size line, empty when the folder is unknown or the file is not there.
    QString sizeLine() const { return m_sizeLine; }
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    QString m_sizeLine;
};

class DocsSourceModeBar : public QWidget {
    Q_OBJECT
public:
    DocsSourceModeBar(const QString& path, std::function<void()> onPreview, QWidget* parent = nullptr);
    QPushButton* previewButton() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_preview;
};

class DevelopmentEditorPanelHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 36;

    DevelopmentEditorPanelHeader(QWidget* child, Qt::Alignment alignment, QWidget* parent = nullptr);
    void setChild(QWidget* child, Qt::Alignment alignment);
    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_child;
};

// Shows the find-in-files panel.
IdePanelHeaderIconButton* makeDevelopmentEditorSearchButton(ControllerFindInFiles& findInFiles, QWidget* parent);

// Exports the project; while busy it shows a spinner and does nothing.
IdePanelHeaderIconButton* makeDevelopmentEditorExportButton(bool busy, std::function<void()> onExport,
                                                            QWidget* parent);
void updateDevelopmentEditorExportButton(IdePanelHeaderIconButton* button, bool busy, std::function<void()> onExport);

// The bottom panel with a 6-px gap below it.
class DevelopmentEditorContentInset : public QWidget {
    Q_OBJECT
public:
    static constexpr int bottomGap = 6;
    explicit DevelopmentEditorContentInset(QWidget* panel, QWidget* parent = nullptr);
};
