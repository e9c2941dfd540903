#pragma once
// A project file that is an image, a video or a sound, shown instead of its
// bytes: images zoom and pan, videos play with a play/pause button and a
// progress bar, sounds play with a slider, times and a play/pause button.
// Anything else is announced as a binary file. The file is found below the
// project root only (the project's path guard); it is shown, never run.
//
// Memory stays bounded on big files: video and sound are streamed by the
// player, and an image larger than `maxImageSide` is decoded scaled down.

#include <QColor>
#include <QWidget>

class AudioHelper;

enum class MediaPreviewKind { image, video, audio, binary };

class MediaPreviewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxImageSide = 4096;

    // A sound plays through `audio`, which outlives the widget.
    MediaPreviewWidget(const QString& relativePath, const QString& projectRoot, const QColor& background,
                       AudioHelper& audio, QWidget* parent = nullptr);

    // By the lower-cased extension of the last segment ("\" read as "/"); a
    // name whose only "." is its first character has none.
    static MediaPreviewKind kindForPath(const QString& relativePath);
    // "03:07": minutes within the hour and seconds, two digits each.
    static QString formatDuration(std::chrono::milliseconds duration);

    // What stands in for the content ("File not found", "Binary file", "Could
    // not load image", ...), empty while the content itself is shown.
    QString messageTitle() const;
    // The part shown: "image", "video", "audio" or "message".
    QString shownPart() const { return m_part; }

private:
    void build(const QString& relativePath, const QString& projectRoot, const QColor& background, AudioHelper& audio);

    QString m_part;
};
