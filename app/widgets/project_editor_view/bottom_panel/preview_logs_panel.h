#pragma once
// The bottom panel's build log: the preview's log in a log view on the dark
// log ground, faded at its scroll edges. When the log changes it jumps to its
// end after the next frame, so the newest line stays in view. While a
// preview is served its address stands above the log with a copy button, so
// it can be opened in any browser (also when the preview's own browser could
// not start).

#include <QWidget>

#include <optional>

class IdeLogOutputView;
class PreviewUrlWithCopy;

class PreviewLogsPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewLogsPanel(QWidget* parent = nullptr);

    void setLogs(const QString& logs);
    // The served preview's address; none hides the row.
    void setPreviewUrl(const std::optional<QString>& url);
    IdeLogOutputView* view() const { return m_view; }
    // The address row's address and copy button; null while none is served.
    PreviewUrlWithCopy* previewUrl() const { return m_url; }

private:
    IdeLogOutputView* m_view;
    QWidget* m_urlRow;
    PreviewUrlWithCopy* m_url = nullptr;
    std::optional<QString> m_shownUrl;
};
