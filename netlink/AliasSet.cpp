#include "netlink/AliasSet.h"

#include "library/dialogs/DialogGlyphs.h"
#include "library/dialogs/SelectServer.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "netlink/AliasSetConfirm.h"
#include "netlink/LinkAlias.h"
#include "netlink/LinkStartup.h"
#include "platform/dbengine/EngineError.h"
#include "platform/forms/Dialogs.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <memory>

static void initAliasSetResources()
{
    Q_INIT_RESOURCE(AliasSet);
}

namespace {

const QString kFolderTitle = QStringLiteral("路徑選擇");
const QString kFolderStatus = QStringLiteral("資料庫路徑選擇");

// The window icon: three stacked disks of a database, blue, 32 x 32.
QPixmap databaseIcon()
{
    return hv::dialogs::DrawGlyph(32, [](QPainter &p) {
        const QColor edge(20, 50, 110);
        for (int i = 2; i >= 0; --i) {
            const qreal top = 5 + i * 7;
            p.setPen(QPen(edge, 1.4));
            p.setBrush(QColor(70 + i * 30, 120 + i * 25, 200));
            p.drawRect(QRectF(5, top + 4, 22, 7));
            p.drawEllipse(QRectF(5, top + 7, 22, 8));
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(5.7, top + 4, 20.6, 8));
            p.setPen(QPen(edge, 1.4));
            p.setBrush(QColor(150 + i * 30, 190 + i * 20, 240));
            p.drawEllipse(QRectF(5, top, 22, 8));
        }
    });
}

// The buttons' glyphs, 16 x 16: a green tick for 確定, a red cross for 取消.
QPixmap tickGlyph()
{
    return hv::dialogs::DrawGlyph(16, [](QPainter &p) {
        p.setPen(QPen(QColor(20, 130, 40), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    });
}

QPixmap crossGlyph()
{
    return hv::dialogs::DrawGlyph(16, [](QPainter &p) {
        p.setPen(QPen(QColor(190, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

// The wait cursor while the SQL server is asked, which may take the whole login timeout.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TAliasSetForm::TAliasSetForm(QWidget *owner)
    : TForm(owner)
{
    initAliasSetResources();
    Handlers().Define("KwDBCEdit1IndexChange", this, &TAliasSetForm::KwDBCEdit1IndexChange);
    Handlers().Define("KwDBCEdit2PopClick", this, &TAliasSetForm::KwDBCEdit2PopClick);
    Handlers().Define("KwDBCEdit3PopClick", this, &TAliasSetForm::KwDBCEdit3PopClick);
    Handlers().Define("KwDBButton1Click", this, &TAliasSetForm::KwDBButton1Click);
    Handlers().Define("KwDBButton2Click", this, &TAliasSetForm::KwDBButton2Click);
    ReadDesign(QStringLiteral(":/netlink/AliasSet.dfm"));
    KwLabel1 = Component<TKwLabel>(QStringLiteral("KwLabel1"));
    KwDBCEdit1 = Component<TKwDBCEdit>(QStringLiteral("KwDBCEdit1"));
    KwLabel2 = Component<TKwLabel>(QStringLiteral("KwLabel2"));
    KwDBCEdit2 = Component<TKwDBCEdit>(QStringLiteral("KwDBCEdit2"));
    KwLabel3 = Component<TKwLabel>(QStringLiteral("KwLabel3"));
    KwDBCEdit3 = Component<TKwDBCEdit>(QStringLiteral("KwDBCEdit3"));
    KwDBButton1 = Component<TKwDBButton>(QStringLiteral("KwDBButton1"));
    KwDBButton2 = Component<TKwDBButton>(QStringLiteral("KwDBButton2"));
    ListBox1 = Component<TListBox>(QStringLiteral("ListBox1"));
    Q_ASSERT(KwLabel1 && KwDBCEdit1 && KwLabel2 && KwDBCEdit2 && KwLabel3 && KwDBCEdit3
             && KwDBButton1 && KwDBButton2 && ListBox1);

    // The keyboard walks the three edits; the hidden scratch list closes the order.
    setTabOrder(KwDBCEdit1, KwDBCEdit2);
    setTabOrder(KwDBCEdit2, KwDBCEdit3);
    setTabOrder(KwDBCEdit3, ListBox1);
    KwDBButton1->SetGlyph(hv::dialogs::GlyphData(tickGlyph()));
    KwDBButton2->SetGlyph(hv::dialogs::GlyphData(crossGlyph()));
    setWindowIcon(QIcon(databaseIcon()));
    // Only the system menu among the border icons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
}

void TAliasSetForm::KwDBCEdit1IndexChange(QObject *)
{
    // Items 1 and 2 are servers: the folder row gives way to the server row.
    const bool server = KwDBCEdit1->ItemIndex() == 1 || KwDBCEdit1->ItemIndex() == 2;
    KwLabel2->setEnabled(!server);
    KwDBCEdit2->setEnabled(!server);
    KwLabel3->setEnabled(server);
    KwDBCEdit3->setEnabled(server);
}

void TAliasSetForm::KwDBCEdit2PopClick(QObject *)
{
    QString folder;
    if (SelectFolder(kFolderTitle, KwDBCEdit2->text(), kFolderStatus, folder))
        KwDBCEdit2->setText(folder);
}

void TAliasSetForm::KwDBCEdit3PopClick(QObject *)
{
    QString server;
    if (SelectServer(server))
        KwDBCEdit3->setText(server);
}

void TAliasSetForm::KwDBButton1Click(QObject *)
{
    Q_ASSERT(AliasSession && ConfigFile);
    if (!AliasSession || !ConfigFile)
        return;
    const int kind = KwDBCEdit1->ItemIndex();
    if (kind == 1) {
        ListBox1->clear();
        ListBox1->addItems(SqlServerAliasParams(KwDBCEdit3->text()));
    }
    hv::netlink::TAliasSetConfirm confirm(*AliasSession, *ConfigFile, AliasName);
    confirm.MountTable = MountTable;
    hv::netlink::TAliasSetResult result;
    {
        WaitCursor wait;
        // An engine configuration that cannot be saved is raised from here.
        result = confirm.Confirm(kind, KwDBCEdit2->text(), KwDBCEdit3->text());
    }
    if (result.Accepted) {
        SetModalResult(mrOk);
        return;
    }
    if (result.Message.isEmpty())
        return; // a kind without a confirm
    if (kind == 0) {
        MessageBox(result.Message, QString(), MB_OK);
        return;
    }
    // A failed connection test is the engine's error, left to the button that reports
    // the database errors of every click (資料庫存取失敗...); the form stays open.
    if (result.EngineErrorCode != 0)
        throw EDBEngineError(result.EngineErrorCode, result.Message);
    throw EDatabaseError(result.Message);
}

void TAliasSetForm::KwDBButton2Click(QObject *)
{
    SetModalResult(mrCancel);
}

namespace hv::netlink {

bool ShowAliasSetForm(const TAliasSetRequest &request)
{
    // Freed before the launcher goes on, whatever the form's end.
    auto form = std::make_unique<TAliasSetForm>();
    form->AliasSession = request.AliasSession;
    form->AliasName = request.AliasName;
    form->ConfigFile = request.ConfigFile;
    if (!request.MountTable.isEmpty())
        form->MountTable = request.MountTable;
    form->KwDBCEdit1->SetItemIndex(request.DatabaseKindIndex);
    form->KwDBCEdit2->setText(request.PathPreset);
    return form->ShowModal() == mrOk;
}

} // namespace hv::netlink
