#pragma once
// One kit icon of the message views, by its name, at a size and colour
// that can change.

#include <QColor>
#include <QWidget>

class AiMessageGlyph : public QWidget {
    Q_OBJECT
public:
    AiMessageGlyph(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);

    void setGlyph(const QString& name, const QColor& color);
    QString name() const { return m_name; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
};
