#pragma once
// The centred message a preview shows in place of its content: a grey glyph
// (40 px), a title (14 px, semi-bold) and the file's path under it (12 px,
// grey), on the preview's background.

#include <QColor>
#include <QWidget>

class PreviewMessageView : public QWidget {
    Q_OBJECT
public:
    PreviewMessageView(const QString& glyph, const QString& title, const QString& path, const QColor& background,
                       QWidget* parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};
