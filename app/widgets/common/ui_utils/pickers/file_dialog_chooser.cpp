/*
 * Answers a file or folder request with a QFileDialog, run as a coroutine. choose creates the
 * dialog, prepare sets it up for the kind of request, and fitTo sizes it to the active window if
 * there is one. The coroutine then waits for the user and returns the selected paths, or nullopt
 * when the dialog is not accepted. An event filter on the file list and the sidebar shows cut
 * entries whole as tooltips.
 */
#include "widgets/common/ui_utils/pickers/file_dialog_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QSplitter>
#include <QToolTip>
#include <QTreeView>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

namespace {

QString nameFilterFor(const QStringList& fileTypes)
{
    // The types come without a dot: png and jpg give "Supported files (*.png *.jpg)".
    QStringList patterns;
    for (const QString& type : fileTypes)
        patterns.append(QStringLiteral("*.") + type);
    return QStringLiteral("Supported files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The dialog's room inside the window: a margin all round, within bounds that
// keep its lists usable.
constexpr int windowMargin = 40;
constexpr QSize largest(900, 600);
constexpr QSize smallest(560, 400);
constexpr int nameMinimum = 160;

// Shows a list entry's whole text as its tooltip where the list cuts it.
class CutTextTips final : public QObject {
public:
    static inline const QString name = QStringLiteral("orvane.cutTextTips");

    // Once per view.
    static void attach(QAbstractItemView* view)
    {
        // The filter is a child of its view, found again by object name, so a second call adds
        // nothing and the filter goes when the view does.
        if (!view->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            new CutTextTips(view);
    }

private:
    explicit CutTextTips(QAbstractItemView* view) : QObject(view), m_view(view)
    {
        setObjectName(name);
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect box = m_view->visualRect(index);
        const bool withIcon = !index.data(Qt::DecorationRole).isNull();
        // The width the entry needs uncut: a 150 px text with a 16 px icon needs 150 + 8 + 16 + 8
        // = 182 px, so a 170 px cell gets the tip.
        const int needed = m_view->fontMetrics().horizontalAdvance(text) + textMargins +
                           (withIcon ? m_view->iconSize().width() + textMargins : 0);
        if (index.isValid() && needed > box.width())
            QToolTip::showText(help->globalPos(), text, m_view->viewport(), box);
        else
            QToolTip::hideText();
        // Consumed even when no tip is shown, so the view does not handle the event as well.
        return true;
    }

    static constexpr int textMargins = 8;
    QAbstractItemView* m_view;
};

} // namespace

void FileDialogChooser::prepare(QFileDialog& dialog, const NativeChooserRequest& request)
{
    dialog.setWindowTitle(request.prompt);
    using Kind = NativeChooserRequest::Kind;
    switch (request.kind) {
    case Kind::folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case Kind::openFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::openFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::saveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(request.defaultName);
        break;
    }
    if (!request.fileTypes.isEmpty() && request.kind != Kind::folder && request.kind != Kind::saveFile)
        dialog.setNameFilter(nameFilterFor(request.fileTypes));
    // Its corner grip would lie over the last button; the window's frame
    // resizes it.
    dialog.setSizeGripEnabled(false);
    // The toolkit's own dialog (a native one has none of these views).
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(48);
        // The call without a section sets every column, so it has to come before the one for
        // column 0 or it would undo that stretch.
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        files->setMinimumWidth(nameMinimum + 240);
        files->setTextElideMode(Qt::ElideMiddle);
        CutTextTips::attach(files);
    }
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        places->setTextElideMode(Qt::ElideRight);
        CutTextTips::attach(places);
    }
}

void FileDialogChooser::fitTo(QFileDialog& dialog, const QSize& windowSize)
{
    // A 1000 x 700 window leaves 920 x 620, cut to 900 x 600. A 500 x 400 window leaves 420 x 320,
    // raised to 560 x 400, which is wider than the window itself.
    const QSize room = windowSize - QSize(2 * windowMargin, 2 * windowMargin);
    dialog.resize(QSize(std::clamp(room.width(), smallest.width(), largest.width()),
                        std::clamp(room.height(), smallest.height(), largest.height())));
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places && splitter && splitter->count() == 2) {
        const int entries = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8;
        // std::clamp needs its lower bound no greater than its upper one: at the smallest width,
        // 560 / 4 = 140 still exceeds 120, but a dialog under 480 px would break this.
        const int side = std::clamp(entries, 120, dialog.width() / 4);
        splitter->setSizes({side, std::max(1, splitter->width() - side)});
    }
}

QCoro::Task<std::optional<QStringList>> FileDialogChooser::choose(NativeChooserRequest request)
{
    // Owned here and by nothing else, so the wait below always ends with the
    // dialog's own answer.
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setWindowModality(Qt::ApplicationModal);
    prepare(*dialog, request);
    // Over the program's window, inside it.
    if (const QWidget* window = QApplication::activeWindow()) {
        fitTo(*dialog, window->size());
        // Uses the size fitTo has just set: for a 900 x 600 dialog the offset is (449, 299), so a
        // window centred at (800, 450) puts its corner at (351, 151).
        dialog->move(window->frameGeometry().center() - dialog->rect().center());
    }

    auto finished = qCoro(dialog.get(), &QDialog::finished);
    dialog->open();
    // open() returns at once, and the event loop runs on while the coroutine is suspended here.
    const int result = co_await finished;
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    QStringList paths = dialog->selectedFiles();
    co_return paths;
}
