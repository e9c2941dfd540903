#pragma once
// The rendered preview of a docs file. Stand-in until the docs preview lands:
// the file name, a note and, when given, the edit-source action as a button.

#include <QColor>
#include <QWidget>

#include <functional>

class DocsPreviewWidget : public QWidget {
    Q_OBJECT
public:
    DocsPreviewWidget(const QString& path, const QString& projectFolder, const QColor& background, std::function<void()> onEditSource, QWidget* parent = nullptr);
};
