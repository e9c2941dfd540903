#include "services/ai/core/ai_balanced_json_scan.h"

AiBalancedJsonScan::AiBalancedJsonScan(QStringView text) : m_text(text)
{
    const qsizetype n = text.size();
    // Row k of the table answers for a walk that is about to read text[k]. The
    // in-string states only ever look one row ahead, so they need no table:
    // `inString` and `afterBackslash` hold row k + 1 while row k is computed.
    QList<qsizetype> outside(n + 1, -1);
    qsizetype inString = -1;
    qsizetype afterBackslash = -1;
    for (qsizetype k = n - 1; k >= 0; --k) {
        const char16_t c = text[k].unicode();
        const qsizetype inStringNext = inString;
        const qsizetype outsideNext = outside[k + 1];
        if (c == u'\\')
            inString = afterBackslash;
        else if (c == u'"')
            inString = outsideNext;
        afterBackslash = inStringNext;
        if (c == u'"') {
            outside[k] = inStringNext;
        } else if (c == u'}') {
            outside[k] = k + 1;
        } else if (c == u'{') {
            // The nested object closes first, then the walk goes on behind it.
            outside[k] = outsideNext < 0 ? -1 : outside[outsideNext];
        } else {
            outside[k] = outsideNext;
        }
    }
    m_closeFromOutside = std::move(outside);
}

qsizetype AiBalancedJsonScan::objectEnd(qsizetype openBrace) const
{
    if (openBrace < 0 || openBrace >= m_text.size() || m_text[openBrace] != u'{')
        return -1;
    return m_closeFromOutside[openBrace + 1];
}
