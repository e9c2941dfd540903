#include "widgets/project_editor_view/editor/development_editor_panels.h"

#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/editor_workspace_readiness_helper.h"
#include "services/ide/ide_keymap.h"
#include "services/project/project_workspace_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString colorText(PaletteColor color)
{
    return color.toQColor().name(QColor::HexArgb);
}

QPushButton* accentTextButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; font-size: %3px; border: none;"
                                         " padding: 4px 8px; background: transparent; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(colorText(ThemeHelper::primary), colorText(ThemeHelper::textMuted))
                              .arg(TypeScale::small));
    return button;
}

} // namespace

// --- analysis retry banner ------------------------------------------------------

EditorAnalysisRetryBanner::EditorAnalysisRetryBanner(EditorLanguageStatus status, bool hasProject, Retry retry,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_hasProject(hasProject)
    , m_retry(std::move(retry))
{
    if (!hasProject) {
        hide();
        return;
    }
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("analysisRetryBanner"));
    setStyleSheet(QStringLiteral("#analysisRetryBanner { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(colorText(ThemeHelper::panel), colorText(ThemeHelper::outline)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    m_message = new QLabel(messageFor(status), this);
    m_message->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colorText(ThemeHelper::text))
        .arg(TypeScale::small));
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    m_button = accentTextButton(QString::fromUtf8(retryLabel), this);
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // A press while a retry runs is ignored: the button is disabled
        // until it ends, so attaches never pile up.
        if (m_retrying)
            return;
        GuardedScope::start(runRetry());
    });
}

QString EditorAnalysisRetryBanner::messageFor(EditorLanguageStatus status)
{
    if (status == EditorLanguageStatus::noRoot)
        return QStringLiteral("Project sources are not on disk yet. Analysis will start when the export is ready.");
    return QStringLiteral("Language server failed to start. Retry analysis or check your SDK.");
}

QString EditorAnalysisRetryBanner::message() const
{
    return m_message ? m_message->text() : QString();
}

EditorAnalysisRetryBanner::Retry EditorAnalysisRetryBanner::attachingAgain(std::shared_ptr<EditorControllers> controllers)
{
    return [controllers]() -> QCoro::Task<void> {
        const auto& folder = controllers->ideSession().lastExportPath();
        const std::optional<QString> root =
            folder ? EditorWorkspaceReadinessHelper::ensureReadyForAnalysisRoot(*folder) : std::nullopt;
        const auto& project = controllers->project().selectedProject();
        const QString typeId = project && !project->typeId.isEmpty() ? project->typeId : QStringLiteral("flutter_app");
        auto attaching = controllers->editorLanguage().attachProject(root.value_or(QString()), typeId);
        co_await attaching;
    };
}

QCoro::Task<void> EditorAnalysisRetryBanner::runRetry()
{
    QPointer<EditorAnalysisRetryBanner> self(this);
    m_retrying = true;
    m_button->setEnabled(false);
    auto finish = [self] {
        if (!self)
            return;
        self->m_retrying = false;
        self->m_button->setEnabled(true);
    };
    try {
        auto retrying = m_retry();
        co_await retrying;
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// --- binary asset placeholder ---------------------------------------------------

BinaryAssetEditorPlaceholder::BinaryAssetEditorPlaceholder(const QString& path,
                                                           const std::optional<QString>& projectFolder, QWidget* parent)
    : QWidget(parent)
    , m_fileName(ProjectWorkspaceHelper::fileNameForPath(path))
{
    if (projectFolder) {
        // Resolved through the project's path guard: a path that leaves the
        // folder shows no size.
        if (const auto absolute = ProjectWorkspaceHelper::absoluteFilePath(*projectFolder, path)) {
            const QFileInfo info(*absolute);
            if (info.exists() && info.isFile())
                m_sizeLine = sizeText(info.size());
        }
    }
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(MaterialIcons::label(QStringLiteral("layers"), 48, ThemeHelper::textSecondary,
                                           this), 0, Qt::AlignHCenter);
    auto* name = new QLabel(m_fileName, this);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: %2px;").arg(colorText(ThemeHelper::text))
        .arg(TypeScale::emphasis));
    column->addWidget(name);
    if (!m_sizeLine.isEmpty()) {
        auto* size = new QLabel(m_sizeLine, this);
        size->setAlignment(Qt::AlignCenter);
        size->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colorText(ThemeHelper::textSecondary))
            .arg(TypeScale::small));
        column->addWidget(size);
    }
    auto* noteLabel = new QLabel(QString::fromUtf8(note), this);
    noteLabel->setAlignment(Qt::AlignCenter);
    noteLabel->setWordWrap(true);
    noteLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colorText(ThemeHelper::textMuted))
        .arg(TypeScale::small));
    column->addWidget(noteLabel);
    column->addStretch(1);
}

