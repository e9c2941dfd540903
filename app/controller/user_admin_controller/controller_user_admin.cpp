/*
 * Loads the user directory into memory, narrows it by search and key filter on each read, and
 * sends an administrator's changes to the backend. A change goes out first and is copied into the
 * listed row only after the backend accepts it, so a failed call leaves the list as it was. When
 * the row is the administrator's own, the signed-in session is told as well. The work runs in
 * coroutines that may outlast the controller, so they hold a QPointer and check it before touching
 * the list.
 */
#include "controller/user_admin_controller/controller_user_admin.h"

#include "remote/services/callable_failure.h"

#include <algorithm>
#include <exception>

namespace {

// Loading and every write ask this first. The dev role doesn't pass, although it counts as staff
// in the support desk.
bool isAdministrator(UserRole role)
{
    return role == UserRole::admin || role == UserRole::superAdmin;
}

// A callable failure's own message, else `fallback`; any other failure also
// gives `fallback`, so that every call ends with a message.
QString failureMessage(const std::exception_ptr& error, const QString& fallback)
{
    // An exception_ptr can't be inspected directly, so it is thrown again here to reach the typed
    // object. A blank message counts as no message and gives the fallback.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        if (const auto details = CallableFailure::inspect(thrown))
            if (!details->message.trimmed().isEmpty())
                return details->message;
    } catch (...) {
    }
    return fallback;
}

const QString usersRead = QStringLiteral("Could not load users.");
const QString banFailed = QStringLiteral("Could not update ban status.");
const QString balanceFailed = QStringLiteral("Could not update token balance.");

} // namespace

ControllerUserAdmin::ControllerUserAdmin(UserAdminNeighbours neighbours) : m_neighbours(std::move(neighbours)) {}

// With no session or nobody signed in the answer is member, which fails the administrator check.
UserRole ControllerUserAdmin::actingRole()
{
    const std::optional<UserModel> user = m_neighbours.session ? m_neighbours.session->actingUser() : std::nullopt;
    return user ? user->userRole : UserRole::member;
}

// The empty catch lets a failed reading fall through to the device's clock. Only loadUsers asks
// for the notice; a key write passes false and leaves errorText alone.
QCoro::Task<QDateTime> ControllerUserAdmin::now(bool noteFallback)
{
    try {
        auto reading = m_neighbours.backend->networkNowUtc();
        const QDateTime time = co_await reading;
        co_return time;
    } catch (...) {
    }
    if (noteFallback)
        m_errorText = timeFallbackText;
    co_return m_neighbours.backend->localNowUtc();
}

// Without permission or a backend, the rows loaded earlier are cleared too, so they don't stay
// visible after the role is lost. A call during a running load returns at once unless forced.
QCoro::Task<void> ControllerUserAdmin::loadUsers(bool force)
{
    if (!isAdministrator(actingRole()) || !m_neighbours.backend) {
        m_users.clear();
        m_errorText = notAllowedText;
        Q_EMIT changed();
        co_return;
    }
    if (m_loading && !force)
        co_return;
    m_loading = true;
    // The old error is cleared before the clock is read, because now() may put its fallback notice
    // there and that must survive a successful load.
    m_errorText.reset();
    Q_EMIT changed();
    QPointer<ControllerUserAdmin> self(this);
    auto clock = now(true);
    const QDateTime time = co_await clock;
    if (!self)
        co_return;
    auto reading = m_neighbours.backend->readUsers();
    const std::optional<QList<QVariantMap>> documents = co_await reading;
    if (!self)
        co_return;
    m_loading = false;
    if (!documents) {
        // A failed read replaces the clock notice, if there was one, and keeps the rows of the
        // last good load.
        m_errorText = usersRead;
    } else {
        QList<UserModel> rows;
        rows.reserve(documents->size());
        // Each row is built with the same time, so rows of one load are judged against one moment.
        for (const QVariantMap& document : *documents)
            rows.append(UserModel::fromDirectoryMap(document, time));
        m_users = rows;
    }
    Q_EMIT changed();
}

