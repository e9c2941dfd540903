#pragma once
// Stand-in for the work-log expansion store until it lands: whether
// the user unfolded or folded a message's work log, remembered per message
// key for the life of the program, in memory only. It keeps no bound, makes
// no time stamps and carries nothing from the streaming placeholder's key
// to the message's final id; the real store replaces this file.

#include <QHash>
#include <QString>

#include <optional>

class AiWorkLogExpansionStore {
public:
    static AiWorkLogExpansionStore& instance();

    void setExpanded(bool expanded, const QString& key);
    std::optional<bool> expandedOrNull(const QString& key) const;
    // The remembered choice's opposite, else the opposite of the default.
    bool isCollapsedOnMount(const QString& key, bool defaultExpanded) const;
    void clear() { m_expanded.clear(); }

private:
    QHash<QString, bool> m_expanded;
};
