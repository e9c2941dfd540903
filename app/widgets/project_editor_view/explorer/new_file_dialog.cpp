/*
 * Asks for a kind of file and a name and answers both, making nothing on disk. Edits and clicks go
 * to NewFileDialogState, which decides which kinds are listed, what the name is and whether it can
 * be created; refresh() then copies its answers into the widgets, and setTypes() refills the list.
 * The list reports a clicked kind by signal and keeps only the id to highlight. submit() pops the
 * modal route with a small map, and the coroutine showNewFileDialog(), which waits on that route,
 * turns the map back into a typed result.
 */
#include "widgets/project_editor_view/explorer/new_file_dialog.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/project_editor_view/explorer/explorer_popup_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Keys of the answer map. submit() writes them and showNewFileDialog() reads them, so both must
// use these constants; the kind crosses the route as its id alone and is looked up again on
// arrival.
const QString fileNameKey = QStringLiteral("fileName");
const QString typeIdKey = QStringLiteral("typeId");

// A rounded box around a child, on a faint fill with the hairline outline.
class RoundedBox : public QWidget {
public:
    explicit RoundedBox(QWidget* child, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        // One pixel on each side keeps the child off the outline painted along the edge.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The pen is centred on the path, so a 1-px line needs the half-pixel inset to fall on
        // whole pixels inside the widget. Without it half of the line would lie outside and be
        // clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, ThemeHelper::black.at(0.18).toQColor());
        painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
        painter.drawPath(shape);
    }
};

// Returns a copy of the first kind with this id, or none when no kind has it; showNewFileDialog()
// then answers as if nothing had been chosen.
std::optional<ProjectNewFileType> typeById(const QString& id)
{
    for (const ProjectNewFileType& type : ProjectNewFileTypesHelper::types())
        if (type.id == id)
            return type;
    return std::nullopt;
}

QString nameLabel(const ProjectNewFileType& type)
{
    return type.isCustom() ? QStringLiteral("File name") : QStringLiteral("Name");
}

QString nameSuffix(const ProjectNewFileType& type)
{
    return type.isCustom() ? QString() : NewFileDialogState::trailingText(type);
}

FieldDecoration nameDecoration(const ProjectNewFileType& type)
{
    ThemeHelper::DialogFieldTexts texts;
    texts.labelText = nameLabel(type);
    // Three cases: a custom kind hints at a whole file name, as its suffix is empty; any other
    // kind hints at its default base name, or at "file_name" when it has none.
    texts.hintText = type.isCustom() ? QStringLiteral("README.md")
                                     : type.defaultBaseName.value_or(QStringLiteral("file_name"));
    texts.suffixText = nameSuffix(type);
    return ThemeHelper::orvaneDialogFieldDecoration(texts);
}

// The name field under its label, with the kind's suffix shown inside the
// field's end (the field keeps room for it).
class NameFieldBox : public QWidget {
public:
    NameFieldBox(OrvaneTextField* field, QWidget* parent = nullptr) : QWidget(parent), m_field(field)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        m_label = themedLabel(QString(), {.pixelSize = 12, .weight = 500, .color = ThemeHelper::textSecondary}, this);
        column->addWidget(m_label);
        column->addWidget(field);
        // The suffix is a child of the field and sits in no layout, so it floats over the text
        // area and placeSuffix() has to position it by hand.
        m_suffix = new QLabel(field);
        m_suffix->setObjectName(QStringLiteral("newFileNameSuffix"));
        m_suffix->setFont(explorerPopupMonoFont(13));
        m_suffix->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.css()));
        // Lets a click on the suffix reach the field beneath it.
        m_suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setTexts(const QString& label, const QString& suffix)
    {
        m_label->setText(label);
        m_suffix->setText(suffix);
        m_suffix->setVisible(!suffix.isEmpty());
        // The label must take its new size before its width is read below. A 40-px suffix reserves
        // 56 px: its own 40, the 14 that placeSuffix() leaves at the field's end, and 2 more. An
        // empty suffix gives the room back.
        m_suffix->adjustSize();
        m_field->setTrailingReserve(suffix.isEmpty() ? 0 : m_suffix->width() + 16);
        placeSuffix();
    }
    // isHidden() tells whether the label was hidden explicitly, so the answer is right even before
    // the dialog is on screen, when isVisible() would still be false. previewText() and
    // takenText() ask in the same way.
    QString suffix() const { return m_suffix->isHidden() ? QString() : m_suffix->text(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeSuffix();
    }

private:
    void placeSuffix()
    {
        m_suffix->move(m_field->width() - m_suffix->width() - 14, (m_field->height() - m_suffix->height()) / 2);
    }

    OrvaneTextField* m_field;
    QLabel* m_label;
    QLabel* m_suffix;
};

} // namespace

