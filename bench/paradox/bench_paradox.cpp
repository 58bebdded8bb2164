// The Paradox storage against pxlib on the same data, in the same run, printed as ratios
// engine / pxlib (below 1: the engine takes less time). Each figure is measured several
// times and the median ratio printed.
//
// 1. A keyed table of six fields (ID long integer key, NAME 20 bytes of Big5 text, DEPT
//    text, SALARY currency, BORN date, ACTIVE logical):
//    - insert of RECORDS records in one transaction; pxlib writes them (in key order) and
//      its primary index, then syncs once
//    - insert with each post synced: every engine post is a synced commit; pxlib puts a
//      record and calls fdatasync
//    - full scan, every field decoded to values (pxlib converts the Big5 text to Unicode
//      as the engine does)
//    - keyed lookup of random keys: the engine's seek; pxlib through its primary index,
//      read into memory once, then a binary search and the block's records
// 2. A table of BIG records (about 100 bytes each): open, read one record by key, another
//    program posts a change, refresh and read it again: time and peak memory of the
//    program, beside the same at a tenth of the size (the open and the refresh must not
//    grow with the table), and beside pxlib opening the table and reading the record.
//
//   bench_paradox [--records N] [--synced N] [--lookups N] [--repeats N] [--big N]

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/StandardDriver.h"
#include "platform/system/CodePage.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
extern "C" {
#include <paradox.h>
}

using namespace hv::db;

namespace {

struct Options
{
    // Each default can be replaced on the command line through parseOptions. records sizes the
    // tables for insert, scan and lookup; synced sizes the tables for the synced insert.
    int records = 100000;
    int synced = 100000;
    int lookups = 10000;
    // Rounds per measurement, kept at least 1 by parseOptions; every printed figure is a median
    // over them.
    int repeats = 3;
    // Size of the larger big table; the smaller one is a tenth of it, and 0 or less skips the
    // big-table part.
    int big = 1000000;
};

// One generated record, in the field order of createEngineTable and of the pxlib layout in
// pxFields.
struct Row
{
    int id;
    QString name;
    QString dept;
    double salary;
    QDate born;
    bool active;
};

const char *const Surnames[] = {"陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊"};
const char *const Given[] = {"志明", "春嬌", "淑芬", "建宏", "美玲", "家豪", "雅婷", "俊傑", "怡君", "宗翰"};

// Names cycle rather than stay unique. i = 123 gives Surnames[3], Given[2] and "123", DEPT "D12",
// SALARY 30000 + 123 × 12.5 = 31537.5, BORN 1950-01-01 plus 123 days, and ACTIVE false, as for
// every i divisible by 3. IDs run from 1 to count.
std::vector<Row> makeRows(int count)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({i + 1,
                        QString::fromUtf8(Surnames[i % 10]) + QString::fromUtf8(Given[(i / 10) % 10]) + QString::number(i % 1000),
                        QStringLiteral("D%1").arg(i % 37), 30000 + (i % 5000) * 12.5, QDate(1950, 1, 1).addDays(i % 20000),
                        i % 3 != 0});
    return rows;
}

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// Sorts a copy and takes the element at size / 2, so an even count gives the upper of the two
// middle values: four sorted values give v[2].
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Connects through the standard driver directly, with a password callback that offers no
// passwords. Every engine measurement opens its own connection through this.
std::unique_ptr<Connection> connectTo(const QString &dir)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), dir);
    p.session.passwords = [] { return QStringList(); };
    return hv::paradox::StandardDriver().connect(p);
}

// The six fields in the order of Row. Readers index records by that order, e.g. rec[1] NAME,
// rec[4] BORN, rec[5] ACTIVE. The primary index on ID is the key that seek uses.
void createEngineTable(Connection &c, const QString &name)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 20);
    fields.Add(QStringLiteral("DEPT"), ftString, 10);
    fields.Add(QStringLiteral("SALARY"), ftCurrency);
    fields.Add(QStringLiteral("BORN"), ftDate);
    fields.Add(QStringLiteral("ACTIVE"), ftBoolean);
    TIndexDefs indexes;
    indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    c.createTable(name, fields, indexes, ttParadox);
}

