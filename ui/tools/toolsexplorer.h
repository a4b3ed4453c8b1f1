#pragma once

#include "base/abortsignal.h"
#include "core/json.h"
#include "ui/shell/explorermemory.h"
#include "ui/shell/explorerpane.h"
#include "ui/shell/workbenchservices.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace Ostrakon::Docview {
class MarkdownViewer;
}

namespace Ostrakon::Gui {

class ElidedLabel;
class JsonField;
class ProgressStrip;
class SchemaForm;
class SkeletonRows;
class Spinner;
class ToolListModel;

// The Tools tab: the server's tools listed in the groups "Read" and "Write", the selected
// tool's description, a form for its arguments (or the arguments as JSON), and the outcome of
// running it. Everything is sent through the gateway: "tools/list" page by page, "tools/call".
class ToolsExplorer : public ExplorerPane
{
    Q_OBJECT
public:
    ToolsExplorer(
        const WorkbenchServices &services, const QString &connectionId, QWidget *parent = nullptr);
    ~ToolsExplorer() override;

    void setConnectionId(const QString &connectionId) override;
    void runAction() override;
    void refreshList() override;

    // Starts a listing (the refresh button); does nothing while one runs.
    void refresh();
    void select(const QString &name);
    // Runs the selected tool when it can be run; while a call runs, cancels it.
    void runOrCancel();
    void setRawArguments(bool raw);

    bool isLoading() const { return m_loading; }
    bool isRunning() const { return m_running; }
    QString selectedName() const { return m_selectedName; }
    const Core::Json &values() const { return m_values; }
    QString listError() const { return m_listError; }
    QString runError() const { return m_runError; }
    const std::shared_ptr<const Core::Json> &result() const { return m_result; }
    ToolListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    SchemaForm *form() const { return m_form; }
    JsonField *rawField() const { return m_raw; }
    QPushButton *runButton() const { return m_run; }
    ProgressStrip *progress() const { return m_progress; }

    static QString selectToolText();
    static QString selectToolHint();

signals:
    // After a listing ends, either way.
    void listingFinished();
    // After a call ends and its outcome (if still wanted) is shown.
    void runFinished();

private:
    QCoro::Task<> listTools();
    QCoro::Task<> runTool();
    void showList();
    void showDetail();
    void watch();
    void updateRunButton();
    void setValues(const Core::Json &values, bool fromRaw);
    ExplorerMemory::Entry recall(const QString &tool) const;
    void remember(const QString &tool, ExplorerMemory::Entry entry);

    WorkbenchServices m_services;
    RenderContext m_context;
    QString m_connectionId;

    // The pane's state.
    bool m_loading = false;
    QString m_listError;
    QString m_selectedName;
    Core::Json m_values = Core::Json::object();
    bool m_running = false;
    std::shared_ptr<const Core::Json> m_result; // shared with the tool's memory
    std::optional<qint64> m_resultMs;
    QString m_runError;
    quint64 m_listing = 0; // the latest listing's number
    quint64 m_selection = 0; // counts selections: a call's outcome belongs to one
    std::optional<AbortSignal> m_cancel;
    bool m_rawArguments = false;
    bool m_restoring = false; // filling the form with what a tool had

    ToolListModel *m_model;
    class ExplorerList *m_side;
    class NoticeBar *m_listChanged;
    QLineEdit *m_filter;
    QListView *m_list;
    QScrollArea *m_detailScroll;
    QWidget *m_empty;
    QWidget *m_detail;
    ElidedLabel *m_title;
    class ClippedRow *m_badges;
    QPushButton *m_run;
    Spinner *m_runSpinner;
    ProgressStrip *m_progress;
    QWidget *m_instructionsSection;
    Docview::MarkdownViewer *m_instructions;
    QToolButton *m_rawToggle;
    SchemaForm *m_form;
    JsonField *m_raw;
    QLabel *m_runErrorLabel;
    QLabel *m_schemaNote; // when the tool's output schema cannot be used
    QVBoxLayout *m_resultHolder;
    QWidget *m_resultView = nullptr;
};

} // namespace Ostrakon::Gui