// --- the list of kinds --------------------------------------------------------------

NewFileTypeList::NewFileTypeList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newFileTypeList"));
    // Without tracking, Qt sends move events only while a button is held, and the hover fill would
    // not follow the pointer.
    setMouseTracking(true);
}

void NewFileTypeList::setTypes(QList<ProjectNewFileType> types, const QString& selectedId)
{
    m_types = std::move(types);
    m_selectedId = selectedId;
    // The hover is an index into the list being replaced and could now mean another kind or lie
    // past the end. It is set again by the next mouse move.
    m_hovered = -1;
    layoutLines();
    // sizeHint() depends on the lines just laid out, so the scroll area has to be told that it
    // changed.
    updateGeometry();
    adjustSize();
    update();
}

// Walks the kinds in the order given and stacks headings and rows from y = 4. Kinds are not sorted
// here: a group that comes back after another one gets a second heading. The rectangles hold only
// y and height; their width stays 0 because the widget's width can change later, so readers put in
// width() themselves.
void NewFileTypeList::layoutLines()
{
    m_lines.clear();
    int y = 4;
    // Empty at first, and an empty optional equals no category, so the first kind gets its heading
    // too.
    std::optional<ProjectNewFileCategory> previous;
    for (int i = 0; i < m_types.size(); ++i) {
        const ProjectNewFileType& type = m_types.at(i);
        if (previous != type.category) {
            m_lines.append({true, NewFileDialogState::groupHeading(type.category), -1, QRect(0, y, 0, headingHeight)});
            y += headingHeight;
            previous = type.category;
        }
        m_lines.append({false, type.label, i, QRect(0, y, 0, rowHeight)});
        y += rowHeight;
    }
}

QStringList NewFileTypeList::headings() const
{
    QStringList out;
    for (const Line& line : m_lines)
        if (line.heading)
            out << line.text;
    return out;
}

// The heading test must come first: a heading has typeIndex -1, which is no valid index into
// m_types.
QRect NewFileTypeList::rowRect(const QString& id) const
{
    for (const Line& line : m_lines)
        if (!line.heading && m_types.at(line.typeIndex).id == id)
            return QRect(0, line.rect.y(), width(), line.rect.height());
    return {};
}

QSize NewFileTypeList::sizeHint() const
{
    // bottom() is the last pixel inside the row, so adding 5 leaves 4 px below it, the same as
    // above the first line. One heading and two rows: the heading starts at 4, the rows at 30 and
    // 58, the last bottom is 85 and the height 90. With no lines, the height is 216, which leaves
    // room for the empty text inside the 220-px box.
    const int height = m_lines.isEmpty() ? NewFileDialog::typeListHeight - 4 : m_lines.last().rect.bottom() + 5;
    return {int(NewFileDialog::dialogWidth) - 60, height};
}

// Looks at y alone, so a row answers over the full width of the list. Both ends are inclusive and
// neighbours do not overlap: a row at 30 owns 30 to 57, the next one starts at 58. Headings and
// the margins give -1.
int NewFileTypeList::typeIndexAt(QPoint position) const
{
    for (const Line& line : m_lines)
        if (!line.heading && position.y() >= line.rect.top() && position.y() <= line.rect.bottom())
            return line.typeIndex;
    return -1;
}

