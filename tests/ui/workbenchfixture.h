#pragma once

// The workbench page over a real store, session registry and fixture server, as the window
// builds it, for the widget suites.

#include "core/session/activeconnectiongateway.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "tests/core/sessionfixture.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
