/*
 * Builds the network server picker. The constructor reads the design, then adds the tree and a
 * busy bar in code. Showing the form and pressing the refresh button both post WM_SERVERSCAN to
 * the form, and WndProc turns that message into scan. scan clears the tree and refills it through
 * enumerate and addNode: one top-level node per domain, with that domain's servers as its
 * children. Each node keeps its image index under Qt::UserRole. nodeSelected reads that index to
 * decide whether the current node is a server, and only then gives the name label its text and
 * enables OK. SelectServer returns that label's caption after OK.
 */
#include "library/dialogs/SelectServer.h"

#include "library/dialogs/DialogGlyphs.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/system/NetworkBrowse.h"

#include <QApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QTreeWidget>

// Registers the compiled resources, so that ReadDesign can open
// ":/library/dialogs/SelectServer.dfm".
static void initSelectServerResources()
{
    Q_INIT_RESOURCE(SelectServer);
}

namespace {

// Creates a child of parent and gives it an object name, so that a design read afterwards can find
// an object by that name.
template <class T>
T *makeNamed(QWidget *parent, const char *name)
{
    auto *control = new T(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace

TSelectServerForm::TSelectServerForm(QWidget *owner)
    : TForm(owner)
{
    initSelectServerResources();
    hv::forms::RegisterStandardClasses();
    // The library's own controls are made here, so the design reuses them whatever
    // classes the program has registered.
    KwLabel1 = makeNamed<TKwLabel>(this, "KwLabel1");
    KwImage1 = makeNamed<TKwImage>(this, "KwImage1");
    KwImage2 = makeNamed<TKwImage>(this, "KwImage2");
    KwLabel2 = makeNamed<TKwLabel>(this, "KwLabel2");
    Handlers().Define("FormShow", this, &TSelectServerForm::FormShow);
    Handlers().Define("BitBtn1Click", this, &TSelectServerForm::BitBtn1Click);
    // Must come after the Define calls above, so that the event names in the design resolve to
    // these methods.
    ReadDesign(QStringLiteral(":/library/dialogs/SelectServer.dfm"));
    Bevel1 = Component<TBevel>(QStringLiteral("Bevel1"));
    OKBtn = Component<TBitBtn>(QStringLiteral("OKBtn"));
    BitBtn1 = Component<TBitBtn>(QStringLiteral("BitBtn1"));
    CancelBtn = Component<TBitBtn>(QStringLiteral("CancelBtn"));

    KwImage1->SetPicture(hv::dialogs::GlyphData(hv::dialogs::ServerGlyph()));
    KwImage2->SetPicture(hv::dialogs::GlyphData(hv::dialogs::NoChoiceGlyph()));
    BitBtn1->SetGlyph(hv::dialogs::GlyphData(hv::dialogs::RefreshGlyph()));
    // m_images is indexed by DomainImage and ServerImage, the same value addNode stores in each
    // node's data.
    m_images[DomainImage] = QIcon(hv::dialogs::DomainGlyph());
    m_images[ServerImage] = QIcon(hv::dialogs::ServerGlyph());

    Tree = makeNamed<QTreeWidget>(this, "Tree");
    Tree->setGeometry(8, 32, 355, 321);
    Tree->setHeaderHidden(true);
    Tree->setColumnCount(1);
    Tree->setIndentation(19);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    Tree->lower(); // the busy indicator shows above it
    // When the tree is cleared, current becomes null; nodeSelected handles null through
    // ImageIndex, which returns -1.
    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { nodeSelected(current); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { nodeDoubleClicked(); });

    Animate1 = makeNamed<QProgressBar>(this, "Animate1");
    Animate1->setGeometry(136, 160, 80, 50);
    Animate1->setTextVisible(false);
    // A range of (0, 1) draws a still bar. scan switches to (0, 0) for a running one.
    Animate1->setRange(0, 1);
    Animate1->setStyleSheet(QStringLiteral("background: white"));
    Animate1->hide();

    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
}

// A node without stored data would read 0, which is DomainImage. Every node made by addNode stores
// its index.
int TSelectServerForm::ImageIndex(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

void TSelectServerForm::FormShow(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Posted, so that the window is painted before the scan holds the thread.
    PostMessage(this, WM_SERVERSCAN, 0, 0);
}

void TSelectServerForm::BitBtn1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Posted rather than scanned at once, so that the click returns before the blocking browse
    // starts.
    PostMessage(this, WM_SERVERSCAN, 0, 0);
}

void TSelectServerForm::WndProc(TMessage &Message)
{
    if (Message.Msg == WM_SERVERSCAN)
        scan();
    else
        TForm::WndProc(Message);
}

void TSelectServerForm::scan()
{
    // No events are handled until enumerate returns, so the form and then the busy bar are
    // repainted synchronously here to be seen at all.
    repaint();
    Animate1->setRange(0, 0); // a running busy bar
    Animate1->show();
    Animate1->raise();
    Animate1->repaint();
    Tree->clear();
    // With the tree empty, this blanks the name, shows the no-choice image and disables OK.
    nodeSelected(nullptr);
    // On failure the tree stays empty and OK stays disabled.
    if (enumerate()) {
        Tree->expandAll();
        if (Tree->topLevelItemCount() > 0)
            Tree->scrollToItem(Tree->topLevelItem(0));
    }
    Animate1->setRange(0, 1);
    Animate1->hide();
    if (Tree->isEnabled() && Tree->isVisible())
        Tree->setFocus();
}

bool TSelectServerForm::enumerate()
{
    const std::optional<QStringList> domains = hv::sys::networkDomains(ScanTimeout);
    // A browse that answers nothing at all is no network either: without a master
    // browser this platform reports an empty network rather than a failure.
    if (!domains || domains->isEmpty()) {
        MessageBox(QStringLiteral("無網路環境"), QString(), MB_OK, this);
        return false;
    }
    for (const QString &domain : *domains) {
        QTreeWidgetItem *node = addNode(nullptr, domain, DomainImage);
        // The domains are read one after another, each with its own timeout. Three unreadable
        // domains can therefore hold the thread for up to 4 × 8000 ms.
        const std::optional<QStringList> servers = hv::sys::networkServers(domain, ScanTimeout);
        if (!servers)
            continue; // a domain that cannot be read keeps its node without servers
        for (const QString &server : *servers) {
            QString name = server;
            // Leading slashes and backslashes of either kind are stripped, so "\\HOST" becomes
            // "HOST". The name is then cut to 255 characters.
            while (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
                name.remove(0, 1);
            addNode(node, name.left(255), ServerImage);
        }
    }
    return true;
}

QTreeWidgetItem *TSelectServerForm::addNode(QTreeWidgetItem *parent, const QString &text,
                                            int image)
{
    // A null parent makes the node top-level, which is the case for domains.
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
    node->setText(0, text);
    node->setIcon(0, m_images[image]);
    node->setData(0, Qt::UserRole, image);
    return node;
}

void TSelectServerForm::nodeSelected(QTreeWidgetItem *node)
{
    const bool server = ImageIndex(node) == ServerImage;
    const QString name = server ? node->text(0) : QString();
    KwLabel2->SetCaption(name);
    KwLabel2->setToolTip(name);
    KwImage1->setVisible(server);
    KwImage2->setVisible(!server);
    OKBtn->setEnabled(server);
}

void TSelectServerForm::nodeDoubleClicked()
{
    // A double-click on a domain does nothing, because OK is disabled there. On a server it
    // presses OK.
    if (OKBtn->isEnabled())
        OKBtn->Click();
}

bool SelectServer(QString &Name)
{
    UseRunCursor();
    TSelectServerForm form;
    if (form.ShowModal() != mrOk)
        return false;
    // The label holds the name nodeSelected set from the current server node.
    Name = form.KwLabel2->Caption();
    return true;
}
