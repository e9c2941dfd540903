/*
 * Loads shared libraries the first time one of their symbols is asked for, from the folder of the
 * binary that holds this code. Handles are cached by path and stay open; one lock covers the cache
 * and the loader calls.
 */
#include "orvane/platform/on_demand_library.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>

#include <mutex>

namespace orvane::platform::OnDemandLibrary {

namespace {

QString ownFolder()
{
    // dladdr() finds the file that contains the address of pathOf(), which may be a library and
    // not the executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&pathOf), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

std::mutex& loadLock()
{
    static std::mutex lock;
    return lock;
}

QHash<QString, void*>& loaded()
{
    static QHash<QString, void*> handles;
    return handles;
}

// dlerror() clears the message it returns, so this is called once per failure.
QString loaderError()
{
    const char* error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
}

} // namespace

// With the folder /opt/app, the name "foo" gives /opt/app/libfoo.so.
QString pathOf(const char* name)
{
    static const QString folder = ownFolder();
    return folder + QStringLiteral("/lib") + QString::fromLatin1(name) + QStringLiteral(".so");
}

void* symbol(const char* name, const char* symbolName)
{
    const QString path = pathOf(name);
    const std::lock_guard guard(loadLock());
    void*& handle = loaded()[path];
    if (!handle) {
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            // The lookup above inserted a null entry; it is removed so that a failed load leaves
            // no trace and the next call tries again.
            loaded().remove(path);
            throw OnDemandLibraryError(
                QStringLiteral("Cannot load %1: %2").arg(path, loaderError()).toStdString());
        }
    }
    // Drops any older message, so that the error reported below belongs to dlsym().
    dlerror();
    void* address = dlsym(handle, symbolName);
    if (!address)
        throw OnDemandLibraryError(QStringLiteral("%1 has no %2: %3")
                                       .arg(path, QString::fromLatin1(symbolName), loaderError())
                                       .toStdString());
    return address;
}

void reportUnavailable(const char* unavailable, const OnDemandLibraryError& error)
{
    qWarning().noquote() << unavailable << error.what();
}

} // namespace orvane::platform::OnDemandLibrary
