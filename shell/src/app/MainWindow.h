#pragma once

#include <memory>

#include <QMainWindow>
#include <QPointer>

#include "app/StartOptions.h"

class QMessageBox;
class QPrinter;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace gx {

class CommandBridge;
class GuardedPage;
struct CommandTableParts;

// The one window `main`: the office page, the menu and the About box.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int logicalWidth = 1360;
    static constexpr int logicalHeight = 860;
    static constexpr int minimumLogicalWidth = 960;
    static constexpr int minimumLogicalHeight = 640;

    MainWindow(QWebEngineProfile *profile, const StartOptions &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    GuardedPage *page() const { return m_page; }
    QWebEngineView *view() const { return m_view; }
    // Installed once the commands exist (they need the page for Save as PDF).
    void setCommandBridge(CommandBridge *bridge);

    void loadStartPage();
    void showAbout();
    void reloadPage();
    // The page's print request (window.print()): the print dialog, with the
    // paper and margins the document asks for, then the page printed.
    void printPage();
    // Un-minimize, show and focus; each step is tried whatever the others do.
    void bringForward();

    // Window memory: size, position and maximized state, per user.
    void restoreRememberedGeometry();
    void fitToScreen();

signals:
    // The window was closed (File, Exit included): the program ends with it.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();

    QWebEngineView *m_view = nullptr;
    GuardedPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    QPointer<QMessageBox> m_about;
    std::unique_ptr<QPrinter> m_printer;
    bool m_devPageServer = false;
};

} // namespace gx