void NewFileTypeList::mouseMoveEvent(QMouseEvent* event)
{
    const int index = typeIndexAt(event->position().toPoint());
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints only when the pointer has entered another row, not on every pixel it moves.
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
}

void NewFileTypeList::leaveEvent(QEvent* event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void NewFileTypeList::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = typeIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        Q_EMIT typeClicked(m_types.at(index));
}

void NewFileTypeList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_lines.isEmpty()) {
        painter.setFont(explorerPopupFont(CustomTextSize::size12()));
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(rect(), Qt::AlignCenter, emptyText);
        return;
    }
    const int left = 12;
    const int right = width() - 12;
    for (const Line& line : m_lines) {
        const QRect row(0, line.rect.y(), width(), line.rect.height());
        if (line.heading) {
            QFont heading = explorerPopupFont(CustomTextSize::size10(), 700);
            heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            heading.setCapitalization(QFont::AllUppercase);
            painter.setFont(heading);
            painter.setPen(ThemeHelper::textMuted.toQColor());
            painter.drawText(row.adjusted(left, 6, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, line.text);
            continue;
        }
        const ProjectNewFileType& type = m_types.at(line.typeIndex);
        const bool selected = type.id == m_selectedId;
        // One fill serves both states, and selection wins: a selected row under the pointer keeps
        // the primary tint.
        if (selected || line.typeIndex == m_hovered) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(row).adjusted(4, 1, -4, -1), 6, 6);
            painter.fillPath(fill, selected ? ThemeHelper::primary.at(0.14).toQColor()
                                            : ThemeHelper::white.at(0.05).toQColor());
        }
        // The trailing text is drawn first because its width decides how much is left for the
        // label. In a list 460 px wide with a trailing text of 40, that text spans 408 to 448 and
        // the label area starts at 12, ends at 396 and is 384 wide.
        const QString trailing = NewFileDialogState::trailingText(type);
        int labelRight = right;
        if (!trailing.isEmpty()) {
            painter.setFont(explorerPopupMonoFont(CustomTextSize::size11()));
            painter.setPen(ThemeHelper::textMuted.toQColor());
            // fontMetrics() measures with the painter's current font, so the mono font has to be
            // set before this.
            const int width = painter.fontMetrics().horizontalAdvance(trailing);
            painter.drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                             trailing);
            labelRight = right - width - 12;
        }
        painter.setFont(explorerPopupFont(CustomTextSize::size12(), selected ? 600 : 400));
        painter.setPen(selected ? ThemeHelper::text.toQColor() : ThemeHelper::textSecondary.toQColor());
        // On a very narrow list the trailing text may leave less than nothing; the width stops at
        // 0 rather than going negative.
        const QRect labelArea(left, row.top(), std::max(0, labelRight - left), row.height());
        painter.drawText(labelArea, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(type.label, Qt::ElideRight, labelArea.width()));
    }
}

// --- the dialog ---------------------------------------------------------------------

