#include "netlink/AccessCode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace hv::netlink {

namespace {

const QByteArray kScheme = QByteArrayLiteral("pbkdf2-sha256");
constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;
// Far above what the tool writes; a record asking for more is no record.
constexpr int kMaxIterations = 1000000;
constexpr qint64 kMaxRecordSize = 4096;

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

QString AccessCodeFilePath()
{
    return QString::fromUtf8(HALVERN_ACCESS_CODE_FILE);
}

QByteArray MakeAccessCodeRecord(const QString &code, int iterations)
{
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    for (qsizetype i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return kScheme + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$'
        + derive(code, salt, iterations).toBase64();
}

bool WriteAccessCodeFile(const QString &file, const QString &code, QString *error)
{
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    out.write(MakeAccessCodeRecord(code) + '\n');
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

TAccessCode TAccessCode::Load(const QString &file)
{
    TAccessCode result;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    // A record is one short line, exactly as the tool writes it.
    const QByteArray content = in.read(kMaxRecordSize + 1);
    if (content.size() > kMaxRecordSize)
        return result;
    const QByteArray line = content.trimmed();
    if (line.contains('\n') || line.contains('\r'))
        return result;
    const QList<QByteArray> parts = line.split('$');
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return result;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3), QByteArray::AbortOnBase64DecodingErrors);
    if (!ok || iterations < 1 || iterations > kMaxIterations || !salt || !key || salt.decoded.isEmpty()
        || key.decoded.size() != kKeyLength)
        return result;
    result.m_iterations = iterations;
    result.m_salt = salt.decoded;
    result.m_key = key.decoded;
    return result;
}

bool TAccessCode::Matches(const QString &code) const
{
    if (!IsValid())
        return false;
    return sameBytes(derive(code, m_salt, m_iterations), m_key);
}

} // namespace hv::netlink
