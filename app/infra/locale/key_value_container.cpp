/*
 * Holds a JSON object in memory and writes all of it to disk on a one-thread pool. A change
 * updates the object, queues its failure handler and starts a write unless one is running. When a
 * write ends, either the watcher or flush() finishes it, which starts the next write if more
 * changes came in and then reports an error to the handlers. The container must be opened first;
 * until then reads are empty and changes are refused.
 */
#include "infra/locale/key_value_container.h"
#include "orvane/platform/json_value.h"

#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/file_system_exception.h"
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <vector>

using nlohmann::ordered_json;

namespace {

// The handlers of the changes one disk write carries. `completed` keeps the
// finishing step from running twice (once from flush(), once from the watcher).
struct WriteJob {
    std::vector<KeyValueContainer::FailureHandler> handlers;
    bool completed = false;
};

void printFailure(const std::exception_ptr& error)
{
    qWarning().noquote() << QStringLiteral("KeyValueContainer.write: ") + ErrorText::of(error);
}

// A missing file counts as an empty object, but an unreadable or malformed one throws. That keeps
// the container closed, so later changes cannot overwrite the file's content.
ordered_json loadFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return ordered_json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure itself: it just returns fewer bytes, so the error state has to
    // be checked.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), path);
    QString parseError;
    std::optional<ordered_json> parsed = orvane::platform::parseJsonText(bytes, &parseError);
    if (!parsed)
        throw FileSystemException(QStringLiteral("Malformed key-value file: ") + parseError, path);
    ordered_json data = std::move(*parsed);
    if (!data.is_object())
        throw FileSystemException(QStringLiteral("Malformed key-value file: the content is not a JSON object"), path);
    return data;
}

} // namespace

struct KeyValueContainer::Impl {
    QString name;
    QString path;
    bool open = false;
    ordered_json data = ordered_json::object();
    Writer writer;

    // Handlers of changes made since the last write started.
    std::vector<FailureHandler> waiting;
    // True exactly while `waiting` holds handlers: changed() sets both and startWrite() clears
    // both.
    bool dirty = false;
    std::shared_ptr<WriteJob> inFlight;
    // Belongs to the job in `inFlight`; flush() waits on it.
    QFuture<std::exception_ptr> inFlightFuture;

    QThreadPool pool;  // one thread: writes of this container never overlap
    QObject context;   // owns the watchers; dies with the container

    void changed(FailureHandler onFailure)
    {
        // An empty handler is replaced here, so finish() can call each entry unchecked.
        waiting.push_back(onFailure ? std::move(onFailure) : FailureHandler(printFailure));
        dirty = true;
        // Of three quick changes, the first starts a write and the other two only mark the content
        // dirty; one further write then carries both.
        if (!inFlight)
            startWrite();
    }

    void startWrite()
    {
        auto job = std::make_shared<WriteJob>();
        job->handlers = std::exchange(waiting, {});
        dirty = false;
        inFlight = job;
        // Serialised on the calling thread, so the worker has its own bytes and `data` may change
        // during the write. The replace mode substitutes invalid UTF-8, where the default would
        // throw.
        const QByteArray bytes = QByteArray::fromStdString(data.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
        // Captures copies and not `this`. An exception is returned as the future's value, to be
        // handed to the handlers later.
        inFlightFuture = QtConcurrent::run(&pool, [writer = writer, path = path, bytes]() -> std::exception_ptr {
            try {
                writer(path, bytes);
                return {};
            } catch (...) {
                return std::current_exception();
            }
        });
        auto* watcher = new QFutureWatcher<std::exception_ptr>(&context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &context, [this, job, watcher] {
            watcher->deleteLater();
            finish(job, watcher->result());
        });
        // Set after the connection is made, so that the signal of a write that ends quickly is not
        // missed.
        watcher->setFuture(inFlightFuture);
    }

    void finish(const std::shared_ptr<WriteJob>& job, const std::exception_ptr& error)
    {
        // After flush() has finished a job, the watcher's signal for it may still arrive; it stops
        // here and the handlers are not called twice.
        if (job->completed)
            return;
        job->completed = true;
        if (inFlight == job)
            inFlight.reset();
        // Start the next write before the handlers run: a handler may change the container.
        if (dirty && !inFlight)
            startWrite();
        // A failed write is not repeated by itself. The change stays in memory and goes out with
        // the next write, which takes the whole content.
        if (error)
            for (const FailureHandler& handler : job->handlers)
                handler(error);
    }

    void refuse(FailureHandler& onFailure, std::exception_ptr error)
    {
        if (onFailure)
            onFailure(error);
        else
            printFailure(error);
    }

    std::exception_ptr notOpenError() const
    {
        return std::make_exception_ptr(
            std::logic_error(QStringLiteral("the key-value container '%1' is not open").arg(name).toStdString()));
    }
};

KeyValueContainer::KeyValueContainer(QString name) : d(std::make_unique<Impl>())
{
    d->name = std::move(name);
    d->pool.setMaxThreadCount(1);
}

KeyValueContainer::~KeyValueContainer()
{
    flush();
}

const QString& KeyValueContainer::name() const
{
    return d->name;
}

bool KeyValueContainer::isOpen() const
{
    return d->open;
}

void KeyValueContainer::open(const QString& folder, Writer writer)
{
    if (d->open)
        return;
    const QString path = QDir(folder).filePath(d->name + QStringLiteral(".json"));
    // Loaded before the other members are set: if this throws, the container is still closed and
    // can be opened again.
    d->data = loadFile(path);
    d->path = path;
    d->writer = writer ? std::move(writer) : Writer(&AtomicFileWriter::write);
    d->open = true;
}

QVariant KeyValueContainer::read(const QString& key) const
{
    if (!d->open)
        return {};
    const auto it = d->data.find(key.toStdString());
    return it == d->data.end() ? QVariant() : JsonVariant::fromJson(*it);
}

QStringList KeyValueContainer::keys() const
{
    QStringList result;
    if (!d->open)
        return result;
    result.reserve(qsizetype(d->data.size()));
    for (auto it = d->data.begin(); it != d->data.end(); ++it)
        result.append(QString::fromStdString(it.key()));
    return result;
}

void KeyValueContainer::write(const QString& key, const QVariant& value, FailureHandler onFailure)
{
    if (!d->open)
        return d->refuse(onFailure, d->notOpenError());
    // Converted before `data` is touched, so a value without a JSON form leaves the key's old
    // value in place.
    ordered_json json;
    try {
        json = JsonVariant::toJson(value);
    } catch (...) {
        return d->refuse(onFailure, std::current_exception());
    }
    d->data[key.toStdString()] = std::move(json);
    d->changed(std::move(onFailure));
}

void KeyValueContainer::remove(const QString& key, FailureHandler onFailure)
{
    if (!d->open)
        return d->refuse(onFailure, d->notOpenError());
    if (d->data.erase(key.toStdString()) == 0)
        return;
    d->changed(std::move(onFailure));
}

void KeyValueContainer::flush()
{
    // Finishing one job may start another, for changes made during the write or by a handler, so
    // this repeats until nothing is in flight. The job and future are copied first because
    // finish() resets or replaces the members.
    while (d->inFlight) {
        const std::shared_ptr<WriteJob> job = d->inFlight;
        QFuture<std::exception_ptr> future = d->inFlightFuture;
        future.waitForFinished();
        d->finish(job, future.result());
    }
}