Record recordOf(const Row &r)
{
    // The value order must match the field order of createEngineTable.
    return Record{r.id, r.name, r.dept, r.salary, r.born, r.active};
}

// ---- engine

double engineInsert(const QString &dir, const QString &name, const std::vector<Row> &rows, bool transaction)
{
    // Connecting, creating and opening happen before the timer starts, so only the inserts are
    // timed, plus the commit when transaction is set.
    auto c = connectTo(dir);
    createEngineTable(*c, name);
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c->openTable(r);
    QElapsedTimer timer;
    timer.start();
    // Without a transaction each insert stands on its own, which the header describes as a synced
    // commit per post.
    if (transaction)
        c->startTransaction(tiReadCommitted);
    for (const Row &row : rows)
        cursor->insertRecord(recordOf(row), -1);
    if (transaction)
        c->commit();
    return seconds(timer);
}

double engineScan(const QString &dir, const QString &name)
{
    auto c = connectTo(dir);
    TableOpenRequest r;
    r.tableName = name;
    QElapsedTimer timer;
    timer.start();
    // The open is inside the timed part, as pxlibScan also times its open.
    auto cursor = c->openTable(r);
    Record rec;
    qint64 sum = 0;
    const int n = cursor->recordCount();
    for (int i = 0; i < n; ++i) {
        cursor->readRecord(i, rec);
        // Summing values from four fields keeps their decoding from being optimised away.
        sum += rec[1].toString().size() + rec[0].toInt() + rec[4].toDate().day() + rec[5].toBool();
    }
    benchmark::DoNotOptimize(sum);
    return seconds(timer);
}

double engineLookups(const QString &dir, const QString &name, const std::vector<int> &keys)
{
    auto c = connectTo(dir);
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c->openTable(r);
    Record rec;
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (int key : keys) {
        // Every key comes from 1..records and every ID in that range exists, so a negative
        // position ends the program.
        const int pos = cursor->seek(Record{key}, 1, false, false);
        if (pos < 0)
            std::abort();
        cursor->readRecord(pos, rec);
        sum += rec[0].toInt() + rec[1].toString().size();
    }
    benchmark::DoNotOptimize(sum);
    return seconds(timer);
}

// ---- pxlib

struct PxFields
{
    pxfield_t *fields;
    int offsets[6];
};

PxFields pxFields()
{
    auto *f = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 6));
    const char *names[6] = {"ID", "NAME", "DEPT", "SALARY", "BORN", "ACTIVE"};
    const char types[6] = {pxfLong, pxfAlpha, pxfAlpha, pxfCurrency, pxfDate, pxfLogical};
    const int sizes[6] = {4, 20, 10, 8, 4, 1};
    PxFields out{f, {}};
    // Offsets add up the widths: ID 0, NAME 4, DEPT 24, SALARY 34, BORN 42, ACTIVE 46.
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        f[i].px_fname = strdup(names[i]);
        f[i].px_ftype = types[i];
        f[i].px_flen = sizes[i];
        f[i].px_fdc = 0;
        out.offsets[i] = at;
        at += sizes[i];
    }
    return out;
}

// Must equal the sum of the widths in pxFields: 4 + 20 + 10 + 8 + 4 + 1.
constexpr int PxRecordSize = 47;

void pxRecord(pxdoc_t *doc, const Row &row, char *buf, const int *off)
{
    // Zeroing first leaves the unused tail of each text field as zero bytes.
    std::memset(buf, 0, PxRecordSize);
    PX_put_data_long(doc, buf + off[0], 4, row.id);
    // NAME goes in as code page 950 bytes and DEPT as Latin-1, matching the codepage pxCreate
    // records.
    QByteArray name = hv::cp950::encode(row.name);
    PX_put_data_alpha(doc, buf + off[1], 20, name.data());
    QByteArray dept = row.dept.toLatin1();
    PX_put_data_alpha(doc, buf + off[2], 10, dept.data());
    PX_put_data_double(doc, buf + off[3], 8, row.salary);
    // The date is stored as the engine's own day number, so both sides hold the same value.
    PX_put_data_long(doc, buf + off[4], 4, int(hv::paradox::dayNumber(row.born)));
    PX_put_data_byte(doc, buf + off[5], 1, row.active ? 1 : 0);
}

