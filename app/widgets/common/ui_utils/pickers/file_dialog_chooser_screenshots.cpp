#include "widgets/common/ui_utils/pickers/file_dialog_chooser_screenshots.h"

#include "infra/pickers/native_file_picker_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/pickers/file_dialog_chooser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QPalette>

namespace {

// A folder of what a user attaches: pictures, a screen recording, documents,
// and names longer than the chooser's columns.
QString sampleFolder()
{
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-attach-screenshot/Design review"));
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/Older exports"));
    const struct {
        const char* name;
        qint64 size;
        int daysAgo;
    } files[] = {
        {"login_screen_mockup_dark_mode_final_v3_approved_by_design.png", 412'000, 0},
        {"Screen Recording 2026-12-28 at 14.03.11.mov", 8'400'000, 1},
        {"notes_app_requirements_and_acceptance_criteria_for_the_beta.pdf", 236'000, 3},
        {"crash_log.txt", 5'200, 0},
        {"onboarding_flow.fig", 1'900'000, 6},
        {"palette.json", 900, 12},
    };
    for (const auto& file : files) {
        QFile out(QDir(root).filePath(QString::fromUtf8(file.name)));
        if (!out.open(QIODevice::WriteOnly))
            continue;
        out.resize(file.size);
        out.close();
        const QDateTime when = QDateTime::currentDateTime().addDays(-file.daysAgo).addSecs(-3600);
        out.open(QIODevice::ReadWrite);
        out.setFileTime(when, QFileDevice::FileModificationTime);
    }
    return root;
}

// The window's page with the chooser's own dialog held inside it, so the
// picture of the window shows the dialog where it opens: sized and placed for
// the page's size as the chooser does for the window's.
class ChooserPage final : public QWidget {
public:
    ChooserPage()
    {
        // The window's ground alone: the dialog keeps its own.
        setAutoFillBackground(true);
        QPalette ground = palette();
        ground.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
        setPalette(ground);
        m_request.kind = NativeChooserRequest::Kind::openFiles;
        m_request.prompt = NativeFilePickerHelper::attachFilesPrompt;
        m_dialog = new QFileDialog(this);
        m_dialog->setWindowFlags(Qt::Widget); // a dialog is a window of its own otherwise
        FileDialogChooser::prepare(*m_dialog, m_request);
        m_dialog->setDirectory(sampleFolder());
        m_dialog->show();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        FileDialogChooser::fitTo(*m_dialog, size());
        const QSize shown = m_dialog->size();
        m_dialog->move((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    }

private:
    NativeChooserRequest m_request;
    QFileDialog* m_dialog = nullptr;
};

} // namespace

ScreenshotViews fileDialogChooserScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("attach-files-chooser"), [](QMainWindow*) { return new ChooserPage; });
    return views;
}
