// Library start-up: the disk and printer warnings, the year window, class registration,
// the busy cursor and the paper forms every printer is given.

#include "library/kwdbctrls/DateText.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/PaperForms.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/system/IniFile.h"
#include "platform/system/Printers.h"
#include "tests/support/ModalAnswerer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::kwdbctrls;

// Qt Test runs each private slot as a test in declaration order, feeding a slot ending in _data as
// rows to the slot of the same name. The order matters here: yearWindow expects the window of 50
// that SetTwoDigitYearWindow and LibraryStartup later change to 20. m_dir is one temporary folder
// shared by every test of the object.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void diskSpace_data();
    void diskSpace();
    void printerWarning_data();
    void printerWarning();
    void yearWindow();
    void classList();
    void registeredClassesInListOrder();
    void runCursor();
    void formFromName_data();
    void formFromName();
    void installForms();
    void formForReportSize_data();
    void formForReportSize();
    void startupRunsOnce();

private:
    QString messageLog() const;
    QTemporaryDir m_dir;
};

// Runs before every test function. It points the message log and the forms store into m_dir
// through environment variables, then deletes the log so messageLog() shows only what the current
// test wrote.
void TestStartup::init()
{
    // If the folder could not be made, every path handed out below would point nowhere.
    QVERIFY(m_dir.isValid());
    qputenv("HALVERN_MESSAGE_LOG", m_dir.filePath(QStringLiteral("messages.log")).toLocal8Bit());
    qputenv("HALVERN_FORMS_STORE", m_dir.filePath(QStringLiteral("forms")).toLocal8Bit());
    QFile::remove(m_dir.filePath(QStringLiteral("messages.log")));
}

