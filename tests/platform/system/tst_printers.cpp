/*
 * Checks the printer list and the paper forms kept per printer in hv::sys. init runs before each
 * case: it sets a fresh form store folder, and it sets HALVERN_PRINTERS, a semicolon-separated
 * printer list used instead of CUPS, so each case starts with no stored forms. Forms are reached
 * through PrinterForms::open, then added, read and deleted by name, and each printer's forms are
 * stored in a file of its own under the store folder.
 */
#include "platform/system/Printers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using hv::sys::PaperForm;
using hv::sys::PrinterForms;

namespace {

// Builds a form whose printable area covers the whole sheet, starting at the origin.
PaperForm sheet(const QString &name, int width, int height)
{
    return PaperForm{name, QSize(width, height), QRect(0, 0, width, height)};
}

} // namespace

class TestPrinters : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_store;

private slots:
    void init()
    {
        // A new folder for each case; replacing the pointer deletes the previous one together with
        // its stored forms.
        m_store = std::make_unique<QTemporaryDir>();
        // Entries are trimmed and empty ones dropped: " Dot Matrix " becomes "Dot Matrix", and
        // ";;" adds nothing, as listFromEnvironment shows.
        qputenv("HALVERN_PRINTERS", "LaserJet 4;  Dot Matrix ;;Printer/With Slash");
        qputenv("HALVERN_FORMS_STORE", QFile::encodeName(m_store->path()));
    }

    void listFromEnvironment()
    {
        QCOMPARE(hv::sys::printerNames(), QStringList({"LaserJet 4", "Dot Matrix", "Printer/With Slash"}));
    }

    void openOnlyListedPrinters()
    {
        // open fails for a printer that is not listed. It matches names without regard to case and
        // returns the listed spelling.
        QVERIFY(!PrinterForms::open(QStringLiteral("Not There")));
        const auto forms = PrinterForms::open(QStringLiteral("laserjet 4"));
        QVERIFY(forms);
        QCOMPARE(forms->printerName(), QStringLiteral("LaserJet 4"));
    }

    void addReadDeleteForms()
    {
        auto laser = PrinterForms::open(QStringLiteral("LaserJet 4"));
        auto dot = PrinterForms::open(QStringLiteral("Printer/With Slash"));
        QVERIFY(laser && dot);
        QVERIFY(!laser->form(QStringLiteral("HV3550x2794")));

        const PaperForm wide = sheet(QStringLiteral("HV3550x2794"), 355000, 279400);
        PaperForm margin = sheet(QStringLiteral("HV2159x1397"), 215900, 139700);
        margin.printableArea = QRect(1000, 1000, 213900, 137700);
        QVERIFY(laser->addForm(wide));
        QVERIFY(laser->addForm(margin));
        // Adding a name that is already stored fails and leaves the stored form as it was.
        QVERIFY(!laser->addForm(wide)); // already there
        QVERIFY(dot->addForm(margin));

        QCOMPARE(laser->form(QStringLiteral("HV3550x2794")), std::optional<PaperForm>(wide));
        // Form names match without regard to case.
        QCOMPARE(laser->form(QStringLiteral("hv2159x1397")), std::optional<PaperForm>(margin));
        // forms() keeps the order in which the forms were added.
        QCOMPARE(laser->forms(), QList<PaperForm>({wide, margin}));

        // Replace a form whose printable area is not the whole sheet.
        QVERIFY(laser->deleteForm(QStringLiteral("HV2159x1397")));
        // A second delete of the same name fails because nothing is left.
        QVERIFY(!laser->deleteForm(QStringLiteral("HV2159x1397")));
        QVERIFY(laser->addForm(sheet(QStringLiteral("HV2159x1397"), 215900, 139700)));
        const auto again = laser->form(QStringLiteral("HV2159x1397"));
        QVERIFY(again);
        // The full-sheet area replaces the old margins, so the delete removed the whole entry.
        QCOMPARE(again->printableArea, QRect(0, 0, 215900, 139700));

        // Each printer keeps its own forms, in a file of its own.
        QCOMPARE(dot->forms(), QList<PaperForm>({margin}));
        QVERIFY(laser->storeFile() != dot->storeFile());
        QVERIFY(laser->storeFile().startsWith(m_store->path() + u'/'));
        // The slash in "Printer/With Slash" must not become a folder separator: the file name
        // after the store path holds no slash.
        QVERIFY(!dot->storeFile().mid(m_store->path().size() + 1).contains(u'/'));
        QFile stored(laser->storeFile());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Each form is an INI-style section under its name, and the printable rectangle is kept as
        // its edges, with Right = Left + width = 0 + 355000.
        QVERIFY(stored.readAll().contains("[HV3550x2794]\nWidth=355000\nHeight=279400\nLeft=0\nTop=0\nRight=355000\nBottom=279400\n"));
    }

    void unstorableFormNamesRefused()
    {
        auto laser = PrinterForms::open(QStringLiteral("LaserJet 4"));
        QVERIFY(laser);
        // Each of these names would break a section header: ']' ends it early, a line break starts
        // a new key, and an empty name gives no header. All three are refused, and nothing is
        // stored.
        QVERIFY(!laser->addForm(sheet(QStringLiteral("A]B"), 1, 1)));
        QVERIFY(!laser->addForm(sheet(QStringLiteral("A\nWidth=1"), 1, 1)));
        QVERIFY(!laser->addForm(sheet(QString(), 1, 1)));
        QVERIFY(laser->forms().isEmpty());
    }

    // Without the variable the list comes from CUPS; with no scheduler running it is
    // empty, at once.
    void noSchedulerGivesEmptyList()
    {
        QTemporaryDir dir;
        qunsetenv("HALVERN_PRINTERS");
        // Points CUPS at a socket path in a fresh folder, where nothing listens.
        qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("cups.sock"))));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(hv::sys::printerNames(), QStringList());
        // With an empty list, no printer can be opened.
        QVERIFY(!PrinterForms::open(QStringLiteral("LaserJet 4")));
        QVERIFY2(timer.elapsed() < 10000, "the printer list hung on an absent scheduler");
        // Unset so later cases do not see it; init sets HALVERN_PRINTERS again before each case.
        qunsetenv("CUPS_SERVER");
    }
};

QTEST_GUILESS_MAIN(TestPrinters)
#include "tst_printers.moc"