pxdoc_t *pxCreate(const QString &path)
{
    const PxFields f = pxFields();
    pxdoc_t *doc = PX_new();
    // pxfFileTypIndexDB makes a keyed data file, and numprimkeys 1 makes its first field, ID, the
    // key.
    PX_create_file(doc, f.fields, 6, QFile::encodeName(path).constData(), pxfFileTypIndexDB);
    PX_set_value(doc, "numprimkeys", 1);
    PX_set_value(doc, "codepage", 950);
    return doc;
}

void fsyncPath(const QString &path)
{
    // The file is reopened by path and synced; if it cannot be opened, nothing is synced.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
}

double pxlibInsert(const QString &path, const std::vector<Row> &rows)
{
    QElapsedTimer timer;
    timer.start();
    // Creating the file is inside the timed part here, unlike in engineInsert.
    pxdoc_t *doc = pxCreate(path);
    const PxFields f = pxFields();
    char buf[PxRecordSize];
    // Rows arrive in ascending ID, the key order the header says pxlib writes them in.
    for (const Row &row : rows) {
        pxRecord(doc, row, buf, f.offsets);
        PX_put_record(doc, buf);
    }
    // Its primary index too, as the engine keeps one.
    QString pxPath = path;
    // The index file sits beside the data file with the extension changed: P0.DB becomes P0.PX.
    pxPath.replace(QStringLiteral(".DB"), QStringLiteral(".PX"));
    pxdoc_t *index = PX_new();
    // The index file gets one field, the first of the layout, ID.
    PX_create_file(index, pxFields().fields, 1, QFile::encodeName(pxPath).constData(), pxfFileTypPrimIndex);
    PX_write_primary_index(doc, index);
    PX_close(index);
    PX_delete(index);
    PX_close(doc);
    PX_delete(doc);
    // Both files are synced once, after everything is closed.
    fsyncPath(path);
    fsyncPath(pxPath);
    return seconds(timer);
}

double pxlibSyncedInsert(const QString &path, const std::vector<Row> &rows)
{
    QElapsedTimer timer;
    timer.start();
    pxdoc_t *doc = pxCreate(path);
    const PxFields f = pxFields();
    char buf[PxRecordSize];
    // pxlib writes through stdio: flush, then sync the file, for every record.
    FILE *fp = doc->px_stream->s.fp;
    for (const Row &row : rows) {
        pxRecord(doc, row, buf, f.offsets);
        PX_put_record(doc, buf);
        std::fflush(fp);
        ::fdatasync(fileno(fp));
    }
    // No primary index is written in this variant.
    PX_close(doc);
    PX_delete(doc);
    return seconds(timer);
}

pxdoc_t *pxOpen(const QString &path)
{
    pxdoc_t *doc = PX_new();
    PX_open_file(doc, QFile::encodeName(path).constData());
    // pxlib hands text fields back as UTF-8, which pxDecode reads with QString::fromUtf8.
    PX_set_targetencoding(doc, "UTF-8");
    return doc;
}

qint64 pxDecode(pxdoc_t *doc, const char *buf, const int *off)
{
    long id = 0, day = 0;
    double salary = 0;
    char flag = 0;
    char *name = nullptr, *dept = nullptr;
    qint64 sum = 0;
    PX_get_data_long(doc, const_cast<char *>(buf) + off[0], 4, &id);
    // A positive result means pxlib returned a buffer, which is released with the document's own
    // free; an empty field adds nothing.
    if (PX_get_data_alpha(doc, const_cast<char *>(buf) + off[1], 20, &name) > 0) {
        sum += QString::fromUtf8(name).size();
        doc->free(doc, name);
    }
    if (PX_get_data_alpha(doc, const_cast<char *>(buf) + off[2], 10, &dept) > 0) {
        sum += QString::fromUtf8(dept).size();
        doc->free(doc, dept);
    }
    PX_get_data_double(doc, const_cast<char *>(buf) + off[3], 8, &salary);
    PX_get_data_long(doc, const_cast<char *>(buf) + off[4], 4, &day);
    PX_get_data_byte(doc, const_cast<char *>(buf) + off[5], 1, &flag);
    // Mixing every decoded field into the sum keeps each conversion from being optimised away.
    sum += hv::paradox::dateFromDayNumber(day).day() + id + flag;
    return sum;
}

