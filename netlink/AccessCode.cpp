/*
 * Stores an access code as one line, "pbkdf2-sha256$iterations$salt$key", where the salt and the
 * PBKDF2-HMAC-SHA-256 key are in base64. MakeAccessCodeRecord builds that line with a fresh random
 * salt, and WriteAccessCodeFile commits it through QSaveFile. Load fills a TAccessCode only from a
 * fully valid record. Matches derives a key from the typed code with the stored salt and
 * iterations and compares it with the stored key.
 */
#include "netlink/AccessCode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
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

// PBKDF2 with HMAC-SHA-256 (RFC 8018, section 5.2), on QtCore's HMAC: Qt's own
// PBKDF2 lives in Qt Network, whose library and the Kerberos and proxy libraries it
// brings would be loaded at every start of every launcher for a check that only a
// first run makes.
QByteArray derive(const QString &code, const QByteArray &salt, int iterations)
{
    // Matches calls this only after IsValid, and Load admits only counts from 1 to kMaxIterations.
    Q_ASSERT(iterations >= 1);
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, code.toUtf8());
    QByteArray key;
    // A SHA-256 result is 32 bytes, the same as kKeyLength, so one block (index 1) fills the key;
    // left() then keeps exactly 32 bytes.
    for (quint32 block = 1; key.size() < kKeyLength; ++block) {
        // The block index enters the HMAC big-endian, so block 1 is the bytes 00 00 00 01.
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        hmac.reset();
        hmac.addData(salt);
        hmac.addData(index, 4);
        QByteArray u = hmac.result();
        QByteArray t = u;
        // With 1 iteration the block is U1 alone; each further round hashes the previous U and
        // XORs it into t.
        for (int i = 1; i < iterations; ++i) {
            hmac.reset();
            hmac.addData(u);
            u = hmac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t.at(j) ^ u.at(j));
        }
        key += t;
    }
    return key.left(kKeyLength);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differing bits accumulate in diff, so it stays zero only when every byte pair is equal.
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
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old record in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    // Load removes the trailing newline again with trimmed().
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
    // Reading one byte past the limit tells an oversized file apart from one of exactly 4096
    // bytes.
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
    // Rejected here: a non-numeric or out-of-range count, bad base64, an empty salt, or a key
    // other than 32 bytes.
    if (!ok || iterations < 1 || iterations > kMaxIterations || !salt || !key || salt.decoded.isEmpty()
        || key.decoded.size() != kKeyLength)
        return result;
    // The fields are set only after every check, so any failure returns a default object whose
    // empty key makes IsValid false.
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