// Reads the whole log as UTF-8. When no message was written the file does not exist and the result
// is an empty QString, so "nothing logged" compares equal to QString().
QString TestStartup::messageLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("messages.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Rows sit on both sides of the 200 MB line with mb = 1048576. Exactly 209715200 bytes gives no
// warning, while 209715199 does, so only free space strictly below 200 MB warns. Zero bytes warns,
// but an empty optional (space unknown) does not.
void TestStartup::diskSpace_data()
{
    QTest::addColumn<std::optional<quint64>>("freeBytes");
    QTest::addColumn<bool>("warned");
    const quint64 mb = 1048576;
    QTest::newRow("exactly 200 MB") << std::optional<quint64>(200 * mb) << false;
    // 200 * mb - mb / 10 = 209715200 - 104857 = 209610343 bytes, about 199.9 MB.
    QTest::newRow("199.9 MB") << std::optional<quint64>(200 * mb - mb / 10) << true;
    QTest::newRow("one byte short") << std::optional<quint64>(200 * mb - 1) << true;
    QTest::newRow("plenty") << std::optional<quint64>(5000 * mb) << false;
    QTest::newRow("none") << std::optional<quint64>(0) << true;
    QTest::newRow("unknown") << std::optional<quint64>() << false;
}

void TestStartup::diskSpace()
{
    QFETCH(std::optional<quint64>, freeBytes);
    QFETCH(bool, warned);
    // A click is queued only when the warning dialog is expected. allAnswered() then shows that a
    // queued click was used by a dialog that really appeared.
    hvtest::ModalAnswerer answers;
    if (warned)
        answers.click(QStringLiteral("確定"));
    // The free space comes from the callable rather than the file system, so each row's value,
    // including "unknown", reaches the check as given.
    CheckDiskSpace([freeBytes] { return freeBytes; });
    QVERIFY(answers.allAnswered());
    QCOMPARE(messageLog().contains(kLowDiskMessage), warned);
}

void TestStartup::printerWarning_data()
{
    QTest::addColumn<QByteArray>("printers");
    QTest::addColumn<bool>("warned");
    // An empty HALVERN_PRINTERS list stands for a computer with no printer, which must warn.
    QTest::newRow("no printer") << QByteArray("") << true;
    QTest::newRow("one printer") << QByteArray("Office") << false;
}

void TestStartup::printerWarning()
{
    QFETCH(QByteArray, printers);
    QFETCH(bool, warned);
    // Set before CheckPrinters so that the printer list it reads is this row's.
    qputenv("HALVERN_PRINTERS", printers);
    hvtest::ModalAnswerer answers;
    if (warned)
        answers.click(QStringLiteral("確定"));
    CheckPrinters();
    QVERIFY(answers.allAnswered());
    // Captioned with the program's title.
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // A log line is the caption, a tab, the message and a newline. The caption is the executable's
    // complete base name, for example "tst_startup" for a file named tst_startup.exe.
    QCOMPARE(messageLog(), warned ? title + u'\t' + kNoPrinterMessage + u'\n' : QString());
}

void TestStartup::yearWindow()
{
    // The window is global state. Its starting value is 50, which maps two-digit years into the
    // century beginning 50 years before the reference year: for 2026 that is 1976..2075, so 76
    // gives 1976 and 75 gives 2075.
    QCOMPARE(TwoDigitYearCenturyWindow, 50);
    QCOMPARE(hv::dates::expandTwoDigitYear(76, 2026), 1976);
    QCOMPARE(hv::dates::expandTwoDigitYear(75, 2026), 2075);
    SetTwoDigitYearWindow();
    // With 20, the century runs 2006..2105. So 6 gives 2006, 5 gives 2105 and 99 gives 2099.
    // Four-digit years such as 1995 pass through unchanged.
    QCOMPARE(TwoDigitYearCenturyWindow, 20);
    QCOMPARE(hv::dates::expandTwoDigitYear(6, 2026), 2006);
    QCOMPARE(hv::dates::expandTwoDigitYear(5, 2026), 2105);
    QCOMPARE(hv::dates::expandTwoDigitYear(99, 2026), 2099);
    QCOMPARE(hv::dates::expandTwoDigitYear(1995, 2026), 1995);
    // The typed-date reader keeps its own rule.
    TDateTime date = 0;
    // Under the window of 20 the "95" would become 2095, yet the reader yields 1995. This shows
    // DateTextToDate does not use TwoDigitYearCenturyWindow.
    QVERIFY(DateTextToDate(QStringLiteral("95/1/5"), kGregorianDateStyle, date));
    QCOMPARE(hv::dates::toDate(date), QDate(1995, 1, 5));
}

void TestStartup::classList()
{
    const QStringList link = LibraryClassNames(TProgramKind::LinkLauncher);
    const QStringList setup = LibraryClassNames(TProgramKind::SetupLauncher);
    // The two lists differ by one name. THVUDP is at index 33 of the link launcher's 36 names and
    // absent from the setup launcher's 35.
    QCOMPARE(link.size(), 36);
    QCOMPARE(setup.size(), 35);
    QCOMPARE(link.first(), QStringLiteral("TKwDBGrid"));
    QCOMPARE(link.last(), QStringLiteral("TKwLabelEdit"));
    QCOMPARE(link.indexOf(QStringLiteral("THVUDP")), 33);
    QVERIFY(!setup.contains(QStringLiteral("THVUDP")));
    QCOMPARE(setup.at(33), QStringLiteral("THVSocketConnection"));
    // A set the same size as the list means no class name appears twice.
    QCOMPARE(QSet<QString>(link.begin(), link.end()).size(), 36);
}

void TestStartup::registeredClassesInListOrder()
{
    RegisterLibraryClasses(TProgramKind::LinkLauncher);
    QVERIFY(hv::forms::IsClassRegistered(QStringLiteral("TForm")));
    const QStringList list = LibraryClassNames(TProgramKind::LinkLauncher);
    QStringList registered;
    // The registry is walked in its own order, keeping only names from the library list. The
    // comparison therefore checks both which classes are registered and the order of their
    // registration.
    for (const QString &name : hv::forms::ClassRegistry::instance().classNames()) {
        if (list.contains(name))
            registered << name;
    }
    // The library classes built so far, in the order of the list. TPopupMenu and
    // TFontDialog are classes of the component model, registered first with its
    // standard classes.
    const QStringList built = {QStringLiteral("TPopupMenu"),   QStringLiteral("TFontDialog"),
                               QStringLiteral("TKwDBButton"),  QStringLiteral("TKwDBCEdit"),
                               QStringLiteral("TKwPanel"),     QStringLiteral("TKwTable"),
                               QStringLiteral("TKwLabel"),     QStringLiteral("TKwImage"),
                               QStringLiteral("TKwQuery"),     QStringLiteral("TKwImageEdit"),
                               QStringLiteral("TKwDataSource"), QStringLiteral("TKwLabelEdit")};
    QCOMPARE(registered, built);
    // The registry's factory builds the object with no parent, so the test owns it and deletes it.
    // The class name check shows the factory makes the real type, not a base.
    QObject *label = hv::forms::ClassRegistry::instance().find(QStringLiteral("TKwLabel"))->create(nullptr);
    QCOMPARE(label->metaObject()->className(), "TKwLabel");
    delete label;
}

void TestStartup::runCursor()
{
    QTemporaryDir dir;
    // With no RunCursor.ani in the folder the install fails, and the saved screen cursor stays the
    // arrow.
    QVERIFY(!InstallRunCursor(dir.path()));
    QCOMPARE(SavedScreenCursor().shape(), Qt::ArrowCursor);

    const QString source = qEnvironmentVariable("HALVERN_SOURCE_DIR")
        + QStringLiteral("/fuzz/system/seeds/fuzz_anicursor/busy.ani");
    QVERIFY(QFile::copy(source, dir.filePath(QStringLiteral("RunCursor.ani"))));
    QApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
    const bool installed = InstallRunCursor(dir.path());
    // The override is popped before QVERIFY, because a failed check returns at once and would
    // leave the override stack unbalanced for later tests.
    QApplication::restoreOverrideCursor();
    QVERIFY(installed);
    // The saved cursor is the one in effect when InstallRunCursor ran, here the I-beam override,
    // not the default arrow.
    QCOMPARE(SavedScreenCursor().shape(), Qt::IBeamCursor);
    LibraryFinalize();
}

void TestStartup::formFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // A name is "HV", four width digits, "x" and four length digits in tenths of a millimetre. The
    // size is 100 times larger: 3550 becomes 355000 and 0930 becomes 93000. A three-digit part, a
    // letter or a missing "x" gives no form.
    QTest::newRow("wide") << "HV3550x2794" << QSize(355000, 279400);
    QTest::newRow("leading zero") << "HV2159x0930" << QSize(215900, 93000);
    QTest::newRow("slip") << "HV2159x0848" << QSize(215900, 84800);
    QTest::newRow("short") << "HV2159x093" << QSize();
    QTest::newRow("letter in size") << "HV21a9x0930" << QSize();
    QTest::newRow("no x") << "HV2159-0930" << QSize();
}