double pxlibScan(const QString &path)
{
    QElapsedTimer timer;
    // The timer includes the open, as engineScan's does.
    timer.start();
    pxdoc_t *doc = pxOpen(path);
    const PxFields f = pxFields();
    char buf[PxRecordSize];
    qint64 sum = 0;
    const int n = PX_get_num_records(doc);
    for (int i = 0; i < n; ++i) {
        PX_get_record(doc, i, buf);
        sum += pxDecode(doc, buf, f.offsets);
    }
    benchmark::DoNotOptimize(sum);
    PX_close(doc);
    PX_delete(doc);
    return seconds(timer);
}

// pxlib's primary index in memory: the level-1 entries with the record number each
// block starts at.
struct PxIndex
{
    // The three vectors are parallel: entry i holds block i's first key in its stored four-byte
    // form, the record number where the block starts, and how many records it holds.
    std::vector<QByteArray> keys;
    std::vector<int> firstRecord;
    std::vector<int> counts;
};

PxIndex pxReadIndex(const QString &pxPath)
{
    pxdoc_t *index = PX_new();
    PX_open_file(index, QFile::encodeName(pxPath).constData());
    PX_read_primary_index(index);
    PxIndex out;
    const auto *entries = static_cast<const pxpindex_t *>(index->px_data);
    // Running total over the level-1 entries: counts 30, 28, 31 give first records 0, 30, 58.
    int record = 0;
    for (int i = 0; i < index->px_datalen; ++i) {
        // Only level-1 entries are turned into blocks; entries at other levels are skipped.
        if (entries[i].level != 1)
            continue;
        out.keys.push_back(QByteArray(entries[i].data, 4));
        out.firstRecord.push_back(record);
        out.counts.push_back(entries[i].numrecords);
        record += entries[i].numrecords;
    }
    PX_close(index);
    PX_delete(index);
    return out;
}

double pxlibLookups(const QString &path, const std::vector<int> &keys)
{
    QString pxPath = path;
    pxPath.replace(QStringLiteral(".DB"), QStringLiteral(".PX"));
    // The index is read before the timer starts, once for all keys.
    const PxIndex index = pxReadIndex(pxPath);
    pxdoc_t *doc = pxOpen(path);
    const PxFields f = pxFields();
    char buf[PxRecordSize];
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (int key : keys) {
        char want[4];
        // The key is put in the same stored form the records hold, so the byte comparisons below
        // compare like with like.
        PX_put_data_long(doc, want, 4, key);
        const QByteArray k(want, 4);
        // The last block whose first key is <= the key, then a binary search in it.
        const auto it = std::upper_bound(index.keys.begin(), index.keys.end(), k);
        // With block keys k0 < k1 < k2 and want between k1 and k2, upper_bound stops at k2 and b =
        // 1. A key below k0 gives -1, which the clamp turns into block 0.
        const size_t b = size_t(std::max<ptrdiff_t>(0, (it - index.keys.begin()) - 1));
        int lo = index.firstRecord[b], hi = index.firstRecord[b] + index.counts[b];
        // Lower-bound search over [lo, hi). ID sits at offset 0, so the first four record bytes
        // are compared, and lo ends at the first record whose key is not below want.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            PX_get_record(doc, mid, buf);
            if (std::memcmp(buf, want, 4) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The found record is read again and decoded, as the engine's readRecord follows its seek.
        PX_get_record(doc, lo, buf);
        sum += pxDecode(doc, buf, f.offsets);
    }
    benchmark::DoNotOptimize(sum);
    PX_close(doc);
    PX_delete(doc);
    return seconds(timer);
}

// ---- the big table, measured in programs of their own

// The program's own peak resident memory (getrusage's figure would count the parent's
// peak before the program was started).
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Returns 0 when the file cannot be read or has no VmHWM line.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:    12345 kB" loses its label, is trimmed and split, and yields 12345.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void createBigTable(const QString &dir, const QString &name, int count)
{
    auto c = connectTo(dir);
    // Six fields of 4 + 40 + 20 + 8 + 4 + 24 = 100 bytes each, with NOTE last at index 5, where
    // probe and post look.
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 40);
    fields.Add(QStringLiteral("DEPT"), ftString, 20);
    fields.Add(QStringLiteral("SALARY"), ftCurrency);
    fields.Add(QStringLiteral("BORN"), ftDate);
    fields.Add(QStringLiteral("NOTE"), ftString, 24);
    TIndexDefs indexes;
    indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    c->createTable(name, fields, indexes, ttParadox);
    TableOpenRequest r;
    r.tableName = name;
    r.exclusive = true;
    auto cursor = c->openTable(r);
    const int slice = 50000;
    // One transaction per slice of 50,000: count 120,000 gives ids 1–50,000, 50,001–100,000 and
    // 100,001–120,000 in three commits.
    for (int from = 1; from <= count; from += slice) {
        c->startTransaction(tiReadCommitted);
        for (int id = from; id < from + slice && id <= count; ++id)
            cursor->insertRecord(Record{id, QString::fromUtf8(Surnames[id % 10]) + QStringLiteral("員工%1").arg(id),
                                        QStringLiteral("部門%1").arg(id % 50), 25000.0 + id % 9000, QDate(1960, 1, 1).addDays(id % 15000),
                                        QStringLiteral("備註%1").arg(id)},
                                 -1);
        c->commit();
    }
}

