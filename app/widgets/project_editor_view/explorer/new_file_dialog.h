#pragma once
// The new-file dialog: which kind of file to make in a folder of the project,
// and under which name. A search field (focused on opening), the kinds in
// groups (220 px, filtered by the search), the name field or, for a special
// kind, its fixed name, and the path to be made. It creates nothing: it
// answers the resolved file name and the kind, and only while that name can
// be created; a name already in the folder is said so under the field.
// "Create" and Enter in the name field submit.

#include "services/ide/new_file_dialog_state.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <optional>

class OrvaneModalRoute;
class OrvaneSearchTextField;
class OrvaneTextField;
class QLabel;
class QPushButton;
class QStackedWidget;
class NewFileTypeList;

class NewFileDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 520;
    static constexpr double dialogMaxHeight = 560;
    static constexpr int typeListHeight = 220;

    // Opens on the project's default kind (Dart, or TSX in a web project);
    // `takenNames` are the entries already in the folder.
    explicit NewFileDialog(QString folderPath, bool flutterProject = true, QStringList takenNames = {},
                           QWidget* parent = nullptr);

    const NewFileDialogState& state() const { return m_state; }
    OrvaneSearchTextField* searchField() const { return m_search; }
    OrvaneTextField* nameField() const { return m_name; }
    NewFileTypeList* typeList() const { return m_list; }
    // The special kind's banner is showing instead of the name field.
    bool showsSpecialBanner() const;
    // The path preview's text; empty while it is hidden.
    QString previewText() const;
    // What is said of a taken name; empty while it is hidden.
    QString takenText() const;
    // The suffix shown at the name field's end ("" for none).
    QString nameSuffixText() const;
    // The "Create" button the shell shows; the dialog enables it.
    void setCreateButton(QPushButton* button);

    void selectType(const ProjectNewFileType& type);
    // Closes the route with the answer, only while the name can be created.
    void submit();

private:
    void refresh();

    NewFileDialogState m_state;
    OrvaneSearchTextField* m_search = nullptr;
    NewFileTypeList* m_list = nullptr;
    QStackedWidget* m_nameArea = nullptr;
    OrvaneTextField* m_name = nullptr;
    QWidget* m_nameBox = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerName = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_taken = nullptr;
    QPushButton* m_create = nullptr;
};

// The grouped list of kinds: a heading before each kind whose group differs
// from the one listed before it, or "No matching file types".
class NewFileTypeList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int headingHeight = 26;
    static inline const QString emptyText = QStringLiteral("No matching file types");

    explicit NewFileTypeList(QWidget* parent = nullptr);

    void setTypes(QList<ProjectNewFileType> types, const QString& selectedId);
    const QList<ProjectNewFileType>& types() const { return m_types; }
    // The headings in the order shown.
    QStringList headings() const;
    // Where the kind `id` is drawn; empty when it is not listed.
    QRect rowRect(const QString& id) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void typeClicked(const ProjectNewFileType& type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Line {
        bool heading = false;
        QString text;
        int typeIndex = -1;
        QRect rect;
    };
    void layoutLines();
    int typeIndexAt(QPoint position) const;

    QList<ProjectNewFileType> m_types;
    QString m_selectedId;
    QList<Line> m_lines;
    int m_hovered = -1;
};

// Opens the dialog for `folder` (holding `takenNames`); null when it could not open.
OrvaneModalRoute* openNewFileDialog(QWidget* context, const QString& folder, bool flutterProject = true,
                                    const QStringList& takenNames = {});
// The answer; none when the dialog closed without creating.
QCoro::Task<std::optional<NewFileDialogResult>> showNewFileDialog(QWidget* context, QString folder,
                                                                  bool flutterProject = true,
                                                                  QStringList takenNames = {});
