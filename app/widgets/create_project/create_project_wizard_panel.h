#pragma once
// A titled panel of the full-window wizards: a rounded, outlined box (radius
// 12) with the title in semi-bold, the subtitle in small muted text under it,
// a thin divider, and the content, padded when a padding is given, filling the
// rest of the box.

#include <QMargins>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

class CreateProjectWizardPanel : public QWidget {
    Q_OBJECT
public:
    CreateProjectWizardPanel(const QString& title, const QString& subtitle, QWidget* content,
                             std::optional<QMargins> contentPadding = std::nullopt, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_content = nullptr;
};
