#pragma once
// The engine's configuration file: its aliases.
//
// An ini file in the manner of odbc.ini, UTF-8 text (the file is this engine's own):
//
//   [PAYROLL]
//   Driver = STANDARD
//   PATH = /srv/hr/DATABASE
//   DEFAULT DRIVER = PARADOX
//
// One section per alias; "Driver" names the driver, every other key line is a parameter
// line of the alias, in order; lines starting with ';' or '#' are comments. The file is
// $HALVERN_ENGINE_CONFIG when that is set, else $XDG_CONFIG_HOME/halvern/engine.ini
// (~/.config/halvern/engine.ini).
//
// Alias names are trimmed of blanks and compared without regard to letter case, in
// every call. When a hand edit left two sections of one name ([PAY] and [pay]) they are
// one alias: the first is read, and deleting or re-adding the alias removes both.
//
// Several programs share the file. Reads take in the file again when it changed on
// disk. Changes are kept as a list of edits on top of what was read; save() takes the
// configuration's lock (the file "<name>.lock" beside it), reads the file again, applies
// this program's edits and, when that changes the text, writes the whole file beside
// it, syncs it and renames it into place: a reader sees the old file or the new one and
// never half of one, and two programs that save one after the other keep each other's
// aliases. Only the sections of the aliases that changed are rewritten; every other
// byte of the file (other aliases, comments, text in another encoding) stays as it was.
// The file keeps its mode, owner and group. A configuration that is a symbolic link (to
// a file shared by several users, say) is written through the link, and the lock lies
// beside the link's target, where every user of that file finds it.

#include "platform/system/IniDocument.h"
#include "platform/system/SharedFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hv::db {

struct AliasInfo {
    QString name;
    QString driver;
    QStringList params; // "NAME=value" lines
};

class EngineConfig {
public:
    explicit EngineConfig(const QString &path = defaultPath());
    ~EngineConfig();
    EngineConfig(const EngineConfig &) = delete;
    EngineConfig &operator=(const EngineConfig &) = delete;

    static QString defaultPath();
    // The configuration that the sessions of this program share.
    static EngineConfig &global();

    QString path() const { return m_path; }

    bool isAlias(const QString &name);
    QStringList aliasNames();
    std::optional<AliasInfo> alias(const QString &name);

    // Raise EDatabaseError when the name is taken (add) or unknown (delete, modify).
    void addAlias(const AliasInfo &alias);
    void deleteAlias(const QString &name);
    // Parameters named in `params` replace those of the same name; others stay.
    void modifyAlias(const QString &name, const QStringList &params);

    // Writes the file as described above; EDatabaseError when it cannot be written.
    // Within a Transaction it only marks the edits made so far for the commit.
    void save();
    bool hasUnsavedChanges() const { return !m_edits.isEmpty(); }

    // Several changes as one step of the shared file. From its construction until
    // commit() (or its destruction) the configuration's lock is held, so no other
    // program saves in between; the file is read afresh when it starts. save() calls
    // made meanwhile are written together by commit(), and only when they change the
    // file. Edits not saved (or a transaction ended by an error, without commit) stay
    // unsaved edits of the configuration.
    class Transaction {
    public:
        explicit Transaction(EngineConfig &config);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

        // EDatabaseError when the file cannot be written.
        void commit();

    private:
        EngineConfig &m_config;
        bool m_open = true;
    };

private:
    struct Edit {
        enum Kind { Add, Delete, Modify } kind;
        AliasInfo alias; // Modify: only the parameters it sets
    };
    using ErasedAt = QHash<QString, hv::sys::IniDocument::Place>;

    void lock();
    void unlock();
    void reloadIfChanged(bool force = false);
    void rebuildView();
    // Applies the first `count` edits to the file, under the lock, and drops them.
    void writeEdits(qsizetype count);
    static void apply(hv::sys::IniDocument &doc, const Edit &edit, ErasedAt &erasedAt);
    static std::optional<AliasInfo> aliasIn(const hv::sys::IniDocument &doc, const QString &name);
    static QList<QByteArray> sectionBody(const AliasInfo &alias);

    QString m_path;
    hv::sys::IniDocument m_disk;
    hv::sys::IniDocument m_view; // m_disk with m_edits applied
    QList<Edit> m_edits;
    bool m_loaded = false;
    hv::sys::FileStamp m_stamp;
    int m_lockFd = -1;
    bool m_inTransaction = false;
    qsizetype m_savedEdits = 0; // within a transaction: the edits save() marked
};

} // namespace hv::db
