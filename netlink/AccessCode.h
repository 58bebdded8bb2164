#pragma once
// The access code an administrator sets for the first run of a link launcher. Only a
// salted hash of it is kept, in a file of its own (never in HalvernNetLink.ini):
//
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
//
// The file is HalvernNetLink.access beside the program, or the file named by the
// environment variable HALVERN_ACCESS_CODE_FILE. The tool halvern-access-code writes it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace hv::netlink {

// Where the access code of the launchers in `programDir` is kept.
QString AccessCodeFilePath(const QString &programDir);

// The stored line for `code`, with a fresh random salt.
QByteArray MakeAccessCodeRecord(const QString &code, int iterations = 60000);
// Writes the record of `code` to `file`, readable and writable by its owner only.
bool WriteAccessCodeFile(const QString &file, const QString &code);

enum class AccessCodeState { NotConfigured, Configured };

class TAccessCode {
public:
    // Reads `file`. A missing or empty file means no code is configured; a file that
    // cannot be read as a record is a configured code that nothing matches.
    static TAccessCode Load(const QString &file);

    bool IsConfigured() const { return m_configured; }
    bool Matches(const QString &code) const;

private:
    bool m_configured = false;
    int m_iterations = 0;
    QByteArray m_salt;
    QByteArray m_key;
};

} // namespace hv::netlink
