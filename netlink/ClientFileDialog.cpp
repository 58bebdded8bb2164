#include "netlink/ClientFileDialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace hv::netlink {

namespace {

// Shows folders, executable files and "*.exe" files.
class ClientFileFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        if (info.isDir())
            return true;
        return info.isExecutable()
            || info.fileName().endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
    }
};

// The detail view's columns as wide as their widest usual text (a size in the hundreds
// of megabytes, a type name, a date and time in the user's format), and the dialog
// wide enough for them beside a useful name column.
void makeRoomForColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    const QFontMetrics metrics(view->font());
    const QLocale locale;
    const int padding = 2 * metrics.averageCharWidth() + 16;
    const auto fit = [&](int section, const QString &sample) {
        if (section >= header->count())
            return 0;
        const QString title = view->model() ? view->model()->headerData(section, Qt::Horizontal).toString() : QString();
        const int width = qMax(metrics.horizontalAdvance(sample), metrics.horizontalAdvance(title)) + padding;
        header->resizeSection(section, width);
        return width;
    };
    int columns = 0;
    columns += fit(1, locale.formattedDataSize(qint64(999.99 * 1024 * 1024)));
    columns += fit(2, QStringLiteral("Executable file"));
    const QDateTime sample(QDate(2000, 12, 28), QTime(23, 59));
    const QString dates[] = {locale.toString(sample, QLocale::ShortFormat),
                             QLocale::system().toString(sample, QLocale::ShortFormat),
                             QStringLiteral("28 Dec 2000 23:59")};
    QString widestDate;
    for (const QString &date : dates)
        if (metrics.horizontalAdvance(date) > metrics.horizontalAdvance(widestDate))
            widestDate = date;
    columns += fit(3, widestDate);
    const int nameColumn = 20 * metrics.averageCharWidth() + metrics.horizontalAdvance(QStringLiteral("人事薪資用戶端"));
    header->resizeSection(0, nameColumn);
    // The places list beside the view, the view's frame and scroll bar, the dialog's
    // margins.
    const QWidget *sidebar = dialog.findChild<QWidget *>(QStringLiteral("sidebar"));
    const int besides = (sidebar ? sidebar->sizeHint().width() : 150) + 80;
    dialog.resize(qMax(dialog.width(), besides + nameColumn + columns), qMax(dialog.height(), 480));
}

} // namespace

std::optional<QString> ChooseClientFile(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The pattern matches every name; the proxy decides what is a program.
    dialog.setNameFilter(kClientFilter + QStringLiteral(" (*)"));
    dialog.setProxyModel(new ClientFileFilter(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    makeRoomForColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace hv::netlink
