// Popup menus read from a design and run in their own loop, up-down arrows bound to an
// edit, and the integer conversion the dialogs use.

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/SysUtils.h"

#include "PopupAnswerer.h"

#include <QTest>

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    // Done once before all slots, since the designs read below name their classes only as text.
    void initTestCase() { hv::forms::RegisterStandardClasses(); }

    void popupMenuFromDesign()
    {
        QStringList clicked;
        hv::forms::THandlers handlers;
        // This binds the handler name used by the design's OnClick lines; each click records the
        // sender's object name, so the list shows which item fired.
        handlers.Define(QStringLiteral("ItemClick"), std::function<void(QObject *)>([&](QObject *sender) {
                            clicked << sender->objectName();
                        }));
        TForm form;
        // The design holds five top-level items: one with a handler, a separator, a disabled one,
        // a hidden one, and one that holds a nested item sharing the handler.
        hv::forms::ReadComponentText(&form, QStringLiteral(R"(object MenuForm: TForm
  object PopupMenu1: TPopupMenu
    object N1: TMenuItem
      Caption = '依代號'
      OnClick = ItemClick
    end
    object N2: TMenuItem
      Caption = '-'
    end
    object N3: TMenuItem
      Caption = '停用'
      Enabled = False
    end
    object N4: TMenuItem
      Caption = '隱藏'
      Visible = False
    end
    object N5: TMenuItem
      Caption = '更多'
      object N6: TMenuItem
        Caption = '依姓名'
        OnClick = ItemClick
      end
    end
  end
end
)"),
                                     &handlers);
        auto *menu = form.Component<TPopupMenu>(QStringLiteral("PopupMenu1"));
        QVERIFY(menu);
        QCOMPARE(menu->Items().size(), 5);
        // N6 sits under N5, so it counts there and not among the five top-level items.
        QCOMPARE(menu->Items().at(4)->Count(), 1);
        int popups = 0;
        menu->OnPopup = [&](QObject *) { ++popups; };

        hvtest::PopupAnswerer popup;
        bool disabled = false;
        // Answers are used in the order given, as the checks after each Popup show. The first
        // popup meets this callback, which closes the menu without a choice. The second popup
        // meets the chosen caption.
        popup.run([&](QMenu *shown) {
            // Index 2 is N3, because the separator counts as an action and the hidden N4 comes
            // later.
            disabled = !shown->actions().at(2)->isEnabled();
            shown->close();
        });
        popup.choose(QStringLiteral("依代號"));
        menu->Popup(100, 120);
        QCOMPARE(popups, 1);
        QCOMPARE(menu->PopupPoint(), QPoint(100, 120));
        QCOMPARE(clicked, QStringList()); // closed without a choice
        menu->Popup(10, 10);
        QVERIFY(popup.allAnswered());
        QCOMPARE(clicked, QStringList{QStringLiteral("N1")}); // Popup returns after the choice
        // The shown list keeps the separator and the disabled item but leaves out the hidden N4.
        QCOMPARE(popup.menus().value(0), (QStringList{"依代號", "-", "停用", "更多"}));
        QCOMPARE(popup.positions().value(0), QPoint(100, 120));
        QVERIFY(disabled);
        // Once Popup has returned, no menu is left shown.
        QCOMPARE(menu->Shown(), nullptr);

        // The menu's items are written back with the form.
        const QString text = hv::forms::WriteComponentText(&form);
        QVERIFY(text.contains(QLatin1String("object N6: TMenuItem")));
        QVERIFY(text.contains(QLatin1String("Enabled = False")));
    }

    void emptyMenuShows()
    {
        // A menu with no items must still open with a real size.
        TPopupMenu menu;
        hvtest::PopupAnswerer popup;
        bool visible = false;
        popup.run([&](QMenu *shown) {
            visible = shown->isVisible() && shown->width() > 0 && shown->height() > 0;
            shown->close();
        });
        menu.Popup(50, 50);
        QVERIFY(popup.allAnswered());
        QVERIFY(visible);
    }

    void upDownStepsTheEdit()
    {
        QWidget parent;
        auto *edit = new TEdit(&parent);
        auto *arrows = new TUpDown(&parent);
        arrows->SetMin(0);
        arrows->SetMax(10);
        // Binding writes the current Position, 0 at the start, into the edit.
        arrows->SetAssociate(edit);
        QCOMPARE(edit->Text(), QStringLiteral("0"));
        QList<TUDBtnType> clicks;
        arrows->OnClick = [&](QObject *, TUDBtnType b) { clicks << b; };

        edit->SetText(QStringLiteral("9")); // typed: the next click starts from it
        // Each click reads the edit's text first: 9 plus one gives 10, and the next step is held
        // at Max.
        arrows->Click(btNext);
        arrows->Click(btNext); // not past Max
        QCOMPARE(edit->Text(), QStringLiteral("10"));
        arrows->Click(btPrev);
        QCOMPARE(edit->Text(), QStringLiteral("9"));
        QCOMPARE(arrows->Position(), 9);
        edit->SetText(QStringLiteral("-5"));
        // From the typed -5, one step down gives -6, which is raised to Min, 0.
        arrows->Click(btPrev);
        QCOMPARE(edit->Text(), QStringLiteral("0")); // not below Min
        // OnClick fires for every click, including the ones that were held at a limit.
        QCOMPARE(clicks, (QList<TUDBtnType>{btNext, btNext, btPrev, btPrev}));

        // The upper arrow clicked with the mouse.
        arrows->resize(17, 24);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Point (8, 4) lies in the upper half of the 17 by 24 control, so the child there is the
        // up arrow, and the edit goes from 0 to 1.
        QTest::mouseClick(arrows->childAt(8, 4), Qt::LeftButton);
        QCOMPARE(edit->Text(), QStringLiteral("1"));
    }

    void strToInt()
    {
        // Surrounding spaces are ignored and a leading minus sign is accepted.
        QCOMPARE(StrToInt(QStringLiteral(" 42 ")), 42);
        QCOMPARE(StrToInt(QStringLiteral("-7")), -7);
        // Empty text, trailing letters and a value past the largest int, 2147483647, must all
        // throw.
        for (const QString &bad : {QStringLiteral(""), QStringLiteral("12a"), QStringLiteral("9999999999")}) {
            try {
                StrToInt(bad);
                // This line is reached only if nothing was thrown, and it names the text that got
                // through.
                QFAIL(qPrintable(bad));
            } catch (const EConvertError &e) {
                // The message quotes the rejected text exactly as given.
                QCOMPARE(e.Message(), QStringLiteral("'%1' 不是有效的整數值").arg(bad));
            }
        }
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
