#pragma once
// The access code an administrator sets for the first run of a link launcher. Only a
// salted hash of it is kept, in a file of its own (never in HalvernNetLink.ini):
//
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
//
// The file lies in a system folder that only the administrator can write,
// /etc/halvern/HalvernNetLink.access unless the build chose another place (the CMake
// setting HALVERN_ACCESS_CODE_FILE). Its place is fixed when the program is built: the
// users the code is meant to stop start the launcher with their own environment and
// own the folder the launcher lies in, so neither may decide where the code is read.
// The tool halvern-access-code writes it. A file that is missing, unreadable or damaged
// is a code that nothing matches: the first run cannot go on until the administrator
// has set one.

#include <QByteArray>
#include <QString>

namespace hv::netlink {

// Where the access code of every launcher on this machine is kept.
QString AccessCodeFilePath();

// The stored line for `code`, with a fresh random salt.
QByteArray MakeAccessCodeRecord(const QString &code, int iterations = 60000);
// Writes the record of `code` to `file` (creating its folder), readable by every user
// (the launchers run as the users) and writable by its owner only. False with a reason
// in `error` when it cannot be written.
bool WriteAccessCodeFile(const QString &file, const QString &code, QString *error = nullptr);

class TAccessCode {
public:
    // Reads `file`. Whatever is wrong with it (missing, unreadable, empty, damaged), the
    // result is a code that nothing matches.
    static TAccessCode Load(const QString &file);

    // True when the file held a well-formed record.
    bool IsValid() const { return !m_key.isEmpty(); }
    bool Matches(const QString &code) const;

private:
    int m_iterations = 0;
    QByteArray m_salt;
    QByteArray m_key;
};

} // namespace hv::netlink
