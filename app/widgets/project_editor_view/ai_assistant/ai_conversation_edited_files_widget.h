#pragma once
// The pill in the bottom-right corner of the chat's message list that counts
// the files the assistant edited in the selected chat ("3 changed files"), and
// the popup it opens above itself listing them; a click on a row opens the
// file (AiFileDiffOpenFlow::openEditedFile) and the popup stays open. The list
// is the chat's own record of edited files, not the changes waiting to be
// saved. Pill and popup follow the list while it changes.

#include "services/ai/tools/ai_file_diff_neighbours.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class OrvaneModalRoute;
class QVBoxLayout;
class QLabel;

// The edited files of the selected chat, with a notice when they change.
class AiEditedFilesSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QStringList editedFilePaths() const = 0;

Q_SIGNALS:
    void editedFilesChanged();
};

class AiConversationEditedFilesWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int popupWidth = 300;
    static constexpr int popupMaxHeight = 360;
    static constexpr int popupShift = -16;
    static constexpr int edgeInset = 10;

    // `source` and the neighbours outlive the pill; its popup closes with it.
    AiConversationEditedFilesWidget(AiEditedFilesSource& source, AiFileDiffNeighbours neighbours,
                                    QWidget* parent = nullptr);
    ~AiConversationEditedFilesWidget() override;

    // "1 changed file", "N changed files".
    static QString pillText(int count);
    QString text() const;
    // Opens the popup anchored to the pill; null when the pill is not laid out.
    OrvaneModalRoute* openPanel();
    // Places the pill 10 px from the right and bottom edges of `area`.
    void placeIn(const QRect& area);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    AiEditedFilesSource& m_source;
    AiFileDiffNeighbours m_n;
    QStringList m_paths;
    QRect m_area;
    QPointer<OrvaneModalRoute> m_popup;
};

class AiEditedFilesPopupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int listMaxHeight = 240;
    static constexpr int rowGap = 3;

    AiEditedFilesPopupPanel(AiEditedFilesSource& source, std::function<void()> onClose,
                            std::function<void(const QString&)> onOpen, QWidget* parent = nullptr);

    // "1 file edited in this chat — click to open", "N files edited …".
    static QString subtitleText(int count);
    QString subtitle() const;
    QStringList rowPaths() const;
    void tapRow(int index);

private:
    void rebuild();

    AiEditedFilesSource& m_source;
    std::function<void()> m_onClose;
    std::function<void(const QString&)> m_onOpen;
    QLabel* m_subtitle = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QStringList m_paths;
};

class AiEditedFilePopupRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;

    AiEditedFilePopupRow(const QString& path, std::function<void()> onTap, QWidget* parent = nullptr);

    // The last segment after "/".
    static QString fileName(const QString& path);
    // Empty segments dropped: none for fewer than 2, the first for exactly 2,
    // else all but the last joined with "/".
    static QString parentLabel(const QString& path);
    const QString& path() const { return m_path; }
    bool isHovered() const { return m_hovered; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_path;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};
