#pragma once
// The rendered preview of a docs file (a plan, a diagram file, an analytics
// report) shown in place of its text, with an "Edit source" link back to the
// text when the user may edit. It keeps no state of its own: the editor makes
// a new one when it wants a fresh reading of the file.
//
// The file is read on the UI thread, so only its first `maxBytes` are taken:
// a larger file gets a message instead of a preview, never a whole read.

#include "services/ide/docs_preview_helper.h"

#include <QColor>
#include <QWidget>

#include <functional>

class DocsPreviewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultMaxDiagramHeight = 2400;
    static constexpr qint64 maxBytes = 2 * 1024 * 1024;

    DocsPreviewWidget(const QString& path, const QString& projectRoot, const QColor& background,
                      std::function<void()> onEditSource, double maxDiagramHeight = defaultMaxDiagramHeight,
                      QWidget* parent = nullptr);

    // What is shown, for the screen's checks: the message title when a
    // message stands in for the content, else empty; the header's label; the
    // blocks in their order ("prose", "report", "diagram").
    QString messageTitle() const { return m_messageTitle; }
    QString headerLabel() const { return m_headerLabel; }
    QStringList blocks() const { return m_blocks; }

private:
    void showMessage(const QString& glyph, const QString& title, const QString& path, const QColor& background);

    QString m_messageTitle;
    QString m_headerLabel;
    QStringList m_blocks;
};
