#pragma once
// The media preview of an image, video or audio file. Stand-in until the media
// preview lands: the file name and a note.

#include <QColor>
#include <QWidget>

#include <functional>

class MediaPreviewWidget : public QWidget {
    Q_OBJECT
public:
    MediaPreviewWidget(const QString& path, const QString& projectFolder, const QColor& background, QWidget* parent = nullptr);
};
