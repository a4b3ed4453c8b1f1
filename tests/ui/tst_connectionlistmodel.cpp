/*
 * Checks that a list model on top of a connection store turns store changes into row signals
 * instead of resets. The single test loads a store over an empty temporary directory, puts the
 * model and Qt's model tester on it, and attaches signal spies before it edits, adds, duplicates
 * and removes connections. The spies live for the whole test, so their counts are running totals
 * and the order of the steps matters.
 */
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "tests/core/sessionfixture.h"
#include "ui/models/connectionlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Ostrakon::Gui;

class TestConnectionListModel : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::failOnWarnings(); }

    // Every change of the store reaches the model as the smallest change of rows, and the
    // model stays consistent throughout (the tester checks each step).
    void followsTheStoreRowByRow()
    {
        QTemporaryDir dir;
        SessionFixture sessions;
        LocalStorage storage(dir.path());
        ConnectionStore store(&sessions.registry, &storage, nullptr);
        // The load finishes before the model is built. With nothing saved in the new directory the
        // store then holds one connection, the single row expected below.
        TestSupport::await(store.load());
        ConnectionListModel model(&store);
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        const QString first = model.idAt(0);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // Typing a name: one row changes per key, nothing else.
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("ab"), QString()}) {
            ConfigPatch patch;
            patch.name = name;
            store.updateConfig(first, patch);
        }
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 0);
        // The last patch cleared the name, so the display text is the fallback, not an empty
        // string.
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Untitled"));

        const QString second = store.addConfig(QStringLiteral("Second"));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.idAt(1), second);
        QCOMPARE(model.index(1).data(ConnectionListModel::TransportLabelRole).toString(),
            QStringLiteral("STDIO"));
        ConfigPatch http;
        http.transport = Transport::StreamableHttp;
        store.updateConfig(second, http);
        QCOMPARE(model.index(1).data(ConnectionListModel::TransportLabelRole).toString(),
            QStringLiteral("HTTP"));
        QCOMPARE(model.index(1).data(ConnectionListModel::TransportRole).value<Transport>(),
            Transport::StreamableHttp);

        store.duplicateConfig(first);
        // Two, because the spy still holds the insertion of "Second".
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.rowCount(), 3);
        store.removeConfig(first);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.indexOf(first).isValid());
        // The copy was placed after "Second", so removing row 0 moves "Second" from row 1 to row
        // 0.
        QCOMPARE(model.indexOf(second).row(), 0);
        QCOMPARE(reset.size(), 0);
        QVERIFY(!model.index(0).data(ConnectionListModel::ConnectedRole).toBool());
    }
};

QTEST_MAIN(TestConnectionListModel)
#include "tst_connectionlistmodel.moc"
