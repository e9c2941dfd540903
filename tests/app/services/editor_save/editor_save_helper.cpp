// Saves one project file again and again through the editor's write path,
// each text different from the one before, printing "written N" after each
// complete save, until it is killed. Arguments: project folder, relative path.

#include "services/project/project_workspace_helper.h"

#include <QCoreApplication>
#include <QTextStream>

#include "editor_save_content.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    QTextStream out(stdout);
    for (int n = 1;; ++n) {
        if (!ProjectWorkspaceHelper::writeFileSync(root, path, editorSaveContent(n), false, false))
            return 1;
        out << "written " << n << Qt::endl;
    }
}
