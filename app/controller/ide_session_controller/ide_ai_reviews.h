#pragma once
// What the assistant left for the user to look at: the text a file had before
// the assistant changed it (the baseline of its change review), what a review
// shows, which reviews are open, and the text of files the assistant wrote
// but did not save (content seeds). Keys arrive normalised.

#include "controller/ide_session_controller/ide_session_path_map.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the assistant's change review of a file shows.
struct AiDiffReviewDisplay {
    int lineCount = 0;
    QString newText;
    QString previousText;

    bool operator==(const AiDiffReviewDisplay&) const = default;
};

class IdeAiReviews {
public:
    using Resolve = std::function<QString(const QString& path)>;

    // --- baselines --------------------------------------------------------------
    void setBaseline(const QString& path, const QString& baseline) { m_baselines.insert(path, baseline); }
    std::optional<QString> baseline(const QString& path) const { return m_baselines.value(path); }
    bool hasBaseline(const QString& path) const { return m_baselines.contains(path); }
    const IdeSessionPathMap<QString>& baselines() const { return m_baselines; }
    // Drops the baseline and the display of `path`; true when there was either.
    bool dismiss(const QString& path);

    // --- what a review shows -------------------------------------------------------
    // An empty new text is no review: false, nothing kept.
    bool setDisplay(const QString& path, const AiDiffReviewDisplay& display);
    std::optional<AiDiffReviewDisplay> display(const QString& path) const { return m_displays.value(path); }
    bool clearDisplay(const QString& path) { return m_displays.remove(path); }

    // --- open reviews --------------------------------------------------------------
    void open(const QString& path);
    bool isOpen(const QString& path) const { return m_open.contains(path); }
    bool close(const QString& path) { return m_open.removeAll(path) > 0; }
    bool closeAll();

    // --- content seeds -------------------------------------------------------------
    // An empty text is no seed: false.
    bool seed(const QString& path, const QString& content);
    std::optional<QString> seedFor(const QString& path) const { return m_seeds.value(path); }
    bool clearSeed(const QString& path) { return m_seeds.remove(path); }

    // --- paths that moved ------------------------------------------------------------
    // Baselines onto what `resolve` makes of their paths; one already there wins.
    void rekey(const Resolve& resolve);
    // Baselines through `map`; a moved one overwrites one already there.
    void remap(const Resolve& map);

    void reset();

private:
    IdeSessionPathMap<QString> m_baselines;
    IdeSessionPathMap<AiDiffReviewDisplay> m_displays;
    QStringList m_open;
    IdeSessionPathMap<QString> m_seeds;
};
