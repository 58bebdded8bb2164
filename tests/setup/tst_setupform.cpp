// The setup launcher's window with real installers: small scripts in a medium folder
// that record the folder they run in. The window is driven with clicks and the
// confirmations are answered from a timer.

#include "library/kwdbctrls/KwStartup.h"
#include "platform/forms/Graphics.h"
#include "setup/HalvernSoftwareSetupMain.h"

#include "ModalAnswerer.h"
#include "ScreenChecks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QColor textColor(const QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

// An installer that writes the folder it runs in, then its arguments, to `record`.
void writeInstaller(const QString &file, const QString &record)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile script(file);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"arg:$a\"; done; } > '"
                 + QFile::encodeName(record) + ".tmp' && mv '" + QFile::encodeName(record)
                 + ".tmp' '" + QFile::encodeName(record) + "'\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
}

} // namespace

class TestSetupForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designAsShown();
    void answersAndInstallers_data();
    void answersAndInstallers();
    void anotherCurrentFolderFindsNoInstaller();
    void namesWithoutExe();
    void labelsTurnRedUnderTheMouse();
    void exitButtonEndsTheProgram();

private:
    // Clicks `label` and answers its question with `answer`; true when the question was
    // the expected one.
    void clickAndAnswer(TKwLabel *label, const QString &answer, const QString &question);

    QTemporaryDir m_dir;
    QString m_medium;   // the program's folder, with the installers beside it
    QString m_elsewhere;
    QString m_savedCurrent;
    std::unique_ptr<THalvernSoftwareSetupForm> m_form;
};

void TestSetupForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    hv::kwdbctrls::StartupOptions options;
    options.program = hv::kwdbctrls::TProgramKind::SetupLauncher;
    options.programDir = m_dir.path();
    options.freeSpace = [] { return std::optional<quint64>(); };
    hv::kwdbctrls::LibraryStartup(options);
    m_medium = m_dir.filePath(QStringLiteral("medium"));
    m_elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(m_medium));
    QVERIFY(QDir().mkpath(m_elsewhere));
    m_savedCurrent = QDir::currentPath();
}

void TestSetupForm::init()
{
    QDir(m_medium).removeRecursively();
    QVERIFY(QDir().mkpath(m_medium));
    for (const char *name : {"engine-record.txt", "client-record.txt"})
        QFile::remove(m_dir.filePath(QLatin1String(name)));
    QVERIFY(QDir::setCurrent(m_medium));
    m_form = std::make_unique<THalvernSoftwareSetupForm>();
    m_form->SetProgramFolder(m_medium);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestSetupForm::cleanup()
{
    m_form.reset();
    QDir::setCurrent(m_savedCurrent);
}

void TestSetupForm::designAsShown()
{
    THalvernSoftwareSetupForm &f = *m_form;
    QCOMPARE(f.Caption(), QStringLiteral("岱恆管理系統安裝  Version 22.0"));
    QCOMPARE(f.size(), QSize(462, 331));
    QCOMPARE(f.KwPanel1->geometry(), QRect(0, 0, 462, 331));
    QVERIFY(!f.KwPanel1->AllowInsert());
    QVERIFY(!f.KwPanel1->Transparent());
    QCOMPARE(f.Image2->geometry(), QRect(1, 1, 460, 329));
    QVERIFY(f.Image2->Stretch());
    QCOMPARE(f.KwLabel1->geometry(), QRect(97, 95, 272, 32));
    QCOMPARE(f.KwLabel4->geometry(), QRect(41, 144, 384, 32));
    QCOMPARE(f.KwLabel1->Caption(), QStringLiteral("BDE資料庫引擎安裝"));
    QCOMPARE(f.KwLabel4->Caption(), QStringLiteral("人事薪資系統前端程式安裝"));
    for (TKwLabel *label : {f.KwLabel1, f.KwLabel4}) {
        QVERIFY(label->RunTimeAdj());
        QVERIFY(label->AdjustEdit());
        QVERIFY(label->EnabledELColor());
        QCOMPARE(label->EnterColor(), clRed);
        QCOMPARE(label->FontColor(), clBlack);
        QCOMPARE(TFont::fromWidget(label).Height, -32);
    }
    QCOMPARE(f.Image1->geometry(), QRect(23, 247, 32, 32));
    QCOMPARE(f.KwDBButton1->geometry(), QRect(328, 240, 97, 33));
    QCOMPARE(f.KwDBButton1->Caption(), QStringLiteral("離開"));
    QCOMPARE(f.KwDBButton1->ButtonAction(), baNormal);
    QCOMPARE(f.KwDBButton1->LogEventTableName(), QStringLiteral("ACTIONLOG"));
    QVERIFY(f.KwDBButton1->Flat());
    QCOMPARE(TFont::fromWidget(f.KwDBButton1).Color, clNavy);
    QCOMPARE(f.KwDBButton1->cursor().shape(), Qt::PointingHandCursor);
    // Our own pictures are there: background, emblem, glyph and window icon.
    QVERIFY(!f.Image2->Picture().isEmpty());
    QVERIFY(!f.Image1->Picture().isEmpty());
    QVERIFY(!f.KwDBButton1->icon().isNull());
    QVERIFY(!f.windowIcon().isNull());
    // The background is drawn under the labels: the middle of the form is not plain grey.
    const QImage shot = hvtest::Grab(&f);
    QVERIFY(shot.pixelColor(230, 30) != shot.pixelColor(230, 300));
    // The design's system menu only: no minimise or maximise button.
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestSetupForm::clickAndAnswer(TKwLabel *label, const QString &answer, const QString &question)
{
    hvtest::ModalAnswerer answers;
    answers.click(answer);
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 10000));
    QVERIFY2(answers.seen().value(0).contains(question), qPrintable(answers.seen().join(u'|')));
}

