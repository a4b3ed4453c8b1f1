/*
 * Checks the editor for key and value rows, first its rule for turning rows into a saved record
 * and then the widget itself. recordFrom() is tested on its own with a table of rows, without a
 * window. The widget test adds, types and removes rows and follows the record through the
 * recordChanged signal, where the same rule shows again: blank keys are left out and a repeated
 * key takes its last value.
 */
#include "core/store/localstorage.h"
#include "ui/manager/keyvalueeditor.h"
#include "tests/testsupport.h"
#include "ui/theme/theme.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QApplication>
#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Gui;

class TestKeyValueEditor : public QObject
{
    Q_OBJECT

    Theme m_theme {nullptr};

private slots:
    void init() { TestSupport::failOnWarnings(); }

    void recordRules_data()
    {
        QTest::addColumn<QStringList>("rows"); // key=value
        QTest::addColumn<QStringList>("record");
        QTest::newRow("blank keys are not saved")
            << QStringList {QStringLiteral("=x"), QStringLiteral("  =y"), QStringLiteral("A=1")}
            << QStringList {QStringLiteral("A=1")};
        QTest::newRow("later row wins, first place kept")
            << QStringList {QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("A=3")}
            << QStringList {QStringLiteral("A=3"), QStringLiteral("B=2")};
        QTest::newRow("keys are kept as typed")
            << QStringList {QStringLiteral(" A =1")} << QStringList {QStringLiteral(" A =1")};
    }

    void recordRules()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, record);
        QList<KeyValueEditor::Row> list;
        // Only the first "=" separates key and value, so a value may contain more of them. "=x"
        // gives an empty key and "  =y" one of spaces; neither is saved.
        for (const QString &row : rows)
            list.append({row.section(u'=', 0, 0), row.section(u'=', 1)});
        QStringList saved;
        for (const auto &[key, value] : KeyValueEditor::recordFrom(list))
            saved << key + u'=' + value;
        QCOMPARE(saved, record);
    }

    void typingAddingAndRemoving()
    {
        // Both are captured by reference in the slot below, so they are declared before the editor
        // and outlive it.
        Core::KeyValueList saved;
        int changes = 0;
        KeyValueEditor editor(
            {{QStringLiteral("TOKEN"), QStringLiteral("s3cret")}}, &m_theme, true);
        QObject::connect(&editor, &KeyValueEditor::recordChanged, &editor,
            [&](const Core::KeyValueList &record) {
                saved = record;
                ++changes;
            });
        editor.show();
        auto values = editor.findChildren<QLineEdit *>(QStringLiteral("value"));
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.first()->echoMode(), QLineEdit::Password); // masked

        // Without an active window QApplication::focusWidget() is null, and the focus checks and
        // typing below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.findChild<QPushButton *>(QStringLiteral("addRow"))->click();
        QCOMPARE(editor.rows().size(), 2);
        // What the user types next goes into the new row, not to the button.
        QTRY_COMPARE(QApplication::focusWidget(),
            editor.findChildren<QLineEdit *>(QStringLiteral("key")).at(1));
        // saved was empty until now, so this also shows that adding a row emits recordChanged.
        QCOMPARE(saved,
            (Core::KeyValueList {
                {QStringLiteral("TOKEN"), QStringLiteral("s3cret")}})); // empty row unsaved
        auto keys = editor.findChildren<QLineEdit *>(QStringLiteral("key"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("TOKEN"));
        // The list in values was taken before the row was added and holds one field, so the fields
        // are looked up again.
        QTest::keyClicks(
            editor.findChildren<QLineEdit *>(QStringLiteral("value")).at(1), QStringLiteral("new"));
        QCOMPARE(saved, (Core::KeyValueList {{QStringLiteral("TOKEN"), QStringLiteral("new")}}));

        auto removes = editor.findChildren<QToolButton *>(QStringLiteral("removeRow"));
        QCOMPARE(removes.first()->accessibleName(), QStringLiteral("Remove"));
        // The second row only overrode the first while it existed; with it gone the first row's
        // value is saved again.
        removes.at(1)->click();
        QCOMPARE(saved, (Core::KeyValueList {{QStringLiteral("TOKEN"), QStringLiteral("s3cret")}}));
        QVERIFY(changes > 3);
    }

    void headersAreNotMasked()
    {
        // The third argument decides the masking: false shows the values as typed, true hides them
        // as in the test above.
        KeyValueEditor editor(
            {{QStringLiteral("X-Team"), QStringLiteral("blue")}}, &m_theme, false);
        QCOMPARE(
            editor.findChild<QLineEdit *>(QStringLiteral("value"))->echoMode(), QLineEdit::Normal);
    }
};

QTEST_MAIN(TestKeyValueEditor)
#include "tst_keyvalueeditor.moc"
