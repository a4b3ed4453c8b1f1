#pragma once

// The workbench page over a real store, session registry and fixture server, as the window
// builds it, for the widget suites.

#include "core/jsonparser.h"
#include "core/session/activeconnectiongateway.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "tests/core/sessionfixture.h"
#include "ui/results/jsonviewer.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The row of `view` that shows `text`, or an invalid index.
inline QModelIndex rowShowing(QAbstractItemView *view, const QString &text)
{
    const QModelIndexList found = view->model()->match(
        view->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// Clicks the row of `view` that shows `text`; false when there is none.
inline bool clickRowShowing(QAbstractItemView *view, const QString &text)
{
    const QModelIndex index = rowShowing(view, text);
    if (!index.isValid())
        return false;
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return true;
}

// The value a JSON panel shows, read back from its text; null without a panel.
inline Ostrakon::Core::Json panelValue(Ostrakon::Gui::JsonViewer *panel)
{
    if (!panel)
        return {};
    const QByteArray text = panel->displayText().toUtf8();
    auto parsed = Ostrakon::Core::JsonParser::parse(
        std::string_view(text.constData(), size_t(text.size())));
    return parsed ? *parsed : Ostrakon::Core::Json();
}

struct WorkbenchFixture {
    QTemporaryDir dir;
    SessionFixture sessions;
    LocalStorage storage {dir.path()};
    ConnectionStore store {&sessions.registry, &storage, nullptr};
    ActiveConnectionGateway gateway {&sessions.registry, &store};
    Ostrakon::Gui::Theme theme {&storage};
    std::unique_ptr<Ostrakon::Gui::WorkbenchPage> page;

    WorkbenchFixture()
    {
        TestSupport::await(store.load());
        page = std::make_unique<Ostrakon::Gui::WorkbenchPage>(
            Ostrakon::Gui::WorkbenchServices {&store, &sessions.registry, &gateway, &theme});
        page->resize(1280, 832);
        page->show();
    }

    QString activeId() const { return *store.activeConfigId(); }
    const ConnectionConfig &active() const { return *store.config(activeId()); }

    // The active connection starts the scripted fixture server with these flags.
    void pointAtFixture(const QString &flags = {})
    {
        ConfigPatch patch;
        patch.stdio = StdioSettings {QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")) + QStringLiteral("\" ")
                + flags,
            {}, std::nullopt};
        store.updateConfig(activeId(), patch);
    }

    void connect()
    {
        page->headerBar()->connectButton()->click();
        QTRY_COMPARE(store.runtime(activeId())->status, RuntimeStatus::Connected);
    }
};
