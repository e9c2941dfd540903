#pragma once
// The pieces the media previews share: the file's name badge, the host that
// keeps the badge and controls at its edges, the seek bar and the round
// play/pause buttons. The video preview (in the media player's library, see
// media_player_library.h) and the image and sound previews use the same ones.

#include <QLabel>
#include <QWidget>

#include <functional>

class QToolButton;

namespace MediaPreviewParts {

// The badge's and the controls' distance from the edges.
inline constexpr int badgeInset = 12;
inline constexpr int spinnerSize = 24;
inline constexpr int videoProgressWidth = 180;

// The path's last segment, "\" read as "/".
QString lastSegment(const QString& relativePath);
// Paints the widget's background in `background`.
void fill(QWidget* widget, QColor background);
// A small spinner in the middle of a new widget of `parent`.
QWidget* centredSpinner(QWidget* parent);

// The file's name on a dark rounded chip, 12 from the left and bottom edges.
class FileBadge final : public QLabel {
public:
    FileBadge(const QString& relativePath, QWidget* parent);
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A host whose badge (and controls) stay at their edges when it resizes.
class Overlaid final : public QWidget {
public:
    explicit Overlaid(QWidget* parent) : QWidget(parent) {}
    FileBadge* badge = nullptr;
    QWidget* controls = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A bar of played, buffered and remaining parts; a press or drag seeks.
class SeekBar final : public QWidget {
public:
    std::function<void(double)> onSeek;
    double played = 0;
    double buffered = 0;
    bool thumb = false; // the sound's slider has one; the video's bar has none
    explicit SeekBar(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);
};

// A round button for an icon of `iconSize` in `iconColor` on `fillColor`.
QToolButton* roundButton(int iconSize, QColor iconColor, QColor fillColor, QWidget* parent);
// The button shows pause while playing, play otherwise.
void setPlayIcon(QToolButton* button, bool playing);

} // namespace MediaPreviewParts
