#pragma once
// A profile (ini) file with the behaviour programs expect of Windows profile files:
// section and key names compare without regard to letter case, a missing file or key
// reads as the default, every write is on disk when the call returns, and a write keeps
// the order of the file and all its other lines (comments, blank lines, foreign keys)
// byte for byte.
//
// The object keeps the file as it last read it and reads it again only when the file
// changed on disk (its size, time stamps or inode), so changes made by other programs
// are seen at the next call. Text is code page 950 on disk unless the file is opened as
// UTF-8.
//
// A write takes an exclusive lock on the file across programs, reads it if it changed,
// makes its change, writes the whole text to a temporary file beside it, syncs that and
// renames it over the file: two programs writing at once each keep the other's change,
// and a reader sees the old text or the new, never a mixture. The file keeps its mode,
// owner and group; a symbolic link is written through (its target is replaced). A write
// that leaves the text as it was writes nothing.
//
// Values are read trimmed of surrounding blanks, and one pair of matching quotes around
// the whole value is removed. A value (or key, or section name) written with a line
// break is written only up to the first line break, so that it cannot add lines to the
// file.

#include "platform/system/IniDocument.h"
#include "platform/system/SharedFile.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

class TIniFile {
public:
    using Encoding = hv::sys::IniEncoding;

    explicit TIniFile(const QString &fileName, Encoding encoding = Encoding::Cp950);
    TIniFile(const TIniFile &other);
    TIniFile &operator=(const TIniFile &other);
    virtual ~TIniFile();

    QString FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Each write returns true when the file on disk holds the new text.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);

    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const;
    QStringList ReadSectionValues(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &key);

protected:
    struct Edit {
        enum Kind { Write, DeleteKey, EraseSection } kind;
        QString section;
        QString key;
        QString value;
    };

    // Writes held back until UpdateFile() (TMemIniFile).
    void setDeferred(bool deferred) { m_deferred = deferred; }
    // Writes the held-back edits to the file as one change; true when it holds them.
    bool writePendingEdits();

private:
    bool change(const Edit &edit);
    static void apply(hv::sys::IniDocument &doc, const Edit &edit);
    // Brings m_disk up to date with the file when it changed on disk; the caller holds
    // m_mutex.
    void refresh() const;
    const hv::sys::IniDocument &view() const;
    // Applies `edits` to the file under its lock across programs.
    bool commit(const QList<Edit> &edits);

    QString m_fileName;
    Encoding m_encoding;
    bool m_deferred = false;
    QList<Edit> m_pending;

    mutable QMutex m_mutex;
    mutable hv::sys::IniDocument m_disk;
    mutable hv::sys::FileStamp m_stamp;
    mutable bool m_loaded = false;
    // m_disk with m_pending applied; valid while m_viewValid.
    mutable hv::sys::IniDocument m_view;
    mutable bool m_viewValid = false;
};
