/*
 * Starts a private PostgreSQL cluster through an external script and stops it again when asked or
 * when the object is destroyed. start() makes a random password, hands it to the script through
 * the environment, and reads the cluster's folder and port from the script's first two output
 * lines. port() and password() hold meaningful values only after start() has returned an empty
 * text. stop() needs the saved folder, so it does nothing before a successful start or after an
 * earlier stop.
 */
#pragma once

// A private PostgreSQL cluster for one test program, started and stopped by
// scripts/pg-test-cluster. Its superuser "halvern" gets a fresh random
// password each run.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

class PgTestCluster
{
public:
    ~PgTestCluster() { stop(); }

    // Returns an empty text on success, else what went wrong.
    QString start()
    {
        // The password is "pw" plus a 64-bit random number written in base 36; for example, 71
        // gives "pw1z".
        m_password = QStringLiteral("pw%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVERN_PG_PASSWORD"), m_password);
        process.setProcessEnvironment(env);
        process.start(script(), {QStringLiteral("start"),
                                 QString::number(QCoreApplication::applicationPid())});
        // The wait is 120000 ms, two minutes. A timeout or a nonzero exit returns the script's
        // standard error as the failure text.
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return QString::fromLocal8Bit(process.readAllStandardError());
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput())
                                      .split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() < 2)
            return QStringLiteral("pg-test-cluster printed no folder and port");
        m_folder = lines.at(0).trimmed();
        // toInt() yields 0 when the second line is not a number.
        m_port = lines.at(1).trimmed().toInt();
        return QString();
    }

    void stop()
    {
        // An empty folder means the cluster never started or was already stopped. This lets the
        // destructor call stop() after an explicit stop.
        if (m_folder.isEmpty())
            return;
        QProcess::execute(script(), {QStringLiteral("stop"), m_folder});
        m_folder.clear();
    }

    int port() const { return m_port; }
    QString user() const { return QStringLiteral("halvern"); }
    QString password() const { return m_password; }

private:
    static QString script()
    {
        // The environment variable, when set, overrides the compiled-in fallback source folder.
        return qEnvironmentVariable("HALVERN_SOURCE_DIR", QStringLiteral(HALVERN_SOURCE_DIR_FALLBACK))
            + QStringLiteral("/scripts/pg-test-cluster");
    }

    QString m_folder;
    QString m_password;
    int m_port = 0;
};