void TestStartup::formFromName()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const std::optional<hv::sys::PaperForm> form = PaperFormFromName(name);
    // An invalid expected QSize doubles as "no form expected". A valid one must come with a
    // printable area covering the whole sheet from the origin.
    QCOMPARE(form.has_value(), size.isValid());
    if (form) {
        QCOMPARE(form->size, size);
        QCOMPARE(form->printableArea, QRect(QPoint(0, 0), size));
    }
}

void TestStartup::installForms()
{
    qputenv("HALVERN_PRINTERS", "First;Second");
    // The first printer knows one form with a margin and one exactly right, and a form
    // of its own.
    std::optional<hv::sys::PrinterForms> first = hv::sys::PrinterForms::open(QStringLiteral("First"));
    QVERIFY(first);
    hv::sys::PaperForm margin = *PaperFormFromName(QStringLiteral("HV2159x1397"));
    // Inset from the top-left corner so that this stored form differs from the one
    // InstallPaperForms installs under the same name.
    margin.printableArea = QRect(1000, 1000, 215900 - 1000, 139700 - 1000);
    QVERIFY(first->addForm(margin));
    QVERIFY(first->addForm(*PaperFormFromName(QStringLiteral("HV3550x2794"))));
    const hv::sys::PaperForm own{QStringLiteral("Letter"), QSize(215900, 279400), QRect(0, 0, 215900, 279400)};
    QVERIFY(first->addForm(own));

    // "Missing" is not a printer of this computer: it is passed over.
    InstallPaperForms(kKwPaperForms, {QStringLiteral("Missing"), QStringLiteral("First"),
                                      QStringLiteral("Second")});

    // kKwPaperForms is one comma-separated string. It serves both as the install list and, split
    // here, as the names every printer must end up with.
    const QStringList names = kKwPaperForms.split(u',');
    for (const QString &printer : {QStringLiteral("First"), QStringLiteral("Second")}) {
        const std::optional<hv::sys::PrinterForms> forms = hv::sys::PrinterForms::open(printer);
        QVERIFY(forms);
        for (const QString &name : names) {
            const std::optional<hv::sys::PaperForm> stored = forms->form(name);
            QVERIFY2(stored, qPrintable(printer + u' ' + name));
            // Each installed form must equal the parsed one exactly. On First this means the
            // preset form with a margin was replaced by the full-sheet form.
            QCOMPARE(*stored, *PaperFormFromName(name));
        }
        // The slip form is not among the installed names, so neither printer gets it.
        QVERIFY(!forms->form(QStringLiteral("HV2159x0848")));
    }
    QCOMPARE(first->form(QStringLiteral("Letter")), std::optional<hv::sys::PaperForm>(own));
    // First keeps its own "Letter" next to the installed forms, giving 7. A fresh printer gets 6
    // (see startupRunsOnce).
    QCOMPARE(first->forms().size(), 7);
}

