#include "netlink/AccessCode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace hv::netlink {

namespace {

const QByteArray kScheme = QByteArrayLiteral("pbkdf2-sha256");
constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;

QByteArray derive(const QString &code, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt,
                                              iterations, kKeyLength);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

QString AccessCodeFilePath(const QString &programDir)
{
    const QString fromEnvironment = qEnvironmentVariable("HALVERN_ACCESS_CODE_FILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(programDir).filePath(QStringLiteral("HalvernNetLink.access"));
}

QByteArray MakeAccessCodeRecord(const QString &code, int iterations)
{
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    for (qsizetype i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return kScheme + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$'
        + derive(code, salt, iterations).toBase64();
}

bool WriteAccessCodeFile(const QString &file, const QString &code)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(MakeAccessCodeRecord(code) + '\n');
    return out.commit();
}

TAccessCode TAccessCode::Load(const QString &file)
{
    TAccessCode result;
    QFile in(file);
    if (!in.exists())
        return result;
    if (!in.open(QIODevice::ReadOnly)) {
        result.m_configured = true;
        return result;
    }
    const QByteArray line = in.readAll().trimmed();
    if (line.isEmpty())
        return result;
    result.m_configured = true;
    const QList<QByteArray> parts = line.split('$');
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return result;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    const QByteArray salt = QByteArray::fromBase64(parts.at(2));
    const QByteArray key = QByteArray::fromBase64(parts.at(3));
    if (!ok || iterations < 1 || iterations > 10000000 || salt.isEmpty() || key.size() != kKeyLength)
        return result;
    result.m_iterations = iterations;
    result.m_salt = salt;
    result.m_key = key;
    return result;
}

bool TAccessCode::Matches(const QString &code) const
{
    if (!m_configured || m_key.isEmpty())
        return false;
    return sameBytes(derive(code, m_salt, m_iterations), m_key);
}

} // namespace hv::netlink
