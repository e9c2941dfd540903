/*
 * Builds the guidance panel once from a snapshot of inputs and turns clicks, chip toggles and
 * drops into coroutine flows that end in calls on a shared actions object. The upload zone and the
 * option tiles know nothing of skills: they report through callbacks, and the panel's callbacks
 * start the matching flow. Flows that need an answer suspend on a dialog, hold an Asking counter
 * meanwhile, and look at a QPointer to the panel before touching it again. Uploads pass through
 * two stages, choosing a path and then confirming and importing it, and a dropped path enters at
 * the second stage. The snapshot is not updated by the flows, so new state shows up only in a
 * newly built panel.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_skill_settings_panel.h"

#include "infra/crash/guarded_scope.h"
#include "infra/pickers/native_file_picker_helper.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "model/project/project_type.h"
#include "services/ai/context/ai_skill_catalog.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_clamped_label.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the banner and by the kind line of structure guidance, so both read as the same
// warning.
constexpr PaletteColor warningColor = OrvanePalette::secondary;
constexpr PaletteColor accent = OrvanePalette::primary;

constexpr LabelLook skillSettingsLabelLook{.font = LabelLook::Font::themeFamily};

// Swaps a finished label for one limited to the given number of lines, taking over its text, font,
// palette and parent. Other settings, such as alignment, are not carried over. The label passed in
// is deleted here, so a caller must use the returned pointer and must not have kept the old one.
QLabel* clipped(QLabel* label, int lines)
{
    auto* clamped = new AiClampedLabel(label->text(), lines, label->parentWidget());
    clamped->setFont(label->font());
    clamped->setPalette(label->palette());
    // Deleting at once also takes the old label out of its parent's children; otherwise texts()
    // would find the same text twice.
    delete label;
    return clamped;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, PaletteColor colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(MaterialIcons::icon(icon, 16, colour.toQColor()));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A box tinted with a colour.
class Tinted : public QWidget {
public:
    Tinted(PaletteColor fill, PaletteColor border, QWidget* parent) : QWidget(parent), m_fill(fill), m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border.toQColor(), 1));
        painter.setBrush(m_fill.toQColor());
        // The half pixel inset keeps the one pixel outline inside the widget. In a box 100 wide
        // the outline runs from 0.5 to 99.5, so its stroke covers 0 to 1 and 99 to 100 with
        // nothing cut off at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    PaletteColor m_fill;
    PaletteColor m_border;
};

// One choice of the upload dialog: icon, title, subtitle and a chevron.
class UploadOptionTile : public QWidget {
public:
    UploadOptionTile(const QString& icon, const QString& title, const QString& subtitle, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        // The title doubles as the object name, so a tile can be looked up by the text it shows.
        setObjectName(title);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto* glyph = new QLabel(this);
        glyph->setPixmap(MaterialIcons::icon(icon, 20, accent.toQColor()).pixmap(20, 20));
        row->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(title, 13, 600, OrvanePalette::text, this, skillSettingsLabelLook));
        texts->addWidget(kitLabel(subtitle, 11, 400, OrvanePalette::textMuted, this, skillSettingsLabelLook));
        row->addLayout(texts, 1);
        auto* chevron = new QLabel(this);
        // The downward arrow is turned a quarter counterclockwise, which makes it point right.
        chevron->setPixmap(MaterialIcons::icon(QStringLiteral("keyboard_arrow_down"), 18,
                                               OrvanePalette::textMuted.toQColor())
                               .pixmap(18, 18)
                               .transformed(QTransform().rotate(-90)));
        row->addWidget(chevron);
    }
    // Runs the choice without needing a mouse event; an empty callback makes it do nothing.
    void tap()
    {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            tap();
        // Accepting the event for other buttons too stops it from travelling on to the parent
        // widget.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(OrvanePalette::outline.toQColor(), 1));
        // The hover state is read at paint time and not stored, which is why entering and leaving
        // must each request a repaint.
        painter.setBrush((underMouse() ? OrvanePalette::hoverOverlay : OrvanePalette::transparent).toQColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Picks the line by elimination: the two named web types first, then any other type that is not
// Flutter, then Flutter. The named ids have to be tested before isFlutter, or a web type such as
// "web_basic" would get the Premium line. A project without a type is looked up with an empty id,
// so its text follows whatever type fromId returns for that.
QString AiSkillSettingsTexts::enabledSubtitle(const std::optional<QString>& projectTypeId)
{
    const ProjectType& type = ProjectType::fromId(projectTypeId.value_or(QString()));
    if (type.id == QLatin1String("web_basic"))
        return QStringLiteral("Basic Web standards apply automatically.");
    if (type.id == QLatin1String("web_scroll"))
        return QStringLiteral("Cinematic Web standards apply automatically.");
    if (!type.isFlutter)
        return QStringLiteral("Premium Web standards apply automatically.");
    return QStringLiteral("Flutter standards apply automatically.");
}

// The title is taken by value because a coroutine keeps its own copy of such a parameter while it
// is suspended; a reference could outlive the caller's string. The options are a local of the
// coroutine for the same reason and last until the answer is in.
QCoro::Task<bool> showAiSkillStructureWarningDialog(QWidget* context, QString title)
{
    ConfirmDialogOptions options;
    options.title = std::move(title);
    options.message = AiSkillSettingsTexts::structureWarning;
    options.confirmLabel = QStringLiteral("I understand");
    options.tone = OrvaneDialogTone::Warning;
    auto asking = showOrvaneConfirmDialog(context, options);
    co_return co_await asking;
}

// --- Upload zone ------------------------------------------------------------------

AiSkillUploadZone::AiSkillUploadZone(bool hasSkills, std::function<void()> onPick,
                                     std::function<void(const QString&)> onDrop, QWidget* parent)
    : QWidget(parent), m_hasSkills(hasSkills), m_onPick(std::move(onPick)), m_onDrop(std::move(onDrop))
{
    // Whether skills exist is fixed at construction and selects one of two layouts: a compact,
    // left aligned one with 8 pixels of vertical padding, or a roomier, centred one with 16 pixels
    // and an extra note.
    setObjectName(QStringLiteral("ai_skill_upload_zone"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, hasSkills ? 8 : 16, 12, hasSkills ? 8 : 16);
    column->setSpacing(4);
    // Created empty on purpose: setDragging at the end of the constructor fills in the text and
    // the colour.
    m_line = kitLabel(QString(), 12, 500, OrvanePalette::textSecondary, this, skillSettingsLabelLook);
    m_line->setAlignment(hasSkills ? Qt::AlignLeft : Qt::AlignHCenter);
    column->addWidget(m_line);
    if (!hasSkills) {
        auto* note = kitLabel(QStringLiteral("Saved to project guidance folder. Design keeps Orvane structure."), 11,
                              400, OrvanePalette::textMuted, this, skillSettingsLabelLook);
        note->setAlignment(Qt::AlignHCenter);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    // Must come after m_line exists, since it writes to that label. It gives the zone its first
    // text and colour through the same path as later changes.
    setDragging(false);
}

QString AiSkillUploadZone::lineText() const
{
    return m_line->text();
}

// The single place that brings the label in line with the state. The wording depends on dragging
// and on whether skills exist, while the accent colour applies when hovered or dragging. The hover
// handlers call it with the current drag value just to have the colour worked out again.
void AiSkillUploadZone::setDragging(bool dragging)
{
    m_dragging = dragging;
    if (m_hasSkills)
        m_line->setText(dragging ? QStringLiteral("Drop instruction file or folder")
                                 : QStringLiteral("Click or drop to add more guidance"));
    else
        m_line->setText(dragging ? QStringLiteral("Drop instruction file or folder here")
                                 : QStringLiteral("Click or drop an instruction file or folder"));
    // The palette is copied, changed in one role and set again, so the label's other colours stay
    // as they were.
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText,
                     (m_hovered || m_dragging ? accent : OrvanePalette::textSecondary).toQColor());
    m_line->setPalette(palette);
    update();
}

// Takes the first match in the order of the drop and ignores the rest. For a web address,
// "notes.txt", "README.MD" and a folder, in that order, the result is "README.MD": the address has
// no local path, the text file has the wrong ending, and the folder is never reached.
std::optional<QString> AiSkillUploadZone::firstDroppable(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // A folder is recognised by asking the file system, a markdown file by its name alone.
        // Nothing here opens the file or looks inside the folder.
        if (info.isDir() || path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
            return path;
    }
    return std::nullopt;
}

void AiSkillUploadZone::dropUrls(const QList<QUrl>& urls)
{
    // The highlight is cleared before the callback runs, because the callback may go on to open a
    // dialog. It is cleared even when nothing in the drop qualifies, in which case the drop ends
    // without a callback.
    setDragging(false);
    if (const std::optional<QString> path = firstDroppable(urls); path && m_onDrop)
        m_onDrop(*path);
}

void AiSkillUploadZone::click()
{
    if (m_onPick)
        m_onPick();
}

void AiSkillUploadZone::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    // Passes the present drag state through unchanged; only the hover flag is new.
    setDragging(m_dragging);
}

void AiSkillUploadZone::leaveEvent(QEvent*)
{
    m_hovered = false;
    setDragging(m_dragging);
}

void AiSkillUploadZone::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to land inside the zone, so pressing and then sliding off before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    event->accept();
}

void AiSkillUploadZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Any list of URLs is welcomed here, even one that firstDroppable will turn down, since the
    // choice is made at drop time. Without accepting the enter event, Qt would not deliver the
    // drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void AiSkillUploadZone::dragLeaveEvent(QDragLeaveEvent*)
{
    setDragging(false);
}

void AiSkillUploadZone::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    // Qt sends no leave event after a drop, so dropUrls has to end the dragging state itself.
    dropUrls(event->mimeData()->urls());
}

void AiSkillUploadZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dragging wins over hovering for both border and fill, so a pointer that is inside the zone
    // during a drag still gets the stronger look.
    const PaletteColor border = m_dragging ? accent : m_hovered ? accent.at(0.45) : OrvanePalette::outline;
    const PaletteColor fill = m_dragging ? accent.at(0.08) : m_hovered ? accent.at(0.06) : OrvanePalette::transparent;
    QPen pen(border.toQColor(), m_dragging ? 1.5 : 1.0, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(fill.toQColor());
    // A one pixel inset leaves room for the widest pen: at 1.5 pixels, 0.75 falls outside the
    // path, which still fits in the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

// --- Panel --------------------------------------------------------------------------

// Marks the panel as asking for as long as a flow waits on a dialog or a
// chooser; the last one to end says so.
class AiSkillSettingsPanel::Asking {
public:
    // Counts instead of setting a flag because flows nest. A picked structure file raises the
    // count to 1 for the upload dialog and to 2 for the warning, then falls to 1 and finally 0, so
    // the signal comes once at the end and not between the two dialogs.
    explicit Asking(AiSkillSettingsPanel* panel) : m_panel(panel) { ++panel->m_asking; }
    ~Asking()
    {
        // The panel may have been destroyed while the flow was suspended; the QPointer is null
        // then, and neither the counter nor the signal is touched.
        if (m_panel && --m_panel->m_asking == 0)
            Q_EMIT m_panel->askingEnded();
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

private:
    QPointer<AiSkillSettingsPanel> m_panel;
};

// Does nothing but still has to be a coroutine, so that a caller awaiting the default gets a task
// that completes.
QCoro::Task<void> AiSkillSettingsActions::importSkill(QString)
{
    co_return;
}

QCoro::Task<std::optional<QString>> AiSkillSettingsActions::pickFile()
{
    return NativeFilePickerHelper::pickSkillMarkdownFile();
}

QCoro::Task<std::optional<QString>> AiSkillSettingsActions::pickFolder()
{
    return NativeFilePickerHelper::pickSkillFolder();
}

// Lays out a fixed header above a scrolling body and wires the controls to the flows. What depends
// on the inputs, such as the subtitle, the rows and the status lines, is settled here and not
// refreshed later. A null actions pointer is replaced by the default object, so the flows can use
// m_actions without checking it.
AiSkillSettingsPanel::AiSkillSettingsPanel(const AiSkillSettingsInputs& inputs,
                                           std::shared_ptr<AiSkillSettingsActions> actions, QWidget* parent)
    : QWidget(parent), m_inputs(inputs),
      m_actions(actions ? std::move(actions) : std::make_shared<AiSkillSettingsActions>())
{
    setObjectName(QStringLiteral("ai_skill_settings_panel"));
    setFixedWidth(panelWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(14, 12, 10, 10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(kitLabel(QStringLiteral("Guidance"), 14, 600, OrvanePalette::text, header,
                                 skillSettingsLabelLook), 1);
    QToolButton* close = iconButton(QStringLiteral("close"), QStringLiteral("Close"), OrvanePalette::textMuted, header);
    // Capturing this is enough here because the panel is also the connection's context object, so
    // Qt drops the connection when the panel goes.
    connect(close, &QToolButton::clicked, this, [this] {
        m_actions->close();
    });
    titleRow->addWidget(close, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    QLabel* about = kitLabel(QStringLiteral("Orvane applies architecture and design standards per project type. Upload "
                                            "design guidance for look and feel — it never changes structure. Upload "
                                            "structure guidance only to replace Orvane architecture."), 11, 400,
                             OrvanePalette::textMuted, header, skillSettingsLabelLook);
    about->setObjectName(QStringLiteral("guidanceAbout"));
    about->setWordWrap(true);
    headerColumn->addWidget(about);
    outer->addWidget(header);

    // Created without a parent; the scroll area takes ownership of it in setWidget below.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 4, 12, 12);
    column->setSpacing(8);
    auto* banner = new Tinted(warningColor.at(0.10), warningColor.at(0.35), body);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(10, 8, 10, 8);
    bannerRow->setSpacing(8);
    auto* warnIcon = new QLabel(banner);
    warnIcon->setPixmap(MaterialIcons::icon(QStringLiteral("warning_amber"), 16, warningColor.toQColor()).pixmap(16, 16));
    bannerRow->addWidget(warnIcon, 0, Qt::AlignTop);
    auto* bannerText = kitLabel(QStringLiteral("Design guidance is look and feel only — it never changes Orvane "
                                               "structure. Structure guidance can replace Orvane architecture."), 11,
                                400, OrvanePalette::text, banner, skillSettingsLabelLook);
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    column->addWidget(banner);

    // Built-in standards.
    column->addWidget(aiComposerCaption(QStringLiteral("Orvane standards"), body));
    auto* standards = new Tinted(OrvanePalette::surface.at(0.5), OrvanePalette::outline, body);
    auto* standardsColumn = new QVBoxLayout(standards);
    standardsColumn->setContentsMargins(10, 8, 10, 10);
    standardsColumn->setSpacing(4);
    standardsColumn->addWidget(kitLabel(QStringLiteral("Use Orvane standards"), 13, 600, OrvanePalette::text, standards,
                                        skillSettingsLabelLook));
    auto* subtitle = kitLabel(inputs.builtInOn ? AiSkillSettingsTexts::enabledSubtitle(inputs.projectTypeId)
                                               : QStringLiteral("Only your custom guidance applies — built-in standards are off."),
                              11, 400, OrvanePalette::textMuted, standards, skillSettingsLabelLook);
    subtitle->setWordWrap(true);
    standardsColumn->addWidget(subtitle);
    // The chip rows and the zone take plain callbacks that have no context object to disconnect
    // them, so these callbacks hold a QPointer and check it before starting a flow.
    const QPointer<AiSkillSettingsPanel> self(this);
    auto* standardsSwitch = new OrvaneBooleanChipRow(
        inputs.builtInOn,
        [self](bool on) {
            if (self)
                GuardedScope::start(self->setStandards(on));
        },
        inputs.mayEdit);
    standardsSwitch->setObjectName(QStringLiteral("standards_switch"));
    standardsColumn->addWidget(standardsSwitch);
    column->addWidget(standards);

    // Custom guidance.
    column->addWidget(aiComposerCaption(QStringLiteral("Your guidance"), body));
    // The folder name is the key for a skill throughout: in object names, in enabledIds and in the
    // calls to the actions. The display name is used for text only.
    for (const AiCustomSkill& skill : inputs.skills) {
        auto* row = new Tinted(OrvanePalette::surface.at(0.5), OrvanePalette::outline, body);
        row->setObjectName(QStringLiteral("skill_") + skill.folderName);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(10, 8, 6, 10);
        rowColumn->setSpacing(3);
        auto* top = new QHBoxLayout;
        top->addWidget(kitLabel(skill.name, 13, 600, OrvanePalette::text, row, skillSettingsLabelLook), 1);
        // The callbacks below run long after this loop and the caller's inputs are gone, so they
        // capture their own copy of the name.
        const QString folder = skill.folderName;
        if (inputs.mayEdit) {
            QToolButton* remove = iconButton(QStringLiteral("delete_outline"), QStringLiteral("Remove guidance"),
                                             OrvanePalette::textMuted, row);
            remove->setObjectName(QStringLiteral("remove_") + folder);
            connect(remove, &QToolButton::clicked, this, [self, folder] {
                if (self)
                    GuardedScope::start(self->removeSkill(folder));
            });
            top->addWidget(remove);
        }
        rowColumn->addLayout(top);
        rowColumn->addWidget(kitLabel(skill.isStructureSkill ? QStringLiteral("Structure — can change Orvane architecture")
                                                             : QStringLiteral("Design — look and feel only"), 11, 500,
                                      skill.isStructureSkill ? warningColor : OrvanePalette::textSecondary, row,
                                      skillSettingsLabelLook));
        rowColumn->addWidget(clipped(kitLabel(skill.description, 11, 400, OrvanePalette::textMuted, row,
                                              skillSettingsLabelLook), 2));
        auto* toggle = new OrvaneBooleanChipRow(
            inputs.enabledIds.contains(folder),
            [self, folder](bool on) {
                if (self)
                    GuardedScope::start(self->setCustomSkill(folder, on));
            },
            inputs.mayEdit);
        toggle->setObjectName(QStringLiteral("switch_") + folder);
        rowColumn->addWidget(toggle);
        column->addWidget(row);
    }
    // Without edit rights there is no zone and m_zone stays null, so users of uploadZone() must
    // expect that. The plain sentence in the other branch appears only when the list is empty as
    // well.
    if (inputs.mayEdit) {
        m_zone = new AiSkillUploadZone(
            !inputs.skills.isEmpty(),
            [self] {
                if (self)
                    GuardedScope::start(self->pickAndImportSkill());
            },
            [self](const QString& path) {
                if (self)
                    GuardedScope::start(self->confirmAndImportSkill(path));
            },
            body);
        column->addWidget(m_zone);
    } else if (inputs.skills.isEmpty()) {
        column->addWidget(kitLabel(QStringLiteral("No custom guidance in this project."), 12, 400,
                                   OrvanePalette::textMuted, body, skillSettingsLabelLook));
    }

    // This turn.
    column->addWidget(hairlineDivider(body));
    column->addWidget(aiComposerCaption(QStringLiteral("This turn"), body));
    for (const QString& line : AiSkillAutoInfo::guidanceStatusLines(inputs.skills, inputs.enabledIds, inputs.builtInOn,
                                                                    inputs.projectTypeId.value_or(QString()))) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* check = new QLabel(body);
        check->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), 14, accent.toQColor()).pixmap(14, 14));
        row->addWidget(check, 0, Qt::AlignTop);
        auto* label = kitLabel(line, 11, 400, OrvanePalette::textSecondary, body, skillSettingsLabelLook);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body already has its layout and content at this point, as QScrollArea requires for the
    // widget to show up.
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches background filling on for the widget it receives.
    body->setAutoFillBackground(false);
    body->adjustSize();
    // Short content sets the minimum height itself, and longer content is capped: a body of 300
    // pixels asks for 300, one of 900 asks for 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, body->sizeHint().height()));
    outer->addWidget(scroll, 1);
}

// Collects from the whole widget tree, nested rows included. Icon labels hold a pixmap and no
// text, so the empty check leaves them out.
QStringList AiSkillSettingsPanel::texts() const
{
    QStringList shown;
    for (QLabel* label : findChildren<QLabel*>())
        if (!label->text().isEmpty())
            shown << label->text();
    return shown;
}

// Turning the standards on takes effect at once, while turning them off asks first. A request that
// matches the snapshot returns without calling the actions.
QCoro::Task<void> AiSkillSettingsPanel::setStandards(bool on)
{
    if (on == m_inputs.builtInOn)
        co_return;
    if (on) {
        m_actions->setStandards(true);
        co_return;
    }
    const QPointer<AiSkillSettingsPanel> self(this);
    // Lives to the end of the coroutine, so on this path askingEnded comes after the action has
    // been called, and it comes on a refusal too.
    const Asking open(this);
    auto asking = showAiSkillStructureWarningDialog(this, QStringLiteral("Disable Orvane standards?"));
    const bool confirmed = co_await asking;
    // The panel pointer is tested first because m_actions is a member and can be read only while
    // the panel exists.
    if (self && confirmed)
        m_actions->setStandards(false);
}

// Asks only when structure guidance is being switched on. Switching anything off, or switching
// design guidance on, goes straight to the action. With "brand" already in enabledIds, a call with
// "brand" and true returns at once.
QCoro::Task<void> AiSkillSettingsPanel::setCustomSkill(QString folderName, bool on)
{
    if (on == m_inputs.enabledIds.contains(folderName))
        co_return;
    bool structure = false;
    // A folder name that matches no skill leaves this false, so such a request is passed on
    // without a question.
    for (const AiCustomSkill& skill : std::as_const(m_inputs.skills))
        structure = structure || (skill.folderName == folderName && skill.isStructureSkill);
    if (on && structure) {
        const QPointer<AiSkillSettingsPanel> self(this);
        const Asking open(this);
        auto asking = showAiSkillStructureWarningDialog(this, QStringLiteral("Enable structure guidance?"));
        const bool confirmed = co_await asking;
        if (!self || !confirmed)
            co_return;
    }
    m_actions->setCustomSkill(folderName, on);
}

QCoro::Task<void> AiSkillSettingsPanel::removeSkill(QString folderName)
{
    // The folder name stands in for the title if no skill in the snapshot matches; the action
    // below is given the folder name in either case.
    QString name = folderName;
    for (const AiCustomSkill& skill : std::as_const(m_inputs.skills))
        if (skill.folderName == folderName)
            name = skill.name;
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Remove custom guidance?");
    options.message = QStringLiteral("Delete \"") + name + QStringLiteral("\" and its instruction file?");
    options.confirmLabel = QStringLiteral("Remove");
    options.tone = OrvaneDialogTone::Destructive;
    const QPointer<AiSkillSettingsPanel> self(this);
    const Asking open(this);
    auto asking = showOrvaneConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    if (self && confirmed)
        m_actions->removeSkill(folderName);
}

// Shows the two tiles, waits for a path and hands it to confirmAndImportSkill. The upload dialog
// stays open while the chooser is up and closes with the chooser's result.
QCoro::Task<void> AiSkillSettingsPanel::pickAndImportSkill()
{
    const QPointer<AiSkillSettingsPanel> self(this);
    const Asking open(this);
    // The chooser callbacks share ownership of the actions and not the panel, so they remain
    // usable even if the panel is destroyed while the dialog is open.
    const std::shared_ptr<AiSkillSettingsActions> actions = m_actions;
    const std::function<QCoro::Task<std::optional<QString>>()> pickFile = [actions] { return actions->pickFile(); };
    const std::function<QCoro::Task<std::optional<QString>>()> pickFolder = [actions] { return actions->pickFolder(); };
    auto showing = showAppDialog(this, [pickFile, pickFolder](OrvaneModalRoute& route) -> QWidget* {
        const QPointer<OrvaneModalRoute> guard(&route);
        const auto choose = [guard](std::function<QCoro::Task<std::optional<QString>>()> pick) {
            // The coroutine lambda captures nothing and gets its values as parameters. The lambda
            // object is a temporary that is gone after this statement, and captures would go with
            // it, whereas parameters are kept in the coroutine's own frame until it ends.
            GuardedScope::start([](QPointer<OrvaneModalRoute> guard,
                                   std::function<QCoro::Task<std::optional<QString>>()> pick) -> QCoro::Task<void> {
                auto picking = pick();
                const std::optional<QString> path = co_await picking;
                // The user may have closed the upload dialog while the chooser was open, and
                // popping a route that is gone or already closed must not happen.
                if (!guard || !guard->isOpen())
                    co_return;
                // A cancelled chooser and an empty path both become an invalid QVariant, so the
                // dialog closes without a choice instead of waiting for another click.
                guard->pop(path && !path->isEmpty() ? QVariant(*path) : QVariant());
            }(guard, std::move(pick)));
        };
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Upload guidance");
        config.subtitle = QStringLiteral("Markdown instruction file");
        config.icon = QStringLiteral("upload_file");
        config.width = 400;
        auto* tiles = new QWidget;
        auto* column = new QVBoxLayout(tiles);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new UploadOptionTile(QStringLiteral("description"), QStringLiteral("Upload instruction file"),
                                               QStringLiteral("Single .md file"), [choose, pickFile] { choose(pickFile); }));
        column->addWidget(new UploadOptionTile(QStringLiteral("folder"), QStringLiteral("Import instruction folder"),
                                               QStringLiteral("Folder with a markdown instruction file"),
                                               [choose, pickFolder] { choose(pickFolder); }));
        return new OrvaneDialogShell(config, tiles);
    });
    const QVariant chosen = co_await showing;
    // Covers three endings alike: the panel is gone, the dialog was closed without a choice, or
    // the path is empty.
    if (!self || !chosen.isValid() || chosen.toString().isEmpty())
        co_return;
    // Awaited while this flow's own Asking is still held, so the panel counts as asking through
    // the warning and the import as well.
    auto importing = self->confirmAndImportSkill(chosen.toString());
    co_await importing;
}

// Both uploads and drops end here. The path is a by-value parameter because the zone hands over a
// reference that is valid only during its callback, while this flow may wait much longer.
QCoro::Task<void> AiSkillSettingsPanel::confirmAndImportSkill(QString path)
{
    const QPointer<AiSkillSettingsPanel> self(this);
    // The source is examined before anything is imported, so refusing the warning leaves the
    // project untouched. Design guidance skips the question.
    if (AiCustomSkillHelper::peekIsStructureFromSource(path)) {
        const Asking open(this);
        auto asking = showAiSkillStructureWarningDialog(this, QStringLiteral("Upload structure guidance?"));
        const bool confirmed = co_await asking;
        if (!self || !confirmed)
            co_return;
    }
    // The local copy keeps the actions alive until the import finishes, even if the panel is
    // destroyed meanwhile. Nothing after the await reads a member of the panel.
    const std::shared_ptr<AiSkillSettingsActions> actions = m_actions;
    auto importing = actions->importSkill(path);
    co_await importing;
}
