/*
 * Looks for a project's icon file, decodes it at a bounded size and paints it as a rounded,
 * centred square, with a child logo widget standing in while there is no image. The constructor
 * and setProject() both end in resolve(), which starts a coroutine that finds a path, has it
 * decoded and stores the result for paintEvent(). m_iconKey stops a repeated lookup for the same
 * inputs, and m_resolution makes an overtaken lookup drop its result. The edge used for decoding
 * stays as constructed, while setDisplaySize() changes just the edge that is drawn.
 */
#include "widgets/dashboard_view/project_icon_widget.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_export_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>


ProjectIconWidget::ProjectIconWidget(const ProjectModel& project, int size, QWidget* parent)
    : QWidget(parent), m_project(project), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_logo = new OrvaneLogoPlaceholder(size, size * 0.22, OrvaneLogoPlaceholder::defaultAsset, this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    resolve();
}

void ProjectIconWidget::setDisplaySize(int edge)
{
    if (edge == width())
        return;
    setFixedSize(edge, edge);
    // isHidden() rather than !isVisible(): a child of a card that is not on screen yet is not
    // visible although nobody hid it. The state is read before the delete and put back on the new
    // logo, which as a late child stays hidden until it is shown.
    const bool logoShown = !m_logo->isHidden();
    delete m_logo;
    m_logo = new OrvaneLogoPlaceholder(edge, edge * 0.22, OrvaneLogoPlaceholder::defaultAsset, this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_logo->setVisible(logoShown);
    update();
}

// A 64 px icon decodes at 128; 10 gives 20, raised to 40; 200 gives 400, cut to 256.
int ProjectIconWidget::decodeEdge(double size)
{
    return std::clamp(int(std::lround(2.0 * size)), 40, 256);
}

std::optional<QImage> ProjectIconWidget::decodeScaled(const QString& path, int edge)
{
    QImageReader reader(path);
    const QSize original = reader.size();
    if (!original.isValid() || original.isEmpty())
        return std::nullopt;
    // Cover the square: the shorter side becomes `edge`.
    const double scale = double(edge) / std::min(original.width(), original.height());
    // Only ever scales down. 1024 × 512 for edge 128 gives scale 0.25 and is read as 256 × 128; a
    // 64 × 64 file gives scale 2, is read as it is and gets enlarged in paintEvent().
    if (scale < 1.0)
        reader.setScaledSize(QSize(std::max(1, int(std::lround(original.width() * scale))),
                                   std::max(1, int(std::lround(original.height() * scale)))));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void ProjectIconWidget::setProject(const ProjectModel& project, const QString& uid, GetStorageHelper* localStore)
{
    m_project = project;
    m_uid = uid;
    m_localStore = localStore;
    resolve();
}

void ProjectIconWidget::resolve()
{
    const auto part = [](const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); };
    // The key holds the inputs that steer the search, so a project whose name alone changed keeps
    // its image and does not flash back to the logo.
    const QString key = QStringList{m_project.uid, part(m_project.localDiskPath), m_project.typeId,
                                    m_uid.isEmpty() ? QStringLiteral("null") : m_uid}
                            .join(QLatin1Char('|'));
    if (key == m_iconKey)
        return;
    m_iconKey = key;
    m_image.reset();
    m_logo->show();
    // If lookup 1 is still waiting when setProject() starts lookup 2, lookup 1 wakes to find 2 in
    // m_resolution and leaves without touching the image.
    const quint64 token = ++m_resolution;
    QPointer<ProjectIconWidget> self(this);
    const ProjectModel project = m_project;
    // Without a store the uid is blanked, which is what keeps the coroutine from dereferencing a
    // null localStore.
    const QString uid = m_localStore ? m_uid : QString();
    GetStorageHelper* const localStore = m_localStore;
    const int edge = decodeEdge(m_size);
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would die with the lambda object at the first suspension.
    GuardedScope::start([](QPointer<ProjectIconWidget> self, quint64 token, ProjectModel project, QString uid,
                           GetStorageHelper* localStore, int edge) -> QCoro::Task<void> {
        QStringList roots;
        if (const QString disk = project.localDiskPath.value_or(QString()).trimmed(); !disk.isEmpty())
            roots << disk;
        if (!uid.isEmpty()) {
            auto member = ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(*localStore, uid, project);
            if (const std::optional<QString> root = co_await member; root && !roots.contains(*root))
                roots << *root;
        }
        std::optional<QString> path;
        // The first root with an icon wins, so the project's own folder goes before the member's.
        // The managed lookup below runs only if neither has one.
        for (const QString& root : roots)
            if ((path = ProjectExportHelper::resolveAppIconPathInRoot(root, project.typeId)))
                break;
        if (!path) {
            auto managed = ProjectExportHelper::resolveAppIconPathForProject(project.uid, project.typeId);
            path = co_await managed;
        }
        if (!path || !self || self->m_resolution != token)
            co_return;
        auto decode = BackgroundIsolateHelper::run(
            [edge](const QString& file) { return decodeScaled(file, edge); }, *path, {.force = true});
        const std::optional<QImage> image = co_await decode;
        if (!self || self->m_resolution != token)
            co_return;
        self->m_image = image;
        self->m_logo->setVisible(!image);
        self->update();
    }(self, token, project, uid, localStore, edge));
}

void ProjectIconWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), width() * 0.22, width() * 0.22);
    painter.setClipPath(clip);
    if (m_image) {
        // Expanding covers the widget: a 256 × 128 image in a 64 px square becomes 128 × 64, drawn
        // from x = -32, and the clip cuts off both sides.
        const QSize scaled = m_image->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        painter.drawImage(target, *m_image);
        return;
    }
}