// Lengths and widths are in tenths of a millimetre. The rows pin where each form's accepted range
// ends: HV3550x2794 takes one under on either side but not two, and HV2159x1397 takes a length two
// over (1399) but not 1400. The slip form is chosen only when withSlip is set. An empty string
// means no form fits.
void TestStartup::formForReportSize_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("withSlip");
    QTest::addColumn<QString>("form");
    QTest::newRow("wide exact") << 2794 << 3550 << false << "HV3550x2794";
    QTest::newRow("wide low edges") << 2793 << 3549 << false << "HV3550x2794";
    QTest::newRow("wide too short") << 2792 << 3550 << false << "";
    QTest::newRow("wide too narrow") << 2794 << 3548 << false << "";
    QTest::newRow("half letter high") << 1399 << 2160 << false << "HV2159x1397";
    QTest::newRow("half letter beyond") << 1400 << 2159 << false << "";
    QTest::newRow("1016") << 1017 << 2158 << false << "HV2159x1016";
    QTest::newRow("1524") << 1523 << 2159 << false << "HV2159x1524";
    QTest::newRow("930") << 931 << 2159 << false << "HV2159x0930";
    QTest::newRow("slip in link launcher") << 848 << 2159 << false << "";
    QTest::newRow("slip in setup launcher") << 846 << 2159 << true << "HV2159x0848";
    QTest::newRow("slip too long") << 851 << 2159 << true << "";
    QTest::newRow("3048 has no row") << 3048 << 2159 << true << "";
}

void TestStartup::formForReportSize()
{
    QFETCH(int, length);
    QFETCH(int, width);
    QFETCH(bool, withSlip);
    QFETCH(QString, form);
    QCOMPARE(PaperFormForReportSize(length, width, withSlip), form);
}

void TestStartup::startupRunsOnce()
{
    qputenv("HALVERN_PRINTERS", "Office");
    QTemporaryDir dir;
    StartupOptions options;
    options.programDir = dir.path();
    int asked = 0;
    // Counts calls to show whether the disk check ran. The 1 << 40 bytes it returns (1 TiB) are
    // far above 200 MB, so no disk warning is logged.
    options.freeSpace = [&asked] {
        ++asked;
        return std::optional<quint64>(quint64(1) << 40);
    };
    LibraryStartup(options);
    // The second call must do nothing: the free-space callable stays at one call.
    LibraryStartup(options);
    QCOMPARE(asked, 1);
    QCOMPARE(TwoDigitYearCenturyWindow, 20);
    const std::optional<hv::sys::PrinterForms> office = hv::sys::PrinterForms::open(QStringLiteral("Office"));
    QVERIFY(office);
    // The one printer "Office" gets the 6 installed forms. With a printer present and ample space,
    // the log stays empty.
    QCOMPARE(office->forms().size(), 6);
    QCOMPARE(messageLog(), QString());
}

// Builds the application object and runs every slot of TestStartup.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
