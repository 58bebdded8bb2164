// HalvernDemoClient: a small client program for the link launcher's demo. It shows the
// command line it was started with and its working folder.
//
// When HALVERN_DEMO_RECORD names a file, it also writes its arguments there, one per
// line, followed by its working folder, and writes its process id to the same name
// with ".pid" added, so that a script can close it again.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

bool writeText(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString workingDir = QDir::currentPath();

    const QString record = qEnvironmentVariable("HALVERN_DEMO_RECORD");
    if (!record.isEmpty()) {
        QByteArray text;
        for (const QString &argument : arguments)
            text += argument.toUtf8() + '\n';
        text += workingDir.toUtf8() + '\n';
        // The pid first: whoever waits for the record may close the program at once.
        writeText(record + QStringLiteral(".pid"), QByteArray::number(app.applicationPid()) + '\n');
        writeText(record, text);
    }

    // A dialog window: Return presses its default button and Escape closes it, as a
    // user of the product expects of a small window.
    QDialog window;
    window.setWindowTitle(QStringLiteral("Halvern 示範用戶端"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("命令列參數："), &window));
    auto *argumentsLabel = new QLabel(&window);
    argumentsLabel->setObjectName(QStringLiteral("arguments"));
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(QLatin1Char('[') + argument + QLatin1Char(']'));
    argumentsLabel->setText(quoted.join(QLatin1Char(' ')));
    layout->addWidget(argumentsLabel);
    layout->addWidget(new QLabel(QStringLiteral("工作目錄："), &window));
    auto *folderLabel = new QLabel(workingDir, &window);
    folderLabel->setObjectName(QStringLiteral("workingDir"));
    layout->addWidget(folderLabel);
    auto *close = new QPushButton(QStringLiteral("關閉"), &window);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    layout->addWidget(close);
    window.resize(420, 160);
    window.show();
    QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);
    return app.exec();
}