QString BinaryAssetEditorPlaceholder::sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// --- docs source bar --------------------------------------------------------------

DocsSourceModeBar::DocsSourceModeBar(const QString& path, std::function<void()> onPreview, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(8);
    row->addWidget(MaterialIcons::label(QStringLiteral("edit_note"), 16, ThemeHelper::primary, this));
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    auto* label = new QLabel(this);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colorText(ThemeHelper::text))
        .arg(TypeScale::small));
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 400));
    label->setToolTip(name);
    row->addWidget(label, 1);
    m_preview = accentTextButton(QStringLiteral("Preview"), this);
    row->addWidget(m_preview);
    connect(m_preview, &QPushButton::clicked, this, [onPreview = std::move(onPreview)] {
        if (onPreview)
            onPreview();
    });
}

void DocsSourceModeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(ThemeHelper::outline.toQColor());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

// --- header frame -------------------------------------------------------------------

DevelopmentEditorPanelHeader::DevelopmentEditorPanelHeader(QWidget* child, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    setChild(child, alignment);
}

void DevelopmentEditorPanelHeader::setChild(QWidget* child, Qt::Alignment alignment)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (m_child && m_child != child)
        m_child->deleteLater();
    m_child = child;
    if (child)
        row->addWidget(child, 1, alignment | Qt::AlignVCenter);
}

void DevelopmentEditorPanelHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.drawPath(path);
}

// --- header buttons -----------------------------------------------------------------

IdePanelHeaderIconButton* makeDevelopmentEditorSearchButton(ControllerFindInFiles& findInFiles, QWidget* parent)
{
    return new IdePanelHeaderIconButton(
        QStringLiteral("Find in files (%1)").arg(IdeKeymap::shortcutLabelFor(IdeKeyBindingId::findInFiles)),
        QStringLiteral("search"),
        [&findInFiles] { findInFiles.reveal(); }, parent);
}

IdePanelHeaderIconButton* makeDevelopmentEditorExportButton(bool busy, std::function<void()> onExport, QWidget* parent)
{
    auto* button = new IdePanelHeaderIconButton(QStringLiteral("Export project"), QStringLiteral("drive_folder_upload"),
                                                {}, parent);
    button->setIconColor(ThemeHelper::primary);
    updateDevelopmentEditorExportButton(button, busy, std::move(onExport));
    return button;
}

void updateDevelopmentEditorExportButton(IdePanelHeaderIconButton* button, bool busy, std::function<void()> onExport)
{
    if (busy) {
        button->setToolTip(QStringLiteral("Exporting\u2026"));
        button->setOnPressed({});
        auto* spinner = new OrvaneSpinner(16);
        spinner->setColor(ThemeHelper::primary.toQColor());
        button->setContent(spinner);
    } else {
        button->setToolTip(QStringLiteral("Export project"));
        button->setOnPressed(std::move(onExport));
        button->setContent(nullptr);
    }
}

// --- bottom panel inset ---------------------------------------------------------------

DevelopmentEditorContentInset::DevelopmentEditorContentInset(QWidget* panel, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, bottomGap);
    column->setSpacing(0);
    column->addWidget(panel);
}
