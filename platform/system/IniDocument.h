#pragma once
// The lines of a profile (ini) file, kept as the bytes that stand on disk. A change
// touches only the lines it is about; every other byte (comments, blank lines, foreign
// lines, text in another code page, CR LF or LF line ends, a missing last line end)
// comes back unchanged from toBytes().
//
// Section and key names compare without regard to letter case and are trimmed of
// blanks; the first section of a name is the one read, and within it the first key of
// a name. Only names are decoded when the file is read; a value is decoded when it is
// asked for. A line is a section header when its first non-blank byte is '[' (the name
// ends at the first ']' that is not the second byte of a Big5 character), a comment
// when it is ';' (or '#' when the syntax says so), a key when it holds '=' after a
// non-empty name; anything else is kept as it stands and means nothing.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace hv::sys {

enum class IniEncoding { Cp950, Utf8 };

struct IniSyntax {
    IniEncoding encoding = IniEncoding::Cp950;
    // '#' starts a comment line as ';' does.
    bool hashComments = false;
    // One pair of matching quotes (" or ') around a whole value is removed when read.
    bool unquoteValues = true;
};

class IniDocument {
public:
    explicit IniDocument(IniSyntax syntax = {});
    static IniDocument fromBytes(const QByteArray &data, IniSyntax syntax = {});

    QByteArray toBytes() const;
    IniSyntax syntax() const { return m_syntax; }

    // Reading.
    bool hasSection(const QString &section) const;
    // Each section name once (the first spelling), in file order.
    QStringList sectionNames() const;
    // The keys of the first section of that name, each once, in file order.
    QStringList keyNames(const QString &section) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Every key line of the first section of that name, in order, repeated keys
    // included: (key, value) pairs.
    QList<std::pair<QString, QString>> entries(const QString &section) const;

    // What a name must be to be written: a section name without ']' or a line break;
    // a key without '=' or a line break that does not start as a section header or a
    // comment does. Both non-empty after trimming.
    bool isWritableSection(const QString &section) const;
    bool isWritableKey(const QString &key) const;

    // Sets the value of a key (names as isWritable*() accepts them; the value must hold
    // no line break). An existing key keeps its spelling and place; a new key goes after
    // the last key of the first section of that name; a new section goes to the end.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes every line of that key from the first section of that name; true when
    // there was one.
    bool deleteKey(const QString &section, const QString &key);

    enum class TrailingComments {
        Remove, // a section goes with every line up to the next section header
        Keep,   // comment lines at its end (and what follows them) stay: they usually
                // speak of the section after it
    };
    // Where a removed section stood: the index of the line where it began (-1: there
    // was none) and whether its header ended in CR LF.
    struct Place {
        qsizetype line = -1;
        bool crlf = false;
    };
    // Removes every section of that name; the place of the first of them.
    Place eraseSection(const QString &section, TrailingComments trailing);

    // Puts a whole section in place: `body` is its lines after the header, already in
    // the file's code page, without line ends. The first section of that name is
    // replaced (its header and lines up to its trailing comments and blank lines, which
    // stay), later ones are removed (their trailing comments stay). When there is none,
    // the section goes to `place` (as eraseSection() gave it), or to the end when that
    // names no line, followed by a blank line when `blankAfterNew`. The new lines end
    // as the header they replace did (CR LF or LF), so that putting the same section
    // again gives the same bytes; a section new to the file takes the line end of the
    // file's first line.
    void putSection(const QString &section, const QList<QByteArray> &body, const Place &place,
                    bool blankAfterNew);

    // The name and value in the file's code page.
    QByteArray encode(const QString &text) const;

private:
    struct Line {
        enum Kind { Blank, Other, Comment, Section, Key };
        QByteArray raw; // as on disk, without the '\n' (a '\r' stays)
        Kind kind = Other;
        QString name; // section name or key, trimmed
        qsizetype valueBegin = 0; // the value's bytes in `raw`, for a key
        qsizetype valueEnd = 0;
    };

    void classify(Line &line) const;
    QString decode(const QByteArray &bytes) const;
    QString valueOf(const Line &line) const;
    Line makeLine(const QByteArray &bytes, bool crlf) const;
    Line makeLine(const QByteArray &bytes) const { return makeLine(bytes, m_crlf); }

    qsizetype findSection(const QString &section) const;
    qsizetype sectionEnd(qsizetype header) const;
    // One past the last line of the section at `header` that is not part of the run of
    // blank and comment lines at its end.
    qsizetype bodyEnd(qsizetype header) const;
    // Where the lines that stay begin in the trailing run of the section at `header`.
    qsizetype keptTrailingBegin(qsizetype header) const;
    qsizetype findKey(qsizetype header, const QString &key) const;
    void insertLines(qsizetype at, const QList<Line> &lines);
    void removeLines(qsizetype at, qsizetype count);
    void invalidateIndex() const { m_indexValid = false; }

    IniSyntax m_syntax;
    QList<Line> m_lines;
    bool m_crlf = false;
    bool m_finalNewline = true;
    // Case-folded section name -> index of its first header; rebuilt after changes.
    mutable QHash<QString, qsizetype> m_index;
    mutable bool m_indexValid = false;
};

} // namespace hv::sys
