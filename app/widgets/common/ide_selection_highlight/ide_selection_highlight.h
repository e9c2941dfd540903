#pragma once
// Wraps one text field (QLineEdit, QTextEdit or QPlainTextEdit, or a widget
// holding one) and paints its selection on top of it in the editor style. The
// field should hide its own selection fill (a transparent Highlight colour)
// and keep a few pixels of padding so the highlight, 1 px larger than the
// text, stays inside it.
//
// The selection is measured after the event that moved it, at most once per
// turn of the event loop however many sources fire: a change of text or
// selection, a scroll of the field or of any of the extra `listenables`, or a
// change of the field's geometry. The overlay repaints only when a box
// changed.

#include "infra/ide_selection_highlight/ide_selection_geometry.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QAbstractSlider;

class IdeSelectionHighlight : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `field`.
    explicit IdeSelectionHighlight(QWidget* field, const QColor& color, QWidget* parent = nullptr);
    ~IdeSelectionHighlight() override;

    QWidget* field() const { return m_field; }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // Further sources of movement (scroll bars of enclosing areas).
    void setListenables(const QList<QAbstractSlider*>& listenables);

    // The selection's boxes in this widget's coordinates.
    const QList<TextBox>& boxes() const { return m_boxes; }
    bool updatePending() const { return m_updatePending; }

    // The editable text widget inside `root`: `root` itself when it is one,
    // otherwise the last one met walking its descendants depth first.
    static QWidget* findEditable(QWidget* root);
    // The boxes of `editable`'s selection, in `into`'s coordinates.
    static QList<TextBox> selectionBoxes(QWidget* editable, const QWidget* into);

Q_SIGNALS:
    void boxesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;

    void scheduleMeasure();
    void measure();
    void trackEditable();
    void listenTo(QAbstractSlider* slider, QList<QMetaObject::Connection>& into);

    QPointer<QWidget> m_field;
    QPointer<QWidget> m_editable;
    QPointer<QWidget> m_editableViewport;
    Overlay* m_overlay = nullptr;
    QColor m_color;
    QList<TextBox> m_boxes;
    bool m_updatePending = false;
    QList<QMetaObject::Connection> m_editableConnections;
    QList<QMetaObject::Connection> m_listenableConnections;
};
