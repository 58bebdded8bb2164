/*
 * Unit tests for the KwDBCtrls helpers: string padding and trimming, the ini-file paths derived
 * from a program path, file copying, listing and deleting, synchronous and posted clicks on
 * widgets, the folder picker dialog, and the run cursor. Data-driven cases pair each `_data` slot
 * with a same-named slot that fetches its columns. File tests work inside a fresh QTemporaryDir
 * each, so no case sees another's files. Click and dialog tests need the event loop, which
 * QTEST_MAIN provides.
 */
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwImage.h"
#include "library/kwdbctrls/KwLabel.h"
#include "platform/system/Files.h"

#include "ModalAnswerer.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>

namespace {

// Writes data to path, truncating any old content; the QFile destructor closes and flushes it
// before the caller reads it back.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Returns an empty array when the file cannot be opened, so a comparison against expected content
// fails rather than crashing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// st is zero-initialised and the stat result is not checked, so a missing path yields 0. The 07777
// mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
mode_t permissionBits(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Records the mouse presses and releases a widget receives.
class ClickRecorder : public QWidget {
public:
    // One recorded event: its type, its button, and its position in the recorder's own
    // coordinates.
    struct Click {
        QEvent::Type type;
        Qt::MouseButton button;
        QPoint pos;
    };
    using QWidget::QWidget;
    QList<Click> clicks;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        clicks.append({event->type(), event->button(), event->position().toPoint()});
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        clicks.append({event->type(), event->button(), event->position().toPoint()});
    }
};

} // namespace

class TestKwDBCtrls : public QObject {
    Q_OBJECT
private slots:
    // Checks the default value of the global DriverName before any test changes it.
    void driverNameStartsAsParadox() { QCOMPARE(DriverName, QStringLiteral("PARADOX")); }

