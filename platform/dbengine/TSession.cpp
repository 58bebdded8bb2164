/*
 * Keeps sessions and what they share with the database layer. Each session registers itself in the
 * Sessions() list on construction and leaves it on destruction; Session() creates the default one
 * on first use. Alias lookups check the session-only list first and then the EngineConfig file.
 * OpenDatabase finds a registered database or creates a temporary one, which CloseDatabase may
 * delete again. Context packages the name, folders and password callbacks for the database layer.
 */
#include "platform/dbengine/TSession.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

static const QString kDefaultSessionName = QStringLiteral("Default");

TSession::TSession(QObject *owner) : QObject(owner)
{
    Sessions().add(this);
}

TSession::~TSession()
{
    Close();
    // Temporary databases are the ones OpenDatabase created; they are deleted with the session,
    // while the others are left to their owners.
    for (TDatabase *db : std::as_const(m_databases)) {
        if (db->Temporary())
            delete db;
    }
    Sessions().remove(this);
    // Only the folder the session made for itself goes with it, never one it was given.
    if (!m_privateDirChosen && !m_privateDir.isEmpty() && m_privateDir.contains(QStringLiteral("/halvern-private-")))
        QDir(m_privateDir).removeRecursively();
}

void TSession::SetSessionName(const QString &v)
{
    // The same name in another letter case only changes the spelling, with no duplicate check.
    if (v.compare(m_name, Qt::CaseInsensitive) == 0) {
        m_name = v;
        return;
    }
    bool taken = false;
    for (int i = 0; i < Sessions().Count(); ++i) {
        TSession *other = Sessions().Sessions(i);
        taken = taken || (other != this && other->m_name.compare(v, Qt::CaseInsensitive) == 0);
    }
    // An empty name is never a duplicate, so several unnamed sessions can exist at once.
    if (!v.isEmpty() && taken)
        throw EDatabaseError(QStringLiteral("Duplicate session name '%1'").arg(v));
    m_name = v;
}

QString TSession::PrivateDir() const
{
    if (m_privateDir.isEmpty()) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/halvern-private-XXXXXX"));
        // Keeps the folder after the QTemporaryDir object goes out of scope; the destructor
        // removes it later.
        dir.setAutoRemove(false);
        m_privateDir = dir.path();
    }
    return m_privateDir;
}

void TSession::Close()
{
    for (TDatabase *db : std::as_const(m_databases))
        db->Close();
}

void TSession::AddPassword(const QString &password)
{
    m_passwords.append(password);
}

void TSession::RemovePassword(const QString &password)
{
    m_passwords.removeAll(password);
}

void TSession::RemoveAllPasswords()
{
    m_passwords.clear();
}

hv::db::EngineConfig &TSession::Config()
{
    // Without a file set through SetConfig, every session shares the global configuration.
    return m_config ? *m_config : hv::db::EngineConfig::global();
}

