#pragma once

#include <QComboBox>

namespace Ostrakon::Core {
class ConnectionStore;
}

namespace Ostrakon::Gui {

class ConnectionListModel;

// The saved connections; choosing one makes it active (it does not connect).
class ConnectionSelector : public QComboBox
{
    Q_OBJECT
public:
    explicit ConnectionSelector(Core::ConnectionStore *store, QWidget *parent = nullptr);

    // What the closed selector shows.
    QString shownText() const;

protected:
    // The current name ends with "…" before the arrow rather than running under it.
    void paintEvent(QPaintEvent *event) override;

private:
    void syncCurrent();

    Core::ConnectionStore *m_store;
    ConnectionListModel *m_model;
};

} // namespace Ostrakon::Gui
