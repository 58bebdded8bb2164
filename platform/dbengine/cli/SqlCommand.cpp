/*
 * Carries out the sql command. It turns each NAME=VALUE argument into a typed value and hands the
 * environment's passwords to the session. It then opens a TDatabase on a folder through the
 * STANDARD driver or on an alias, and prepares the statement on that database's connection. Each
 * parameter the statement names is bound by a case-insensitive match. The result set is written as
 * CSV on stdout, or the affected-row count when there is no result set.
 */
#include "platform/dbengine/cli/SqlCommand.h"

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/cli/Commands.h"
#include "platform/dbengine/cli/NumberText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <utility>

namespace hv::cli {

namespace {

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

// Only text that holds a comma, a quote, CR or LF is quoted, with inner quotes doubled: a"b,c
// becomes "a""b,c".
QString csvField(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
    if (!text.contains(special))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// A null value is an empty cell. Dates, times and booleans use fixed formats. Number types go
// through numberText, and text goes through csvField. Every other type prints the hex of its
// bytes.
QString csvValue(const QVariant &value, TFieldType type)
{
    if (value.isNull())
        return QString();
    switch (type) {
    case ftDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case ftDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ftBoolean: return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case ftFloat:
    case ftCurrency:
    case ftBCD: return numberText(value.toDouble());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return QString::number(value.toInt());
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftUnknown: return csvField(value.toString());
    default: return QString::fromLatin1(value.toByteArray().toHex());
    }
}

// A value typed as the command line reads it.
std::pair<QVariant, TFieldType> parameterValue(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(\\d+\\.\\d*|\\.\\d+|\\d+)([eE][+-]?\\d+)?$"));
    // "42" becomes integer 42. "99999999999" matches but overflows toInt, so it falls through and
    // becomes a float. "1e3" and ".5" become floats. "1.2.3", "abc" and "" stay strings.
    if (whole.match(text).hasMatch()) {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (ok)
            return {v, ftInteger};
    }
    if (decimal.match(text).hasMatch())
        return {text.toDouble(), ftFloat};
    return {text, ftString};
}

} // namespace

int sqlCommand(const QStringList &args)
{
    if (args.size() < 2)
        throw EDatabaseError(QStringLiteral("usage: halvern-db sql TARGET \"SQL\" [NAME=VALUE ...]"));
    const QString target = args.at(0);
    const QString sql = args.at(1);
    QList<std::pair<QString, std::pair<QVariant, TFieldType>>> params;
    for (const QString &arg : args.mid(2)) {
        const qsizetype eq = arg.indexOf(u'=');
        // This refuses both a missing '=' and an empty name such as "=5". The value is everything
        // after the first '=', so it may contain '=' itself.
        if (eq <= 0)
            throw EDatabaseError(QStringLiteral("a parameter is NAME=VALUE: %1").arg(arg));
        params.append({arg.left(eq), parameterValue(arg.mid(eq + 1))});
    }

    const QList<QByteArray> passwords = passwordsFromEnvironment();
    // Every password goes to the session before the database opens, so protected tables in a
    // folder can be read.
    for (const QByteArray &password : passwords)
        Session().AddPassword(QString::fromUtf8(password));

    TDatabase db;
    db.SetDatabaseName(QStringLiteral("HALVERN_DB_SQL"));
    db.SetLoginPrompt(false);
    // An existing directory is opened as local tables. Any other target is taken as an alias name,
    // and only the first password is passed as its PASSWORD parameter.
    if (QFileInfo(target).isDir()) {
        db.SetDriverName(QStringLiteral("STANDARD"));
        db.SetParams({QStringLiteral("PATH=") + QDir(target).absolutePath()});
    } else {
        db.SetAliasName(target);
        if (!passwords.isEmpty())
            db.SetParams({QStringLiteral("PASSWORD=") + QString::fromUtf8(passwords.first())});
    }
    db.Open();

    std::unique_ptr<hv::db::Statement> statement = db.Connection().prepare(sql);
    QStringList bound;
    // A name that occurs more than once in the SQL is bound once, with names compared without
    // case.
    for (const QString &name : statement->paramNames()) {
        if (bound.contains(name, Qt::CaseInsensitive))
            continue;
        bound.append(name);
        bool found = false;
        // bind is called for every argument whose name matches, in command-line order. Arguments
        // that name no parameter are ignored.
        for (const auto &[given, value] : params) {
            if (given.compare(name, Qt::CaseInsensitive) == 0) {
                statement->bind(name, value.first, value.second);
                found = true;
            }
        }
        // A parameter with no value aborts before execute, so a partly bound statement never runs.
        if (!found)
            throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
    }
    statement->execute();
    if (!statement->hasResultSet()) {
        print(QStringLiteral("%1\n").arg(statement->rowsAffected()));
        return 0;
    }
    const TFieldDefs defs = statement->fieldDefs();
    QStringList header;
    for (const TFieldDef &def : defs.List())
        header.append(csvField(def.Name()));
    print(header.join(u',') + u'\n');
    hv::db::Record row;
    while (statement->fetch(row)) {
        QStringList cells;
        // A row shorter or longer than the field list prints only the cells that both cover.
        for (int i = 0; i < defs.Count() && i < row.size(); ++i)
            cells.append(csvValue(row[i], defs.Items(i).DataType()));
        print(cells.join(u',') + u'\n');
    }
    return 0;
}

} // namespace hv::cli