int TSession::findSessionAlias(const QString &name) const
{
    // The rule of the configuration file: trimmed, letter case not counting.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return -1;
    for (int i = 0; i < m_sessionAliases.size(); ++i) {
        if (m_sessionAliases.at(i).name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<hv::db::AliasInfo> TSession::FindAlias(const QString &name)
{
    const int i = findSessionAlias(name);
    if (i >= 0)
        return m_sessionAliases.at(i);
    // Session-only aliases hide file aliases of the same name.
    return Config().alias(name);
}

bool TSession::IsAlias(const QString &name)
{
    return findSessionAlias(name) >= 0 || Config().isAlias(name);
}

void TSession::DeleteAlias(const QString &name)
{
    const int i = findSessionAlias(name);
    if (i >= 0) {
        m_sessionAliases.removeAt(i);
        return;
    }
    Config().deleteAlias(name);
}

void TSession::AddStandardAlias(const QString &name, const QString &path, const QString &defaultDriver)
{
    QStringList params{QStringLiteral("PATH=") + path};
    if (!defaultDriver.isEmpty())
        params.append(QStringLiteral("DEFAULT DRIVER=") + defaultDriver);
    // Example: AddStandardAlias("Work", "/data", "PARADOX") adds alias Work with driver STANDARD
    // and the params PATH=/data and DEFAULT DRIVER=PARADOX.
    AddAlias(name, QStringLiteral("STANDARD"), params);
}

void TSession::AddAlias(const QString &name, const QString &driver, const QStringList &params)
{
    // The check covers both session-only and file aliases, so this method cannot put a name in
    // both lists.
    if (IsAlias(name))
        throw EDatabaseError(QStringLiteral("Alias '%1' already exists").arg(name));
    const hv::db::AliasInfo alias{name.trimmed(), driver.trimmed().toUpper(), params};
    // Session-only aliases are kept here and never reach the file.
    if (!(m_configMode & cmPersistent)) {
        if (alias.name.isEmpty())
            throw EDatabaseError(QStringLiteral("Invalid alias name '%1'").arg(name));
        m_sessionAliases.append(alias);
        return;
    }
    Config().addAlias(alias);
}

void TSession::ModifyAlias(const QString &name, const QStringList &params)
{
    const int i = findSessionAlias(name);
    if (i >= 0) {
        // The session alias's params become the merge of its current lines and the new ones, as
        // ParamList computes it.
        hv::db::ParamList merged(m_sessionAliases.at(i).params);
        merged.add(params);
        m_sessionAliases[i].params = merged.lines();
        return;
    }
    Config().modifyAlias(name, params);
}

void TSession::GetAliasParams(const QString &name, QStringList &list)
{
    const auto alias = FindAlias(name);
    if (!alias)
        throw EDatabaseError(QStringLiteral("Alias '%1' not found").arg(name));
    list = alias->params;
}

void TSession::GetAliasNames(QStringList &list)
{
    list.clear();
    // Which lists are shown depends on the mode bits: cmPersistent for the file aliases, cmSession
    // for the session-only ones.
    if (m_configMode & cmPersistent)
        list = Config().aliasNames();
    if (m_configMode & cmSession) {
        for (const auto &a : std::as_const(m_sessionAliases))
            list.append(a.name);
    }
    list.sort(Qt::CaseInsensitive);
}

QString TSession::GetAliasDriverName(const QString &name)
{
    const auto alias = FindAlias(name);
    if (!alias)
        throw EDatabaseError(QStringLiteral("Alias '%1' not found").arg(name));
    return alias->driver;
}

void TSession::GetDriverNames(QStringList &list)
{
    list = hv::db::DriverRegistry::instance().driverNames();
}

void TSession::SaveConfigFile()
{
    Config().save();
}

TDatabase *TSession::FindDatabase(const QString &name) const
{
    for (TDatabase *db : m_databases) {
        if (db->DatabaseName().compare(name, Qt::CaseInsensitive) == 0)
            return db;
    }
    return nullptr;
}

TDatabase *TSession::OpenDatabase(const QString &name)
{
    TDatabase *db = FindDatabase(name);
    if (!db) {
        // Only a new database needs a non-blank name; FindDatabase ran first and may already have
        // matched one.
        if (name.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Missing DatabaseName"));
        db = new TDatabase();
        db->SetSessionName(m_name);
        db->SetDatabaseName(name);
        db->SetTemporary(true);
        db->SetLoginPrompt(false);
        if (!IsAlias(name)) {
            // A folder named directly: a Paradox folder.
            db->SetDriverName(QStringLiteral("STANDARD"));
            db->SetParams({QStringLiteral("PATH=") + name});
        } else {
            db->SetAliasName(name);
        }
    }
    try {
        db->Open();
    } catch (...) {
        // A failed open deletes the database only if it is temporary and no dataset uses it; the
        // error is rethrown either way.
        if (db->Temporary() && db->DataSetCount() == 0)
            delete db;
        throw;
    }
    return db;
}

void TSession::CloseDatabase(TDatabase *database)
{
    if (!database || !database->Temporary() || database->DataSetCount() > 0)
        return;
    // KeepConnections is true by default, so temporary databases normally stay until the session
    // is destroyed.
    if (m_keepConnections)
        return;
    delete database;
}

void TSession::GetDatabaseNames(QStringList &list)
{
    QStringList names;
    GetAliasNames(names);
    for (TDatabase *db : std::as_const(m_databases)) {
        if (!names.contains(db->DatabaseName(), Qt::CaseInsensitive))
            names.append(db->DatabaseName());
    }
    names.sort(Qt::CaseInsensitive);
    list = names;
}

void TSession::GetTableNames(const QString &databaseName, const QString &pattern, bool extensions,
                             bool systemTables, QStringList &list)
{
    TDatabase *db = OpenDatabase(databaseName);
    QStringList names = db->Connection().tableNames(pattern.isEmpty() ? QStringLiteral("*") : pattern);
    if (!extensions) {
        for (QString &n : names) {
            // Example: ORDERS.DB becomes ORDERS, while a name whose only dot is its first
            // character, such as .hidden, is left whole.
            const int dot = n.lastIndexOf(QLatin1Char('.'));
            if (dot > 0)
                n.truncate(dot);
        }
    }
    Q_UNUSED(systemTables);
    list = names;
    // Releases the database opened above; with KeepConnections set it stays open.
    CloseDatabase(db);
}

QString TSession::NetUserName() const
{
    QString name;
    if (const passwd *pw = ::getpwuid(::getuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = QString::fromLocal8Bit(qgetenv("USER"));
    // Cut to 14 characters; the result is empty when neither the password database nor USER gave a
    // name.
    return name.left(14);
}

hv::db::SessionContext TSession::Context()
{
    hv::db::SessionContext ctx;
    ctx.sessionName = m_name;
    ctx.privateDir = PrivateDir();
    ctx.netFileDir = m_netFileDir;
    // The closures hold a QPointer, so once the session is destroyed they return no passwords and
    // never ask for a retry.
    QPointer<TSession> self(this);
    ctx.passwords = [self]() { return self ? self->Passwords() : QStringList(); };
    // Returns true only when an OnPassword handler is set and it sets Continue to true.
    ctx.passwordNeeded = [self]() {
        if (!self || !self->OnPassword)
            return false;
        bool retry = false;
        self->OnPassword(self.data(), retry);
        return retry;
    };
    return ctx;
}

void TSession::RegisterDatabase(TDatabase *database)
{
    if (!m_databases.contains(database))
        m_databases.append(database);
}

void TSession::UnregisterDatabase(TDatabase *database)
{
    m_databases.removeAll(database);
}

TSession &Session()
{
    // Created on the first call with no owner and never deleted; its name is set after the
    // constructor has already listed it.
    static TSession *session = [] {
        auto *s = new TSession();
        s->SetSessionName(kDefaultSessionName);
        return s;
    }();
    return *session;
}

int TSessionList::Count() const
{
    return int(m_sessions.size());
}

TSession *TSessionList::Sessions(int i) const
{
    return m_sessions.at(i);
}

TSession *TSessionList::FindSession(const QString &name) const
{
    // Calls Session(), which creates the default session if it does not exist yet.
    if (name.isEmpty() || name.compare(kDefaultSessionName, Qt::CaseInsensitive) == 0)
        return &Session();
    for (TSession *s : m_sessions) {
        if (s->SessionName().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return nullptr;
}

TSession *TSessionList::OpenSession(const QString &name)
{
    if (TSession *s = FindSession(name))
        return s;
    // A new session is parented to the application object, so Qt deletes it with the application
    // when one exists.
    auto *s = new TSession(QCoreApplication::instance());
    s->SetSessionName(name);
    return s;
}

void TSessionList::add(TSession *session)
{
    m_sessions.append(session);
}

void TSessionList::remove(TSession *session)
{
    m_sessions.removeAll(session);
}

TSessionList &Sessions()
{
    static TSessionList list;
    return list;
}
