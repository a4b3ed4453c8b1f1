#pragma once

#include "docview/markdownviewer.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListView;

namespace Ostrakon::Core {
class ConnectionStore;
}

namespace Ostrakon::Gui {

class ConnectionListModel;
class Theme;

// The saved connections on the left of the manager: "New", then one row per connection with
// its connected dot and transport badge, and a context menu to duplicate, rename or delete.
class ConnectionList : public QWidget
{
    Q_OBJECT
public:
    ConnectionList(Core::ConnectionStore *store, Theme *theme, QWidget *parent = nullptr);

    QString selectedId() const { return m_selected; }
    void setSelectedId(const QString &id);
    QStringList rowTexts() const;
    ConnectionListModel *model() const { return m_model; }
    QListView *view() const { return m_list; }

    void requestNew(); // opens the name prompt
    void duplicate(const QString &id);
    void remove(const QString &id);
    void rename(const QString &id); // opens the name prompt for a new name
    void showServerInfo(const QString &id); // what the live server says about itself
    // The server lists of other MCP hosts ({"mcpServers": …}, {"servers": …}): Import… reads
    // one and asks before adding its servers; Export… writes the saved connections as one,
    // secrets as ${NAME} placeholders. Both say what happened in a message box.
    void chooseImport();
    void chooseExport();
    void importFrom(const QString &path);
    void exportTo(const QString &path);
    // Opens the links of documents this list shows (the server's instructions).
    void setLinkOpener(std::function<void(const QString &)> opener)
    {
        m_openLink = std::move(opener);
    }
    // Fetches their pictures.
    void setImageFetcher(Docview::MarkdownViewer::ImageFetcher fetcher)
    {
        m_fetchImage = std::move(fetcher);
    }

signals:
    void selectedIdChanged(const QString &id);

private:
    void syncSelection();
    void showMenu(const QPoint &position);

    Core::ConnectionStore *m_store;
    Theme *m_theme;
    ConnectionListModel *m_model;
    QListView *m_list;
    QLabel *m_empty;
    QString m_selected;
    std::function<void(const QString &)> m_openLink;
    Docview::MarkdownViewer::ImageFetcher m_fetchImage;
};

} // namespace Ostrakon::Gui
