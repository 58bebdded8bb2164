#pragma once
// The server picker: the workgroups (domains) of the local network and their servers
// in a tree; a server chosen in it becomes the picker's answer.

#include "library/kwdbctrls/KwImage.h"
#include "library/kwdbctrls/KwLabel.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Form.h"

#include <QIcon>

class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

class TSelectServerForm : public TForm {
    Q_OBJECT
public:
    explicit TSelectServerForm(QWidget *owner = nullptr);

    // Image indexes of the tree's nodes.
    static constexpr int DomainImage = 0;
    static constexpr int ServerImage = 1;

    TKwLabel *KwLabel1 = nullptr;  // "選擇伺服器："
    TKwImage *KwImage1 = nullptr;  // marks a chosen server
    TKwImage *KwImage2 = nullptr;  // marks no choice
    TKwLabel *KwLabel2 = nullptr;  // the chosen server's name
    QTreeWidget *Tree = nullptr;
    TBevel *Bevel1 = nullptr;
    TBitBtn *OKBtn = nullptr;      // "選 取"
    TBitBtn *BitBtn1 = nullptr;    // "更 新"
    TBitBtn *CancelBtn = nullptr;  // "取 消"
    QProgressBar *Animate1 = nullptr; // busy indicator while the network is browsed

    // How long one network lookup may take, in milliseconds.
    int ScanTimeout = 8000;

    // The image index of a node of Tree.
    static int ImageIndex(const QTreeWidgetItem *node);

    void WndProc(TMessage &Message) override;

    void FormShow(QObject *Sender);
    void BitBtn1Click(QObject *Sender);

private:
    void scan();
    // Adds the network's domains and their servers below the top of the tree; false
    // when there is no network to browse.
    bool enumerate();
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int image);
    void nodeSelected(QTreeWidgetItem *node);
    void nodeDoubleClicked();

    QIcon m_images[2];
};

// Network server picker. True with Name set to the chosen server (no leading slashes).
bool SelectServer(QString &Name);