    void zeroPad_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded") << 7 << 3 << "007";
        // A value wider than width is left whole, never cut: 2081 at width 3 stays "2081".
        QTest::newRow("longer than width") << 2081 << 3 << "2081";
        QTest::newRow("exact width") << 123 << 3 << "123";
        QTest::newRow("zero width") << 5 << 0 << "5";
        // Padding is applied to the whole text, sign included: -7 becomes "-7", two characters,
        // and width 4 adds two zeros in front, giving "00-7".
        QTest::newRow("negative gets zeros before its sign") << -7 << 4 << "00-7";
    }
    void zeroPad()
    {
        QFETCH(int, value);
        QFETCH(int, width);
        QFETCH(QString, text);
        QCOMPARE(ZeroPad(value, width), text);
    }

    void excludeBackslash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("slash") << "/srv/app/" << "/srv/app";
        // Only one trailing separator is removed per call, so "//" leaves one "/" behind.
        QTest::newRow("only one dropped") << "/srv/app//" << "/srv/app/";
        QTest::newRow("backslash") << "C:\\App\\" << "C:\\App";
        QTest::newRow("none") << "/srv/app" << "/srv/app";
        QTest::newRow("empty") << "" << "";
    }
    void excludeBackslash()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(ExcludeBackslash(text), result);
    }

    void iniNames_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("gridTra");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("ime");
        QTest::newRow("with extension")
            << "/opt/App/Pay.exe" << "Pay.ini" << "/opt/App/Pay.ini" << "/opt/App/PayGrid3.ini"
            << "/opt/App/PayGridTra3.ini" << "/opt/App/PayCheck.ini" << "/opt/App/PayIndex.ini"
            << "/opt/App/PayIME3.ini";
        // Only the first ".exe" is removed: "my.exe.tool.exe" becomes "my.tool.exe", and ".ini" or
        // a suffix plus ".ini" is then appended to that.
        QTest::newRow("first occurrence of the extension removed")
            << "/opt/App/my.exe.tool.exe" << "my.tool.exe.ini" << "/opt/App/my.tool.exe.ini"
            << "/opt/App/my.tool.exeGrid3.ini" << "/opt/App/my.tool.exeGridTra3.ini"
            << "/opt/App/my.tool.exeCheck.ini" << "/opt/App/my.tool.exeIndex.ini"
            << "/opt/App/my.tool.exeIME3.ini";
        // With no extension to strip, the suffixes go straight onto the bare name.
        QTest::newRow("no extension")
            << "/usr/bin/HalvernNetLink" << "HalvernNetLink.ini" << "/usr/bin/HalvernNetLink.ini"
            << "/usr/bin/HalvernNetLinkGrid3.ini" << "/usr/bin/HalvernNetLinkGridTra3.ini"
            << "/usr/bin/HalvernNetLinkCheck.ini" << "/usr/bin/HalvernNetLinkIndex.ini"
            << "/usr/bin/HalvernNetLinkIME3.ini";
        // Without a directory part, the paths are bare file names with nothing prepended.
        QTest::newRow("no directory")
            << "Pay.exe" << "Pay.ini" << "Pay.ini" << "PayGrid3.ini" << "PayGridTra3.ini"
            << "PayCheck.ini" << "PayIndex.ini" << "PayIME3.ini";
    }
    void iniNames()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QString, form);
        QFETCH(QString, grid);
        QFETCH(QString, gridTra);
        QFETCH(QString, check);
        QFETCH(QString, index);
        QFETCH(QString, ime);
        // FormIniName gives just the file name; every other path keeps the program's directory.
        // Grid, GridTra and IME take a number that is appended after the suffix.
        QCOMPARE(FormIniName(program), name);
        QCOMPARE(FormIniPath(program), form);
        QCOMPARE(GridIniPath(program, 3), grid);
        QCOMPARE(GridTraIniPath(program, 3), gridTra);
        QCOMPARE(CheckIniPath(program), check);
        QCOMPARE(IndexIniPath(program), index);
        QCOMPARE(ImeIniPath(program, 3), ime);
    }

    void numbersWithoutLeadingZeros()
    {
        // The number is written as plain decimal, so 12 gives "Grid12" and 0 gives "IME0".
        QCOMPARE(GridIniPath(QStringLiteral("/a/Pay.exe"), 12), QStringLiteral("/a/PayGrid12.ini"));
        QCOMPARE(ImeIniPath(QStringLiteral("/a/Pay.exe"), 0), QStringLiteral("/a/PayIME0.ini"));
    }

    void pathExists()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        writeFile(file, "x");
        // PathExists is true for directories as well as files.
        QVERIFY(PathExists(file));
        QVERIFY(PathExists(dir.path()));
        QVERIFY(!PathExists(dir.filePath(QStringLiteral("missing"))));
    }

    void copyOntoReadOnlyTarget()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.dll"));
        const QString target = dir.filePath(QStringLiteral("target.dll"));
        writeFile(source, "new content");
        // Gives the source a distinctive mode (0740) so the permission comparison after the copy
        // shows the mode was carried over.
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner
                                                  | QFile::ExeOwner | QFile::ReadGroup));
        writeFile(target, "old");
        QVERIFY(hv::sys::setReadOnly(target, true));
        QVERIFY(hv::sys::attributes(target).readOnly);

        // With the fail-if-exists flag false, CopyOneFile overwrites the target even while it is
        // read-only; afterwards the target has the source's content and permission bits and is no
        // longer read-only.
        QVERIFY(CopyOneFile(source, target, false));
        QCOMPARE(readFile(target), QByteArray("new content"));
        QCOMPARE(permissionBits(target), permissionBits(source));
        QVERIFY(!hv::sys::attributes(target).readOnly);
    }

    void copyFailIfExists()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("s"));
        const QString target = dir.filePath(QStringLiteral("t"));
        writeFile(source, "new");
        QVERIFY(CopyOneFile(source, target, true)); // nothing there yet
        writeFile(target, "kept");
        // Once the target exists, the flag makes the copy fail with EEXIST and leave the old
        // content in place.
        QVERIFY(!CopyOneFile(source, target, true));
        QCOMPARE(hv::sys::lastError(), EEXIST);
        QCOMPARE(readFile(target), QByteArray("kept"));
        // A missing source fails with ENOENT, even when overwriting is allowed.
        QVERIFY(!CopyOneFile(dir.filePath(QStringLiteral("missing")), target, false));
        QCOMPARE(hv::sys::lastError(), ENOENT);
    }

    void listFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.dll")), "1");
        writeFile(dir.filePath(QStringLiteral("B.DLL")), "2");
        writeFile(dir.filePath(QStringLiteral("c.exe")), "3");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.dll")));

        // ListFiles appends to the list it is given, so the existing "kept" entry must survive.
        QStringList files(QStringLiteral("kept"));
        ListFiles(dir.filePath(QStringLiteral("*.dll")), files);
        // Sorting is case-sensitive, so "B.DLL" sorts before "a.dll"; the full paths start with
        // '/' and come before "kept".
        files.sort();
        // The pattern matches regardless of case ("B.DLL" is found by "*.dll") and returns full
        // paths; by default the directory "sub.dll" is left out.
        QCOMPARE(files, QStringList({dir.filePath(QStringLiteral("B.DLL")),
                                     dir.filePath(QStringLiteral("a.dll")),
                                     QStringLiteral("kept")}));

        QStringList entries;
        // Passing false lists directories too, so the result holds the two files plus "sub.dll".
        ListFiles(dir.filePath(QStringLiteral("*.dll")), entries, false);
        QVERIFY(entries.contains(dir.filePath(QStringLiteral("sub.dll"))));
        QCOMPARE(entries.size(), 3);

        QStringList all;
        ListFiles(dir.filePath(QStringLiteral("*.*")), all);
        // "*.*" matches the three files; the directory is excluded again by default.
        QCOMPARE(all.size(), 3);
    }

    void listFilesOfMissingFolder()
    {
        QTemporaryDir dir;
        QStringList files(QStringLiteral("kept"));
        // A pattern inside a folder that does not exist adds nothing and leaves the list
        // untouched.
        ListFiles(dir.filePath(QStringLiteral("missing/*.*")), files);
        QCOMPARE(files, QStringList(QStringLiteral("kept")));
    }

    void deleteFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("x.lck")), "1");
        writeFile(dir.filePath(QStringLiteral("y.LCK")), "2");
        writeFile(dir.filePath(QStringLiteral("z.db")), "3");
        // Deletion matches case-insensitively too, so both "x.lck" and "y.LCK" go and only "z.db"
        // stays.
        DeleteFiles(dir.filePath(QStringLiteral("*.lck")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(QStringLiteral("z.db")));
        // A pattern under a missing folder is simply a no-op.
        DeleteFiles(dir.filePath(QStringLiteral("nowhere/*.lck"))); // nothing to do, no fault
    }

    // The computer name must equal the host name Qt reports.
    void localComputerName() { QCOMPARE(LocalComputerName(), QSysInfo::machineHostName()); }

    void clickControlIsSynchronous()
    {
        QPushButton button;
        button.resize(40, 20);
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        // ClickControl delivers the click at once, so the counter has changed before the call
        // returns.
        ClickControl(&button);
        QCOMPARE(clicks, 1);
        button.setEnabled(false);
        // A disabled button gets no click, and a null control is ignored.
        ClickControl(&button);
        QCOMPARE(clicks, 1);
        ClickControl(nullptr);
    }

    // A windowed control gets the posted click itself, at 0,0, once the queue runs.
    void postClickToWindowedControl_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    void postClickToWindowedControl()
    {
        QFETCH(bool, right);
        ClickRecorder control;
        control.resize(50, 50);
        right ? PostRightClick(&control) : PostClick(&control);
        // Posting only queues the events: nothing arrives until control returns to the event loop.
        QVERIFY(control.clicks.isEmpty()); // posted, not sent
        // QTRY_COMPARE spins the event loop until the press and release arrive.
        QTRY_COMPARE(control.clicks.size(), 2);
        const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
        QCOMPARE(control.clicks[0].type, QEvent::MouseButtonPress);
        QCOMPARE(control.clicks[1].type, QEvent::MouseButtonRelease);
        QCOMPARE(control.clicks[0].button, button);
        QCOMPARE(control.clicks[1].button, button);
        // A windowed control is clicked at its own origin.
        QCOMPARE(control.clicks[0].pos, QPoint(0, 0));
    }

    // Labels and images have no window of their own: the click goes to the parent,
    // one pixel inside the control's top-left corner.
    void postClickToGraphicControl_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("right");
        QTest::newRow("label") << false << false;
        QTest::newRow("label, right button") << false << true;
        QTest::newRow("image") << true << false;
    }
    void postClickToGraphicControl()
    {
        QFETCH(bool, image);
        QFETCH(bool, right);
        ClickRecorder parent;
        parent.resize(200, 200);
        QWidget *control = image ? static_cast<QWidget *>(new TKwImage(&parent))
                                 : static_cast<QWidget *>(new TKwLabel(&parent));
        control->move(10, 20);
        right ? PostRightClick(control) : PostClick(control);
        // The parent receives both events at the control's position plus one pixel in each
        // direction: (10, 20) becomes (11, 21).
        QTRY_COMPARE(parent.clicks.size(), 2);
        for (const auto &click : parent.clicks) {
            QCOMPARE(click.pos, QPoint(11, 21));
            QCOMPARE(click.button, right ? Qt::RightButton : Qt::LeftButton);
        }
        QCOMPARE(parent.clicks[0].type, QEvent::MouseButtonPress);
        QCOMPARE(parent.clicks[1].type, QEvent::MouseButtonRelease);
    }

    void postClickToGraphicControlWithoutParent()
    {
        TKwLabel label;
        ClickRecorder watcher;
        // A label with no parent has nowhere to send the click, so the call does nothing; a null
        // control is ignored as well.
        PostClick(&label); // nowhere to go: nothing happens, nothing crashes
        PostClick(nullptr);
        // Runs the event loop briefly so any posted event would have had time to arrive.
        QTest::qWait(20);
        QVERIFY(watcher.clicks.isEmpty());
    }

    void clickAndSelectAll()
    {
        QLineEdit edit(QStringLiteral("12345"));
        edit.setCursorPosition(2);
        // The cursor is placed mid-text first so the test shows the whole text is selected, not
        // just part of it.
        ClickAndSelectAll(&edit);
        QCOMPARE(edit.selectedText(), QStringLiteral("12345"));
    }

    void selectFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        const QString chosen = dir.filePath(QStringLiteral("data"));
        QString shownTitle, shownStatus, startDir;
        hvtest::ModalAnswerer answers;
        // The handler gets the dialog SelectFolder shows, records its title, start directory and
        // status label, then accepts the chosen folder.
        answers.run([&](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            QVERIFY(dialog);
            shownTitle = dialog->windowTitle();
            startDir = dialog->directory().absolutePath();
            if (auto *status = dialog->findChild<QLabel *>(QStringLiteral("StatusText")))
                shownStatus = status->text();
            hvtest::acceptFile(dialog, chosen);
        });
        QString folder = QStringLiteral("old");
        // SelectFolder returns true on acceptance and writes the chosen path into folder,
        // replacing "old".
        QVERIFY(SelectFolder(QStringLiteral("選擇資料目錄"), dir.path(),
                             QStringLiteral("請選擇伺服器上的目錄"), folder));
        QVERIFY(answers.allAnswered());
        QCOMPARE(folder, chosen);
        QCOMPARE(shownTitle, QStringLiteral("選擇資料目錄"));
        QCOMPARE(shownStatus, QStringLiteral("請選擇伺服器上的目錄"));
        // The start directory is compared as an absolute path, since the dialog reports it in that
        // form.
        QCOMPARE(startDir, QDir(dir.path()).absolutePath());
    }

    void selectFolderCancelled()
    {
        bool statusShown = true;
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *dialog) {
            statusShown = dialog->findChild<QLabel *>(QStringLiteral("StatusText")) != nullptr;
            // Rejecting the dialog makes SelectFolder return false and leave folder as it was.
            qobject_cast<QDialog *>(dialog)->reject();
        });
        QString folder = QStringLiteral("old");
        QVERIFY(!SelectFolder(QStringLiteral("選擇"), QString(), QString(), folder));
        QVERIFY(answers.allAnswered());
        QCOMPARE(folder, QStringLiteral("old"));
        // With an empty status string the dialog has no "StatusText" label at all.
        QVERIFY(!statusShown); // no status text, no line for it
    }

    void runCursor()
    {
        QVERIFY(!QGuiApplication::overrideCursor());
        // UseRunCursor pushes an override cursor, an arrow by default.
        UseRunCursor();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        SetRunCursor(QCursor(Qt::BusyCursor));
        // After SetRunCursor, a second UseRunCursor only swaps the shape, so a single
        // RestoreScreenCursor is enough to clear the override stack.
        UseRunCursor(); // changes the cursor in place, no second one on the stack
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        RestoreScreenCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

// QTEST_MAIN builds the application object the widget tests need; the moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestKwDBCtrls)
#include "tst_kwdbctrls.moc"
