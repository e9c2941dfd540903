#include "infra/crash/stack_trace_text.h"

#include <QStringList>

#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#endif

namespace StackTraceText {

namespace {

constexpr int maxFrames = 64;

#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
// "lib.so(_ZN3FooC1Ev+0x12) [0x...]" with the symbol demangled when it can be.
QString readable(const char* frame)
{
    const QString text = QString::fromLocal8Bit(frame);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open + 1);
    if (open < 0 || plus <= open + 1)
        return text;
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status),
                                                     std::free);
    if (status != 0 || !demangled)
        return text;
    return text.left(open + 1) + QString::fromLocal8Bit(demangled.get()) + text.mid(plus);
}
#endif

} // namespace

QString current(int skip)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    void* frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = skip + 1; i < count; ++i) // +1: this function
        lines << QStringLiteral("#%1 ").arg(i - skip - 1) + readable(symbols.get()[i]);
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skip);
    return {};
#endif
}

} // namespace StackTraceText
