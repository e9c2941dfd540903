#pragma once
// Two panes side by side with a drag handle over the gap between them. The
// widths come from IdeTwoPaneSplitGeometry on the screen's shared layout;
// W is the width of the window the split lives in.

#include "model/ide/ide_session_split_layout.h"

#include <QPointer>
#include <QWidget>

class IdeTwoPaneSplit : public QWidget {
    Q_OBJECT
public:
    // Takes both panes (reparented to the split).
    IdeTwoPaneSplit(QWidget* leading, QWidget* trailing, IdeSessionSplitLayout& layout, IdeTwoPaneSplitConfig config,
                    QWidget* parent = nullptr);

    void setConfig(IdeTwoPaneSplitConfig config);
    const IdeTwoPaneSplitGeometry& geometry() const { return m_geometry; }
    const IdeTwoPaneSplitPass& lastPass() const { return m_pass; }
    QWidget* handle() const { return m_handle; }
    QWidget* leadingPane() const { return m_leading; }
    QWidget* trailingPane() const { return m_trailing; }
    // Gives the panes back (unparented) before the split is deleted.
    void releasePanes();

    // A horizontal movement of the handle.
    void dragBy(double dx);
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Handle;

    double windowWidth() const;

    IdeTwoPaneSplitGeometry m_geometry;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
    QWidget* m_handle;
    IdeTwoPaneSplitPass m_pass;
};
