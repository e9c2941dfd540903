#pragma once
// The vector glyphs of files and folders, drawn from the resolver's spec at any
// edge length; no image assets or icon fonts. The paint functions serve views
// that paint rows themselves (the explorer's delegate); IdeFileIcon and
// IdeFolderIcon wrap them as widgets (tabs, previews).

#include "services/ide/ide_resource_icon_resolver.h"

#include <QRectF>
#include <QWidget>

class QPainter;

namespace IdeIconPainting {

// The label and font size of a lettered glyph at edge s; empty label for kinds
// drawn by a painter of their own.
QString letteredLabel(IdeFileIconKind kind);
double letteredFontSize(IdeFileIconKind kind, double edge);

void paintFileGlyph(QPainter& painter, const QRectF& box, const IdeFileIconSpec& spec);
void paintFile(QPainter& painter, const QRectF& box, const QString& fileName, bool selected);
// The 15 x 15 folder glyph with its badge at `topLeft` (the badge reaches
// 1 px beyond the box's right and bottom edges).
void paintFolder(QPainter& painter, const QPointF& topLeft, const QString& name, const QString& path, bool expanded);

inline constexpr double folderBoxEdge = 15.0;
inline constexpr double badgeDiameter = 6.3;

} // namespace IdeIconPainting

class IdeFileIcon : public QWidget {
    Q_OBJECT
public:
    IdeFileIcon(const QString& fileName, bool selected, double edge, QWidget* parent = nullptr);
    void setFileName(const QString& fileName);
    void setSelected(bool selected);
    IdeFileIconSpec spec() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_fileName;
    bool m_selected;
    double m_edge;
};

class IdeFolderIcon : public QWidget {
    Q_OBJECT
public:
    IdeFolderIcon(const QString& name, const QString& path, bool expanded, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    // 15 x 15 for layout, with room for the badge's 1 px overhang.
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_path;
    bool m_expanded;
};
