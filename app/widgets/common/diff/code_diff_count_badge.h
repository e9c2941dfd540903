#pragma once
// The count of added or removed lines of a change, "+N" or "-N", on a small
// rounded ground in the code editor theme's diff colours.

#include "services/ide/code_editor_theme_palette.h"

#include <QWidget>

class CodeDiffCountBadge : public QWidget {
    Q_OBJECT
public:
    CodeDiffCountBadge(int count, const CodeEditorThemePalette& palette, bool additions, QWidget* parent = nullptr);

    void setCount(int count, const CodeEditorThemePalette& palette, bool additions);
    QString text() const;
    QColor textColor() const;
    QColor groundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;

    int m_count = 0;
    CodeEditorThemePalette m_palette;
    bool m_additions = true;
};
