#include "platform/system/IniFile.h"

#include "platform/system/CodePage.h"

#include <QByteArrayList>
#include <QFile>
#include <QSet>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Line {
    enum Kind { Blank, Other, Comment, Section, Key };
    QByteArray raw; // as on disk, without the '\n' (a '\r' stays)
    Kind kind = Other;
    QString name;   // section name or key, trimmed
    qsizetype valueBegin = 0; // the value's bytes in `raw`, for a key
    qsizetype valueEnd = 0;
};

struct Document {
    QList<Line> lines;
    bool crlf = false;
    bool finalNewline = true;

    // Index of the first header of `section`, or -1.
    qsizetype findSection(const QString &section) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && lines[i].name.compare(section, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // One past the last line that belongs to the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }
    qsizetype findKey(qsizetype header, const QString &key) const
    {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::Key && lines[i].name.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

QString unquote(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Text up to the first line break: what a single line of the file can hold.
QString firstLine(const QString &text)
{
    qsizetype cut = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) {
            cut = i;
            break;
        }
    }
    return text.left(cut);
}

bool isAscii(const QByteArray &b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

class Codec {
public:
    explicit Codec(TIniFile::Encoding e) : m_encoding(e) {}
    QString decode(const QByteArray &b) const
    {
        if (isAscii(b))
            return QString::fromLatin1(b);
        return m_encoding == TIniFile::Encoding::Cp950 ? hv::cp950::decode(b) : QString::fromUtf8(b);
    }
    QByteArray encode(const QString &s) const
    {
        return m_encoding == TIniFile::Encoding::Cp950 ? hv::cp950::encode(s) : s.toUtf8();
    }
    bool isCp950() const { return m_encoding == TIniFile::Encoding::Cp950; }

private:
    TIniFile::Encoding m_encoding;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Works on the bytes: the characters that give a line its shape ('[', ';', '=') never
// occur inside a double-byte character at the places looked at here, and only the
// names are decoded; a value is decoded when it is asked for.
void classify(Line &line, const Codec &codec)
{
    const QByteArray &raw = line.raw;
    qsizetype begin = 0, end = raw.size();
    while (begin < end && isBlank(raw[begin]))
        ++begin;
    while (end > begin && isBlank(raw[end - 1]))
        --end;
    if (begin == end) {
        line.kind = Line::Blank;
        return;
    }
    if (raw[begin] == '[') {
        // ']' can be the second byte of a Big5 character: walk whole characters.
        qsizetype i = begin + 1;
        while (i < end && raw[i] != ']')
            i += codec.isCp950() && hv::cp950::isLeadByte(static_cast<unsigned char>(raw[i])) ? 2 : 1;
        line.kind = Line::Section;
        line.name = codec.decode(raw.mid(begin + 1, qMin(i, end) - begin - 1)).trimmed();
        return;
    }
    if (raw[begin] == ';') {
        line.kind = Line::Comment;
        return;
    }
    const qsizetype eq = raw.indexOf('=', begin);
    if (eq < 0 || eq >= end)
        return;
    line.name = codec.decode(raw.mid(begin, eq - begin)).trimmed();
    if (line.name.isEmpty())
        return;
    line.kind = Line::Key;
    line.valueBegin = eq + 1;
    line.valueEnd = end;
}

QString valueOf(const Line &line, const Codec &codec)
{
    return unquote(codec.decode(line.raw.mid(line.valueBegin, line.valueEnd - line.valueBegin)).trimmed());
}

Document load(const QString &fileName, const Codec &codec)
{
    Document doc;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return doc;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return doc;
    QByteArrayList raw = data.split('\n');
    doc.finalNewline = data.endsWith('\n');
    if (doc.finalNewline)
        raw.removeLast();
    doc.crlf = data.contains("\r\n");
    doc.lines.reserve(raw.size());
    for (QByteArray &bytes : raw) {
        Line line;
        line.raw = std::move(bytes);
        classify(line, codec);
        doc.lines.append(std::move(line));
    }
    return doc;
}

Line makeLine(const QByteArray &bytes, const Document &doc, Line::Kind kind, const QString &name)
{
    Line line;
    line.raw = bytes;
    if (doc.crlf)
        line.raw.append('\r');
    line.kind = kind;
    line.name = name;
    return line;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes `data` as the whole content of `fileName` and makes it durable before
// returning. An existing file is replaced through a synced temporary file and a rename,
// so that a crash leaves either the old or the new text, never a mixture.
bool store(const QString &fileName, const QByteArray &data)
{
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    const QByteArray path = QFile::encodeName(target);
    const QByteArray dir = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat st {};
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (exists) {
        QByteArray tmpl = dir + "/." + QFile::encodeName(QFileInfo(target).fileName()) + ".XXXXXX";
        const int fd = ::mkstemp(tmpl.data());
        if (fd >= 0) {
            bool ok = writeAll(fd, data) && ::fchmod(fd, st.st_mode & 07777) == 0;
            if (ok && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Not ours to give away; the file then belongs to the writer, as when
                // a program writes a profile file it did not create.
            }
            ok = ok && ::fsync(fd) == 0;
            ok = ::close(fd) == 0 && ok;
            if (ok && ::rename(tmpl.constData(), path.constData()) == 0) {
                const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dfd >= 0) {
                    ::fsync(dfd);
                    ::close(dfd);
                }
                return true;
            }
            const int saved = errno;
            ::unlink(tmpl.constData());
            errno = saved;
            return false;
        }
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return false;
        // The folder does not let us create a file beside it, but the file itself may be
        // writable: rewrite it in place.
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && !exists) {
        const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return ok;
}

bool save(const QString &fileName, const Document &doc)
{
    QByteArray data;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        data.append(doc.lines[i].raw);
        if (i + 1 < doc.lines.size() || doc.finalNewline)
            data.append('\n');
    }
    return store(fileName, data);
}

bool validSection(const QString &section)
{
    return !section.isEmpty() && !section.contains(u']');
}

bool validKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(u'=') && key.front() != u'[' && key.front() != u';';
}

bool parseInteger(const QString &text, int &result)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("-$")))
        v = -t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok || v < qlonglong(std::numeric_limits<int>::min()) || v > qlonglong(std::numeric_limits<quint32>::max()))
        return false;
    result = int(v); // hexadecimal values above 0x7FFFFFFF wrap, as in the Pascal conversion
    return true;
}

} // namespace

