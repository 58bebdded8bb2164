#pragma once
// A profile (ini) file with the behaviour programs expect of Windows profile files:
// section and key names compare without regard to letter case, a missing file or key
// reads as the default, every write is on disk when the call returns, and a write keeps
// the order of the file and all its other lines (comments, blank lines, foreign keys)
// byte for byte.
//
// Every call reads the file again, so changes made by other programs are seen at once.
// Text is code page 950 on disk unless the file is opened as UTF-8.
//
// Values are read trimmed of surrounding blanks, and one pair of matching quotes around
// the whole value is removed. A value (or key, or section name) written with a line
// break is written only up to the first line break, so that it cannot add lines to the
// file.

#include <QString>
#include <QStringList>

class TIniFile {
public:
    enum class Encoding { Cp950, Utf8 };

    explicit TIniFile(const QString &fileName, Encoding encoding = Encoding::Cp950);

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

private:
    QString m_fileName;
    Encoding m_encoding;
};
