/*
 * Opens the main window on the configuration of a freshly created application context and checks
 * the identity, title, opening size and size limits that result.
 */
#include "base/version.h"
#include "host/appcontext.h"
#include "tests/testsupport.h"
#include "ui/shell/mainwindow.h"

#include <QtTest>

using namespace Ostrakon;

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::failOnWarnings(); }

    void opensWithTheConfiguredWindow()
    {
        const auto context = Host::AppContext::create();
        QCOMPARE(context->identity.productName, QStringLiteral("Ostrakon"));
        QCOMPARE(context->identity.version, QString::fromLatin1(Ostrakon::kVersion));

        Gui::MainWindow window(context->window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QStringLiteral("main"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Ostrakon"));
        QCOMPARE(window.size(), QSize(1280, 832));
        QCOMPARE(window.minimumSize(), QSize(880, 600));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        // Qt holds a resize to the minimum size, so asking for 400 by 300 must leave 880 by 600,
        // in both directions at once.
        window.resize(400, 300);
        QCOMPARE(window.size(), QSize(880, 600));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
