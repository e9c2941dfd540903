#pragma once
// A page showing the kit at a glance, for a person's look at a screenshot:
// every button style in each state, the fields, checkboxes and chips, scroll
// areas with their edge fades, the overflow hint, the editor-style selection
// highlight and the text scale at the current window height.

#include <QWidget>

class KitGalleryView : public QWidget {
    Q_OBJECT
public:
    explicit KitGalleryView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_arranged = false;
    QList<class QScrollArea*> m_middleScrolled;
    class QPlainTextEdit* m_selectionField = nullptr;
    QList<class QLabel*> m_scaleLabels;
    class QLabel* m_scaleHeight = nullptr;
};