void ControllerUserAdmin::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

void ControllerUserAdmin::setKeyFilter(UserAdminKeyFilter filter)
{
    if (filter == m_keyFilter)
        return;
    m_keyFilter = filter;
    Q_EMIT changed();
}

// The search alone, without the key filter, in load order. Both the visible list and the two
// counts start from it.
QList<UserModel> ControllerUserAdmin::searchMatched() const
{
    QList<UserModel> rows;
    for (const UserModel& user : m_users)
        if (UserAdminDirectoryHelper::matchesQuery(m_query, user))
            rows.append(user);
    return rows;
}

QList<UserModel> ControllerUserAdmin::visibleUsers() const
{
    QList<UserModel> rows;
    for (const UserModel& user : searchMatched())
        if (UserAdminDirectoryHelper::matchesKeyFilter(m_keyFilter, user))
            rows.append(user);
    // The comparison acts as the sort's less-than and must stay a strict ordering; users it ranks
    // equal keep their load order.
    std::stable_sort(rows.begin(), rows.end(), &UserAdminDirectoryHelper::compareByName);
    return rows;
}

// Ignores the key filter, so the counts don't move when it is switched: with 10 matches of which 4
// have a key, the counts are 4 and 6 under every filter.
int ControllerUserAdmin::withKeyCount() const
{
    const QList<UserModel> rows = searchMatched();
    return int(std::count_if(rows.begin(), rows.end(), &UserAdminDirectoryHelper::hasKey));
}

int ControllerUserAdmin::withoutKeyCount() const
{
    return int(searchMatched().size()) - withKeyCount();
}

// Applies an accepted change to the listed row. An empty optional means unchanged, which is why
// removing the key needs its own flag, and that flag wins over a key given with it. The signal is
// sent even when the user isn't in the list.
void ControllerUserAdmin::replaceListedUser(const QString& uid, const Replacement& change)
{
    QList<UserModel> rows = m_users;
    for (UserModel& user : rows) {
        if (user.uid() != uid)
            continue;
        if (change.tokenBalance)
            user.tokenBalance = *change.tokenBalance;
        if (change.isBanned)
            user.isBanned = *change.isBanned;
        // Ban and balance changes carry no time of their own, so the row takes the device's; a key
        // write passes the time it stored.
        user.updatedAt = change.updatedAt.value_or(m_neighbours.backend->localNowUtc());
        if (change.clearCursorKey)
            user.personalCursorApiKey.reset();
        else if (change.personalCursorApiKey)
            user.personalCursorApiKey = change.personalCursorApiKey;
    }
    m_users = rows;
    Q_EMIT changed();
    // For the administrator's own row the balance and ban go on to the session. The key is not
    // passed here, since writeCursorApiKey does that itself.
    const std::optional<UserModel> self = m_neighbours.session->actingUser();
    if (!self || self->uid() != uid)
        return;
    if (change.tokenBalance)
        m_neighbours.session->applyTokenBalance(*change.tokenBalance);
    if (change.isBanned)
        m_neighbours.session->applyBanned(*change.isBanned);
}

// Returns none on success, else the message to show. The id is taken by value, because a reference
// could dangle while the coroutine is suspended.
QCoro::Task<std::optional<QString>> ControllerUserAdmin::setBanned(bool banned, QString uid)
{
    if (!isAdministrator(actingRole()))
        co_return notAllowedText;
    uid = uid.trimmed();
    if (uid.isEmpty())
        co_return QStringLiteral("Missing user id.");
    QPointer<ControllerUserAdmin> self(this);
    UserAdminBackend::Reply reply;
    try {
        auto call = m_neighbours.backend->setBanned(uid, banned);
        reply = co_await call;
    } catch (...) {
        co_return failureMessage(std::current_exception(), banFailed);
    }
    if (!reply)
        co_return banFailed;
    // The ban already holds on the backend, so a controller destroyed meanwhile skips only the
    // list update and the result is still success.
    if (self) {
        Replacement change;
        change.isBanned = banned;
        replaceListedUser(uid, change);
    }
    co_return std::nullopt;
}