// The measured program: open, read by key, wait for the other program, refresh, read.
int probe(const QString &dir, const QString &name, int key)
{
    QElapsedTimer t;
    t.start();
    auto c = connectTo(dir);
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c->openTable(r);
    // The open time includes connecting.
    const double open = seconds(t);
    t.restart();
    Record rec;
    int pos = cursor->seek(Record{key}, 1, false, false);
    cursor->readRecord(pos, rec);
    const double lookup = seconds(t);
    // READY tells bigTable the first read is done. The program then blocks on stdin until bigTable
    // writes a line after the post program has finished.
    std::printf("READY\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line); // the other program posted
    t.restart();
    cursor->refresh();
    pos = cursor->seek(Record{key}, 1, false, false);
    cursor->readRecord(pos, rec);
    const double refresh = seconds(t);
    // Exit code 3 if NOTE does not show the post; bigTable reports this as a failed probe.
    if (!rec[5].toString().startsWith(QStringLiteral("changed")))
        return 3;
    // Four numbers on one line: seconds for open, lookup and refresh, then peak kilobytes.
    std::printf("%.6f %.6f %.6f %ld\n", open, lookup, refresh, peakKilobytes());
    return 0;
}

int post(const QString &dir, const QString &name, int key)
{
    auto c = connectTo(dir);
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c->openTable(r);
    const int pos = cursor->seek(Record{key}, 1, false, false);
    Record rec;
    // The record is locked around the read and the update. NOTE becomes "changed", which probe
    // checks after its refresh.
    cursor->lockRecord(pos);
    cursor->readRecord(pos, rec);
    rec[5] = QStringLiteral("changed");
    cursor->updateRecord(pos, rec);
    cursor->unlockRecord(pos);
    return 0;
}

// pxlib: open and read the record at `position`.
int pxProbe(const QString &path, int position)
{
    QElapsedTimer t;
    t.start();
    pxdoc_t *doc = pxOpen(path);
    const double open = seconds(t);
    t.restart();
    // The record size comes from the file itself, since the big table's layout differs from
    // PxRecordSize.
    QByteArray buf(PX_get_recordsize(doc), '\0');
    PX_get_record(doc, position, buf.data());
    const double read = seconds(t);
    PX_close(doc);
    PX_delete(doc);
    // Three numbers: seconds to open, seconds to read, then peak kilobytes.
    std::printf("%.6f %.6f %ld\n", open, read, peakKilobytes());
    return 0;
}

// Prints the peak of a program that only started up (QCoreApplication and PX_boot in main);
// bigTable subtracts it as the baseline.
int idle()
{
    std::printf("%ld\n", peakKilobytes());
    return 0;
}

QStringList runChild(const QStringList &args, QProcess *keep = nullptr)
{
    QProcess local;
    QProcess &p = keep ? *keep : local;
    // The child is this same executable with --child first, which main dispatches on.
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    p.waitForFinished(-1);
    // Waits without a time limit and returns the nonempty lines of standard output.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void bigTable(const QString &dir, int records, long baseline)
{
    const QString name = QStringLiteral("BIG%1").arg(records);
    QElapsedTimer t;
    t.start();
    createBigTable(dir, name, records);
    const double built = seconds(t);
    const qint64 bytes = QFileInfo(QDir(dir).filePath(name + QStringLiteral(".DB"))).size();
    // A key in the middle of the table: 1,000,000 records give 500,017.
    const int key = records / 2 + 17;
    std::vector<double> open, lookup, refresh, memory;
    // Three rounds, each with a fresh probe program, so every open is measured in a new process.
    for (int round = 0; round < 3; ++round) {
        QProcess measured;
        measured.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--child"), QStringLiteral("probe"), dir, name, QString::number(key)});
        // Waits for probe's READY before starting post, so the change lands between probe's first
        // read and its refresh.
        measured.waitForReadyRead(-1);
        measured.readLine(); // READY
        runChild({QStringLiteral("post"), dir, name, QString::number(key)});
        // post has already finished when runChild returns, so the refresh follows a completed
        // change.
        measured.write("go\n");
        measured.waitForFinished(-1);
        const QStringList f = QString::fromUtf8(measured.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
        // A nonzero exit or fewer than four numbers stops this table's report, including the pxlib
        // line.
        if (measured.exitCode() != 0 || f.size() < 4) {
            std::printf("probe failed (%d)\n", measured.exitCode());
            return;
        }
        open.push_back(f[0].toDouble());
        lookup.push_back(f[1].toDouble());
        refresh.push_back(f[2].toDouble());
        // Peak above the idle program, in megabytes: 250,000 kB with a 20,000 kB baseline gives
        // 224.6 MB.
        memory.push_back(double(f[3].toLong() - baseline) / 1024.0);
    }
    // pxprobe gets key - 1 as a record position, since ids count from 1 in the order they were
    // inserted.
    const QStringList px = runChild({QStringLiteral("pxprobe"), QDir(dir).filePath(name + QStringLiteral(".DB")),
                                     QString::number(key - 1)})
                               .value(0)
                               .split(u' ');
    std::printf("%9d records (%.0f MB, built in %.1f s): open %.2f ms, read by key %.2f ms, refresh after "
                "another program's post %.2f ms, peak memory %.1f MB above an idle program\n",
                records, double(bytes) / 1e6, built, median(open) * 1e3, median(lookup) * 1e3, median(refresh) * 1e3,
                median(memory));
    // The pxlib line is printed only when all three numbers came back.
    if (px.size() >= 3)
        std::printf("%9s pxlib: open %.2f ms, read that record %.2f ms, peak memory %.1f MB above an idle program\n", "",
                    px[0].toDouble() * 1e3, px[1].toDouble() * 1e3, double(px[2].toLong() - baseline) / 1024.0);
}

Options parseOptions(const QStringList &args)
{
    Options o;
    // Arguments are read as flag-value pairs from index 1. An unknown flag is skipped with its
    // value, and a value that is not a number reads as 0, so --big 0 turns off the big-table part.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int v = args[i + 1].toInt();
        if (args[i] == QLatin1String("--records"))
            o.records = v;
        else if (args[i] == QLatin1String("--synced"))
            o.synced = v;
        else if (args[i] == QLatin1String("--lookups"))
            o.lookups = v;
        else if (args[i] == QLatin1String("--repeats"))
            o.repeats = std::max(1, v);
        else if (args[i] == QLatin1String("--big"))
            o.big = v;
    }
    return o;
}

void printRatio(const char *what, const std::vector<double> &engine, const std::vector<double> &pxlib, int count)
{
    std::vector<double> ratios;
    // Ratios are taken round by round and their median is printed, not the ratio of the two
    // medians.
    for (size_t i = 0; i < engine.size(); ++i)
        ratios.push_back(engine[i] / pxlib[i]);
    // The per-item figure divides the median by count: 2 s over 100,000 records gives 20 us each.
    std::printf("%-34s engine %9.3f s (%8.1f us each), pxlib %9.3f s (%8.1f us each), engine / pxlib %.2f\n", what,
                median(engine), median(engine) / count * 1e6, median(pxlib), median(pxlib) / count * 1e6, median(ratios));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // pxlib is started before the child dispatch, so every child program and the idle baseline
    // include it.
    PX_boot();
    if (args.value(1) == QLatin1String("--child")) {
        const QString mode = args.value(2);
        if (mode == QLatin1String("probe"))
            return probe(args.value(3), args.value(4), args.value(5).toInt());
        if (mode == QLatin1String("post"))
            return post(args.value(3), args.value(4), args.value(5).toInt());
        if (mode == QLatin1String("pxprobe"))
            return pxProbe(args.value(3), args.value(4).toInt());
        // Any other mode, such as idle, prints the baseline peak.
        return idle();
    }
    const Options o = parseOptions(args);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_paradox-XXXXXX"));
    const std::vector<Row> rows = makeRows(o.records);
    const std::vector<Row> syncedRows = makeRows(o.synced);
    std::vector<int> keys;
    for (int i = 0; i < o.lookups; ++i)
        keys.push_back(1 + int(QRandomGenerator::global()->bounded(o.records)));

    std::vector<double> enIns, pxIns, enSync, pxSync, enScan, pxScan, enLook, pxLook;
    for (int round = 0; round < o.repeats; ++round) {
        // Each round uses its own names, E and S for the engine and P and Q for pxlib, so no round
        // reads or overwrites another round's tables.
        const QString e = QStringLiteral("E%1").arg(round), s = QStringLiteral("S%1").arg(round);
        const QString pxPath = dir.filePath(QStringLiteral("P%1.DB").arg(round));
        const QString pxSyncPath = dir.filePath(QStringLiteral("Q%1.DB").arg(round));
        pxIns.push_back(pxlibInsert(pxPath, rows));
        enIns.push_back(engineInsert(dir.path(), e, rows, true));
        pxSync.push_back(pxlibSyncedInsert(pxSyncPath, syncedRows));
        enSync.push_back(engineInsert(dir.path(), s, syncedRows, false));
        // Scans and lookups read the tables built earlier in this same round.
        pxScan.push_back(pxlibScan(pxPath));
        enScan.push_back(engineScan(dir.path(), e));
        pxLook.push_back(pxlibLookups(pxPath, keys));
        enLook.push_back(engineLookups(dir.path(), e, keys));
    }
    std::printf("Keyed table of six fields (Big5 text), %d records, median of %d runs\n", o.records, o.repeats);
    printRatio("insert, one transaction:", enIns, pxIns, o.records);
    printRatio(qPrintable(QStringLiteral("insert, each post synced (%1):").arg(o.synced)), enSync, pxSync, o.synced);
    printRatio("full scan, every field decoded:", enScan, pxScan, o.records);
    printRatio(qPrintable(QStringLiteral("keyed lookup (%1 random keys):").arg(o.lookups)), enLook, pxLook, o.lookups);

    if (o.big > 0) {
        // The idle program's peak, subtracted from every memory figure of the big tables.
        const long baseline = runChild({QStringLiteral("idle")}).value(0).toLong();
        std::printf("\nOpen, read by key, another program posts, refresh (median of 3 programs each)\n");
        // The tenth-size table first, then the full one: 100,000 and 1,000,000 records by default.
        bigTable(dir.path(), o.big / 10, baseline);
        bigTable(dir.path(), o.big, baseline);
    }
    PX_shutdown();
    return 0;
}