void TestSetupForm::answersAndInstallers_data()
{
    QTest::addColumn<bool>("engineLabel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("started");
    QTest::newRow("engine, no") << true << "否" << false;
    QTest::newRow("engine, yes") << true << "是" << true;
    QTest::newRow("client, no") << false << "否" << false;
    QTest::newRow("client, yes") << false << "是" << true;
}

void TestSetupForm::answersAndInstallers()
{
    QFETCH(bool, engineLabel);
    QFETCH(QString, answer);
    QFETCH(bool, started);
    const QString engineRecord = m_dir.filePath(QStringLiteral("engine-record.txt"));
    const QString clientRecord = m_dir.filePath(QStringLiteral("client-record.txt"));
    writeInstaller(m_medium + QStringLiteral("/BDE/Bde.exe"), engineRecord);
    writeInstaller(m_medium + QStringLiteral("/HalvernHumanClient/HalvernClient.exe"), clientRecord);
    // Started from the medium's own folder, as an installer medium is.
    const QString record = engineLabel ? engineRecord : clientRecord;
    const QString other = engineLabel ? clientRecord : engineRecord;

    clickAndAnswer(engineLabel ? m_form->KwLabel1 : m_form->KwLabel4, answer,
                   engineLabel ? kEngineInstallQuestion : kClientInstallQuestion);
    if (started) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Working folder: the program's own; no parameters.
        QCOMPARE(lines, QStringList{QFileInfo(m_medium).canonicalFilePath()});
    } else {
        QTest::qWait(500);
        QVERIFY(!QFileInfo::exists(record));
    }
    QVERIFY(!QFileInfo::exists(other));
    // The window stays open for the other installer.
    QVERIFY(m_form->isVisible());
}

void TestSetupForm::anotherCurrentFolderFindsNoInstaller()
{
    const QString engineRecord = m_dir.filePath(QStringLiteral("engine-record.txt"));
    const QString clientRecord = m_dir.filePath(QStringLiteral("client-record.txt"));
    writeInstaller(m_medium + QStringLiteral("/BDE/Bde.exe"), engineRecord);
    writeInstaller(m_medium + QStringLiteral("/HalvernHumanClient/HalvernClient.exe"), clientRecord);
    // The installers lie beside the program, but the current folder is another one.
    QVERIFY(QDir::setCurrent(m_elsewhere));
    clickAndAnswer(m_form->KwLabel1, QStringLiteral("是"), kEngineInstallQuestion);
    clickAndAnswer(m_form->KwLabel4, QStringLiteral("是"), kClientInstallQuestion);
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(engineRecord));
    QVERIFY(!QFileInfo::exists(clientRecord));
    QVERIFY(m_form->isVisible());
}

void TestSetupForm::namesWithoutExe()
{
    // An installer without ".exe" is the one that stands for it; with both present the
    // ".exe" one is started.
    const QString engineRecord = m_dir.filePath(QStringLiteral("engine-record.txt"));
    writeInstaller(m_medium + QStringLiteral("/BDE/Bde"), engineRecord);
    QCOMPARE(THalvernSoftwareSetupForm::InstallerFile(kEngineInstaller), QStringLiteral("./BDE/Bde"));
    QCOMPARE(THalvernSoftwareSetupForm::InstallerFile(kClientInstaller), QString());
    clickAndAnswer(m_form->KwLabel1, QStringLiteral("是"), kEngineInstallQuestion);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(engineRecord), 10000);

    writeInstaller(m_medium + QStringLiteral("/BDE/Bde.exe"), engineRecord);
    QCOMPARE(THalvernSoftwareSetupForm::InstallerFile(kEngineInstaller), kEngineInstaller);
    // A folder of that name is no installer.
    QVERIFY(QDir().mkpath(m_medium + QStringLiteral("/HalvernHumanClient/HalvernClient")));
    QCOMPARE(THalvernSoftwareSetupForm::InstallerFile(kClientInstaller), QString());
}

void TestSetupForm::labelsTurnRedUnderTheMouse()
{
    for (TKwLabel *label : {m_form->KwLabel1, m_form->KwLabel4}) {
        QTest::mouseMove(m_form.get(), QPoint(440, 10));
        QTRY_COMPARE(textColor(label), QColor(Qt::black));
        QTest::mouseMove(m_form.get(), label->geometry().center());
        QTRY_COMPARE(textColor(label), QColor(Qt::red));
        QTest::mouseMove(m_form.get(), QPoint(440, 10));
        QTRY_COMPARE(textColor(label), QColor(Qt::black));
    }
}

void TestSetupForm::exitButtonEndsTheProgram()
{
    // As the program runs it: its loop ends when the window closes.
    QEventLoop loop;
    connect(m_form.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, m_form.get(), [this] {
        QTest::mouseClick(m_form->KwDBButton1, Qt::LeftButton, {}, QPoint(10, 10));
    });
    QTimer watchdog;
    bool timedOut = false;
    connect(&watchdog, &QTimer::timeout, &loop, [&] { timedOut = true; loop.quit(); });
    watchdog.start(10000);
    loop.exec();
    QVERIFY(!timedOut);
    QVERIFY(!m_form->isVisible());
}

QTEST_MAIN(TestSetupForm)
#include "tst_setupform.moc"
