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
// One section per alias; "Driver" names the driver, every other line is a parameter line
// of the alias, in order. The file is $HALVERN_ENGINE_CONFIG when that is set, else
// $XDG_CONFIG_HOME/halvern/engine.ini (~/.config/halvern/engine.ini).
//
// Several programs share the file. Reads take in the file again when it changed on
// disk. Changes are kept as a list of edits on top of what was read; save() re-reads the
// file under a lock, applies this program's edits, writes the whole file beside it,
// syncs it and renames it into place, so a reader sees the old file or the new one and
// never half of one, and two programs that save one after the other keep each other's
// aliases.

#include <QDateTime>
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
    void modifyAlias(const QString &name, const QStringList &params);

    // Writes the file as described above; EDatabaseError when it cannot be written.
    void save();
    bool hasUnsavedChanges() const { return !m_edits.isEmpty(); }

private:
    struct Edit {
        enum Kind { Add, Delete, Modify } kind;
        AliasInfo alias;
    };
    void reloadIfChanged();
    QList<AliasInfo> readFile() const;
    void rebuildView();
    int find(const QString &name) const;
    static void apply(QList<AliasInfo> &aliases, const Edit &edit);

    QString m_path;
    QList<AliasInfo> m_disk;
    QList<AliasInfo> m_view;
    QList<Edit> m_edits;
    bool m_loaded = false;
    QDateTime m_stampTime;
    qint64 m_stampSize = -1;
    quint64 m_stampInode = 0;
};

} // namespace hv::db
