#pragma once
// The controls of the create screen: the stack catalogue (two groups of
// square tiles), the panel that explains the chosen stack, the icon picker
// and the progress ring. They keep no state but hover flags; every choice
// goes back to the screen through the action it passed in.

#include "model/project/project_type.h"
#include "widgets/create_project/create_project_wizard_panel.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// "Web · " before the label of a web type; the label alone for Flutter types.
QString createProjectWizardTitle(const ProjectType& type);

class CreateProjectStackOptionTile : public QWidget {
    Q_OBJECT
public:
    CreateProjectStackOptionTile(const ProjectType& type, bool selected, std::function<void()> onTap, int side,
                                 QWidget* parent = nullptr);
    bool isAvailable() const { return !m_type.isComingSoon; }
    // Selected and available: a locked type never shows as selected.
    bool isMarked() const { return m_selected && isAvailable(); }
    bool isHovered() const { return m_hovered; }
    const ProjectType& type() const { return m_type; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ProjectType m_type;
    bool m_selected;
    std::function<void()> m_onTap;
    int m_side;
    bool m_hovered = false;
};

class CreateProjectStackIconGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileGap = 6;
    // (width − 12) / 3 held within 52 … 64.
    static int tileSide(int innerWidth);

    CreateProjectStackIconGrid(QList<ProjectType> flutterTypes, QList<ProjectType> webTypes, QString selectedTypeId,
                               std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);
    QList<CreateProjectStackOptionTile*> tiles() const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTiles();
    struct Group {
        QWidget* title = nullptr;
        QList<CreateProjectStackOptionTile*> tiles;
    };
    QList<Group> m_groups;
};

class CreateProjectStackDetailPanel : public CreateProjectWizardPanel {
    Q_OBJECT
public:
    static inline const QString lockedLine =
        QStringLiteral("This tier is not available yet. Choose App, Game, Web Basic, or Web Premium to continue.");
    explicit CreateProjectStackDetailPanel(const ProjectType& type, QWidget* parent = nullptr);
};

class CreateProjectIconPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int squareSide = 72;
    static constexpr int decodeSide = 144;
    // The image decoded at 144 × 144 px (scaled to cover), or none.
    static std::optional<QImage> decodeIcon(const QString& path);

    CreateProjectIconPicker(std::optional<QString> path, std::function<void()> onPick, std::function<void()> onRemove,
                            QWidget* parent = nullptr);
    bool showsPlaceholder() const { return m_path && !m_image; }
    QString buttonText() const;
    bool showsRemove() const { return m_path.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> m_path;
    std::optional<QImage> m_image;
    QWidget* m_square = nullptr;
    bool m_hovered = false;
    std::function<void()> m_pick;
};

class CreateProjectProgressRing : public QWidget {
    Q_OBJECT
public:
    CreateProjectProgressRing(double value, int side, QWidget* parent = nullptr);
    void setValue(double value);
    // The whole percent the ring shows, clamped to 0–100 % (none for NaN).
    static QString percentLabel(double progress);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value;
    int m_side;
};