NewFileDialog::NewFileDialog(QString folderPath, bool flutterProject, QStringList takenNames, QWidget* parent)
    : QWidget(parent), m_state(std::move(folderPath), flutterProject, std::move(takenNames))
{
    setObjectName(QStringLiteral("newFileDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    OrvaneSearchTextField::Options search;
    search.hintText = NewFileDialogState::searchHint(flutterProject);
    search.autofocus = true;
    // Filtering leaves the selection to the state. The selected id is passed on even when the
    // filter drops that kind, and then no row is highlighted. m_list is created further down, so
    // this must not run before the constructor gets there.
    search.onChanged = [this](const QString& text) {
        m_state.setQuery(text);
        m_list->setTypes(m_state.filteredTypes(), m_state.selectedType().id);
    };
    m_search = new OrvaneSearchTextField(search, this);
    m_search->setFixedHeight(OrvaneSearchTextField::fieldHeight);
    column->addWidget(m_search);

    m_list = new NewFileTypeList;
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_list);
    // Stretches the list to the viewport's width, which painting and rowRect() take from width().
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this flag on for its widget, so it has to be switched off
    // after that call; otherwise the list would cover the box's own fill.
    m_list->setAutoFillBackground(false);
    auto* box = new RoundedBox(scroll, this);
    box->setFixedHeight(typeListHeight);
    column->addWidget(box);
    connect(m_list, &NewFileTypeList::typeClicked, this, [this](const ProjectNewFileType& type) { selectType(type); });

    // Two pages share one place: the name field and the banner with a fixed name. refresh() picks
    // the page.
    m_nameArea = new QStackedWidget(this);
    OrvaneTextField::Options name;
    name.style = {.pixelSize = 14, .color = ThemeHelper::text, .lineHeight = 1.4};
    name.decoration = nameDecoration(m_state.selectedType());
    name.onChanged = [this](const QString& text) {
        m_state.setName(text);
        refresh();
    };
    name.onSubmitted = [this](const QString&) { submit(); };
    m_name = new OrvaneTextField(name);
    m_name->setObjectName(QStringLiteral("newFileName"));
    m_name->setText(m_state.name());
    m_nameBox = new NameFieldBox(m_name);
    m_nameArea->addWidget(m_nameBox);

    m_banner = new RoundedBox(new QWidget);
    // The box holds just the plain widget passed to it, so findChild() returns that one and the
    // row is laid out inside the outline.
    auto* bannerRow = new QHBoxLayout(m_banner->findChild<QWidget*>());
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("description"), 18, ThemeHelper::textSecondary).pixmap(18, 18));
    bannerRow->addWidget(icon);
    m_bannerName = new QLabel;
    m_bannerName->setFont(explorerPopupMonoFont(13));
    m_bannerName->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::text.css()));
    bannerRow->addWidget(m_bannerName, 1);
    m_nameArea->addWidget(m_banner);
    column->addWidget(m_nameArea);

    m_taken = themedLabel(QString(), {.pixelSize = 12, .color = ThemeHelper::danger}, this);
    m_taken->setObjectName(QStringLiteral("newFileNameTaken"));
    m_taken->setWordWrap(true);
    column->addWidget(m_taken);

    m_preview = themedLabel(QString(), {.pixelSize = 12, .color = ThemeHelper::textMuted}, this);
    m_preview->setObjectName(QStringLiteral("newFilePathPreview"));
    m_preview->setWordWrap(true);
    // Room for two lines and 2 px; a longer path is cut off below instead of making the dialog
    // grow.
    m_preview->setMaximumHeight(m_preview->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(m_preview);

    // Comes last because refresh() touches the name area, the preview and the taken label, which
    // must all exist. The button does not yet, and refresh() skips it while it is null.
    m_list->setTypes(m_state.filteredTypes(), m_state.selectedType().id);
    refresh();
}

void NewFileDialog::setCreateButton(QPushButton* button)
{
    // The constructor's refresh() ran without a button, so another one is needed for it to start
    // out enabled or disabled correctly.
    m_create = button;
    refresh();
}

bool NewFileDialog::showsSpecialBanner() const
{
    return m_nameArea->currentWidget() == m_banner;
}

QString NewFileDialog::nameSuffixText() const
{
    // The header knows the box only as a QWidget, since its class is local to this source. The
    // cast holds as long as the constructor stores a NameFieldBox there.
    return static_cast<const NameFieldBox*>(m_nameBox)->suffix();
}

QString NewFileDialog::previewText() const
{
    return m_preview->isHidden() ? QString() : m_preview->text();
}

QString NewFileDialog::takenText() const
{
    return m_taken->isHidden() ? QString() : m_taken->text();
}