TIniFile::TIniFile(const QString &fileName, Encoding encoding)
    : m_fileName(fileName), m_encoding(encoding)
{
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Codec codec(m_encoding);
    const Document doc = load(m_fileName, codec);
    const qsizetype header = doc.findSection(section.trimmed());
    if (header < 0)
        return defaultValue;
    const qsizetype at = doc.findKey(header, key.trimmed());
    return at < 0 ? defaultValue : valueOf(doc.lines[at], codec);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    if (!parseInteger(ReadString(section, key, QString()), value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString s = firstLine(section).trimmed();
    const QString k = firstLine(key).trimmed();
    if (!validSection(s) || !validKey(k))
        return false;
    const Codec codec(m_encoding);
    Document doc = load(m_fileName, codec);
    const QByteArray encodedValue = codec.encode(firstLine(value));

    const qsizetype header = doc.findSection(s);
    if (header < 0) {
        doc.lines.append(makeLine('[' + codec.encode(s) + ']', doc, Line::Section, s));
        doc.lines.append(makeLine(codec.encode(k) + '=' + encodedValue, doc, Line::Key, k));
        doc.finalNewline = true;
        return save(m_fileName, doc);
    }
    const qsizetype at = doc.findKey(header, k);
    if (at >= 0) {
        // Keep the spelling of the key as it stands in the file.
        Line &line = doc.lines[at];
        const Line replaced = makeLine(codec.encode(line.name) + '=' + encodedValue, doc, Line::Key, line.name);
        line.raw = replaced.raw;
        return save(m_fileName, doc);
    }
    // A new key goes after the last key of the section, ahead of any blank lines or
    // comments that separate it from the next section.
    const qsizetype end = doc.sectionEnd(header);
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Key || doc.lines[i].kind == Line::Other)
            insertAt = i + 1;
    if (insertAt == doc.lines.size())
        doc.finalNewline = true;
    doc.lines.insert(insertAt, makeLine(codec.encode(k) + '=' + encodedValue, doc, Line::Key, k));
    return save(m_fileName, doc);
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSections() const
{
    const Document doc = load(m_fileName, Codec(m_encoding));
    QStringList names;
    QSet<QString> seen; // case-folded, so that long lists stay linear
    for (const Line &line : doc.lines)
        if (line.kind == Line::Section && !seen.contains(line.name.toCaseFolded())) {
            seen.insert(line.name.toCaseFolded());
            names.append(line.name);
        }
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    const Document doc = load(m_fileName, Codec(m_encoding));
    QStringList keys;
    const qsizetype header = doc.findSection(section.trimmed());
    if (header < 0)
        return keys;
    const qsizetype end = doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Key && !keys.contains(doc.lines[i].name, Qt::CaseInsensitive))
            keys.append(doc.lines[i].name);
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    const Codec codec(m_encoding);
    const Document doc = load(m_fileName, codec);
    QStringList keys;
    QStringList values;
    const qsizetype header = doc.findSection(section.trimmed());
    if (header < 0)
        return values;
    const qsizetype end = doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line &line = doc.lines[i];
        if (line.kind == Line::Key && !keys.contains(line.name, Qt::CaseInsensitive)) {
            keys.append(line.name);
            values.append(line.name + u'=' + valueOf(line, codec));
        }
    }
    return values;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return load(m_fileName, Codec(m_encoding)).findSection(section.trimmed()) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    const Document doc = load(m_fileName, Codec(m_encoding));
    const qsizetype header = doc.findSection(section.trimmed());
    return header >= 0 && doc.findKey(header, key.trimmed()) >= 0;
}

bool TIniFile::EraseSection(const QString &section)
{
    Document doc = load(m_fileName, Codec(m_encoding));
    const QString s = section.trimmed();
    bool changed = false;
    for (qsizetype header = doc.findSection(s); header >= 0; header = doc.findSection(s)) {
        doc.lines.remove(header, doc.sectionEnd(header) - header);
        changed = true;
    }
    return changed ? save(m_fileName, doc) : true;
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Document doc = load(m_fileName, Codec(m_encoding));
    const qsizetype header = doc.findSection(section.trimmed());
    if (header < 0)
        return true;
    bool changed = false;
    for (qsizetype at = doc.findKey(header, key.trimmed()); at >= 0; at = doc.findKey(header, key.trimmed())) {
        doc.lines.removeAt(at);
        changed = true;
    }
    return changed ? save(m_fileName, doc) : true;
}
