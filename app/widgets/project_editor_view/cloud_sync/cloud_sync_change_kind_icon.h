#pragma once
// The hexagon badge that marks a changed file: a green plus for an added file,
// an amber pencil spark for a modified one, a red minus for a deleted one,
// over a softly glowing, faintly filled hexagon in the same colour.

#include "infra/theme_helper/orvane_palette.h"
#include "model/sync/cloud_push_models.h"

#include <QWidget>

class QPainter;

PaletteColor cloudSyncChangeKindColor(CloudPushFileChangeKind kind);
// Paints the badge of `kind` filling `box`.
void paintCloudSyncChangeKind(QPainter& painter, const QRectF& box, CloudPushFileChangeKind kind);

class CloudSyncFileChangeKindIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultSize = 18;

    explicit CloudSyncFileChangeKindIcon(CloudPushFileChangeKind kind, int size = defaultSize,
                                         QWidget* parent = nullptr);
    void setKind(CloudPushFileChangeKind kind);
    CloudPushFileChangeKind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CloudPushFileChangeKind m_kind;
};