void NewFileDialog::selectType(const ProjectNewFileType& type)
{
    m_state.selectType(type);
    // The field takes over the state's name only for kinds that use a base name or have a fixed
    // one; for others the text in the field is left as it is.
    if (type.usesBaseName() || type.fixedFileName)
        m_name->setText(m_state.name());
    m_name->setDecoration(nameDecoration(type));
    m_list->setTypes(m_state.filteredTypes(), type.id);
    refresh();
}

// Copies the state into the widgets and can be repeated freely; call it after a change that may
// affect the name, the kind or whether creation is possible. The preview is shown only while the
// file can be created, while the taken message depends on its own text.
void NewFileDialog::refresh()
{
    const ProjectNewFileType& type = m_state.selectedType();
    const bool special = type.fixedFileName.has_value();
    m_nameArea->setCurrentWidget(special ? m_banner : m_nameBox);
    static_cast<NameFieldBox*>(m_nameBox)->setTexts(nameLabel(type), nameSuffix(type));
    if (special)
        m_bannerName->setText(*type.fixedFileName);
    const bool canCreate = m_state.canCreate();
    m_preview->setText(m_state.previewPath());
    m_preview->setVisible(canCreate);
    const QString taken = m_state.takenText();
    m_taken->setText(taken);
    m_taken->setVisible(!taken.isEmpty());
    if (m_create)
        m_create->setEnabled(canCreate);
}

void NewFileDialog::submit()
{
    // Enter in the name field gets here even while the button is disabled, so the state decides
    // again. Without a result the dialog just stays open.
    const std::optional<NewFileDialogResult> result = m_state.submit();
    if (!result)
        return;
    if (OrvaneModalRoute* route = OrvaneModalRoute::of(this))
        route->pop(QVariantMap{{fileNameKey, result->fileName}, {typeIdKey, result->type.id}});
}

OrvaneModalRoute* openNewFileDialog(QWidget* context, const QString& folder, bool flutterProject,
                                    const QStringList& takenNames)
{
    // The arguments are captured by copy, so the builder does not depend on how long the caller's
    // references live.
    return openAppDialog(context, [folder, flutterProject, takenNames](OrvaneModalRoute&) -> QWidget* {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("New File");
        config.icon = QStringLiteral("note_add");
        config.subtitle = folder.trimmed();
        config.width = NewFileDialog::dialogWidth;
        config.maxHeight = NewFileDialog::dialogMaxHeight;
        config.showCloseButton = true;
        config.closeOnEscape = true;
        config.scrollable = true;
        auto* body = new NewFileDialog(folder, flutterProject, takenNames);
        auto* create = new QPushButton(QStringLiteral("Create"));
        create->setObjectName(QStringLiteral("newFileCreate"));
        // In a QDialog an auto-default button would react to Enter as well; the name field already
        // submits on Enter itself.
        create->setAutoDefault(false);
        create->setCursor(Qt::PointingHandCursor);
        OrvaneApplicationTheme::setButtonStyle(create, ThemeHelper::orvaneFilledButtonStyle());
        // With body as the context object, Qt drops the connection when the dialog body is
        // destroyed.
        QObject::connect(create, &QPushButton::clicked, body, [body] { body->submit(); });
        body->setCreateButton(create);
        return new OrvaneDialogShell(config, body, {create});
    });
}

// The folder and names are taken by value because a coroutine's reference parameters could dangle
// once it is suspended.
QCoro::Task<std::optional<NewFileDialogResult>> showNewFileDialog(QWidget* context, QString folder,
                                                                  bool flutterProject, QStringList takenNames)
{
    OrvaneModalRoute* route = openNewFileDialog(context, folder, flutterProject, takenNames);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    const QVariantMap answer = result.toMap();
    const std::optional<ProjectNewFileType> type = typeById(answer.value(typeIdKey).toString());
    // A route closed without an answer gives an invalid variant, which converts to an empty map,
    // so the lookups above can run before this test. An id that matches no kind also ends as no
    // answer.
    if (!result.isValid() || !type)
        co_return std::nullopt;
    co_return NewFileDialogResult{answer.value(fileNameKey).toString(), *type};
}