// Works like setBanned, but the row takes the balance from the reply rather than one worked out
// here from the amount and mode.
QCoro::Task<std::optional<QString>> ControllerUserAdmin::setTokenBalance(qint64 amount, UserAdminTokenMode mode,
                                                                          QString note, QString uid)
{
    if (!isAdministrator(actingRole()))
        co_return notAllowedText;
    uid = uid.trimmed();
    if (uid.isEmpty())
        co_return QStringLiteral("Missing user id.");
    if (amount < 0)
        co_return QStringLiteral("Amount must be zero or greater.");
    QPointer<ControllerUserAdmin> self(this);
    UserAdminBackend::Reply reply;
    try {
        auto call = m_neighbours.backend->setTokenBalance(uid, UserAdminDirectoryHelper::modeWord(mode), amount,
                                                          note.trimmed());
        reply = co_await call;
    } catch (...) {
        co_return failureMessage(std::current_exception(), balanceFailed);
    }
    if (!reply)
        co_return balanceFailed;
    const QVariant balance = reply->value(QStringLiteral("tokenBalance"));
    std::optional<qint64> whole;
    // Accepts number types only, and a fraction is cut off: 1500 and 1500.9 both give 1500. A
    // missing balance or one sent as text leaves the row alone, yet the call still succeeds.
    switch (balance.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: whole = balance.toLongLong(); break;
    case QMetaType::Double:
    case QMetaType::Float: whole = qint64(balance.toDouble()); break;
    default: break;
    }
    if (whole && self) {
        Replacement change;
        change.tokenBalance = *whole;
        replaceListedUser(uid, change);
    }
    co_return std::nullopt;
}

// Shared by setting and clearing. A key that is empty after trimming means removal, and the store
// then gets its removal marker instead of an empty string.
QCoro::Task<bool> ControllerUserAdmin::writeCursorApiKey(QString key, QString uid)
{
    uid = uid.trimmed();
    if (!isAdministrator(actingRole()) || uid.isEmpty() || !m_neighbours.backend)
        co_return false;
    key = key.trimmed();
    QPointer<ControllerUserAdmin> self(this);
    auto clock = now(false);
    const QDateTime time = co_await clock;
    const QVariantMap fields{{QStringLiteral("personalCursorApiKey"),
                              key.isEmpty() ? m_neighbours.backend->fieldRemoval() : QVariant(key)},
                             {QStringLiteral("updatedAt"), time}};
    auto writing = m_neighbours.backend->mergeUser(uid, fields);
    const bool written = co_await writing;
    // The write's own result is returned even when the controller is gone, so a stored key is
    // never reported as failed.
    if (!written || !self)
        co_return written;
    Replacement change;
    change.clearCursorKey = key.isEmpty();
    if (!key.isEmpty())
        change.personalCursorApiKey = key;
    change.updatedAt = time;
    replaceListedUser(uid, change);
    const std::optional<UserModel> acting = m_neighbours.session->actingUser();
    // For the administrator's own key the session gets the trimmed value, which is empty after a
    // removal.
    if (acting && acting->uid() == uid)
        m_neighbours.session->applyCursorApiKey(key);
    co_return true;
}

// A blank key removes the stored one, just as clearCursorApiKey does.
QCoro::Task<bool> ControllerUserAdmin::setCursorApiKey(QString key, QString uid)
{
    auto writing = writeCursorApiKey(std::move(key), std::move(uid));
    const bool written = co_await writing;
    co_return written;
}

QCoro::Task<bool> ControllerUserAdmin::clearCursorApiKey(QString uid)
{
    auto writing = writeCursorApiKey(QString(), std::move(uid));
    const bool written = co_await writing;
    co_return written;
}
