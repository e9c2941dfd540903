#pragma once
// A project's application icon, read from an image file in its folder, or the
// application's logo when there is none. Images are decoded scaled: a huge
// file is never decoded whole.

#include "model/project/project_model.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class GetStorageHelper;

class ProjectIconWidget : public QWidget {
    Q_OBJECT
public:
    ProjectIconWidget(const ProjectModel& project, int size, QWidget* parent = nullptr);

    // The decode edge for a display size: 2 × size, rounded, within 40..256.
    static int decodeEdge(double size);
    // The image at `path` decoded to cover an edge × edge square; its
    // dimensions are read first and the decoder scales while reading.
    static std::optional<QImage> decodeScaled(const QString& path, int edge);

    // With a uid and the local store, the member's own folder of the project
    // is looked in as well.
    void setProject(const ProjectModel& project, const QString& uid, GetStorageHelper* localStore = nullptr);
    bool showsImage() const { return m_image.has_value(); }
    // Draws the icon at another edge (a hovered card grows it); the image
    // stays decoded for the size it was made with.
    void setDisplaySize(int edge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resolve();

    ProjectModel m_project;
    QString m_uid;
    GetStorageHelper* m_localStore = nullptr;
    QString m_iconKey;
    int m_size;
    std::optional<QImage> m_image;
    QWidget* m_logo = nullptr; // the application logo while there is no image
    quint64 m_resolution = 0;
};
