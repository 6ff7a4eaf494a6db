// The main window: the form of tform1.ui and the handlers behind its buttons, list
// and menu. Scans run on this thread inside Button1Click, removals inside
// Button5Click and N3Click, undo inside N4Click; the window stays responsive
// because they pump events (window_outputs.h). One of them runs at a time.
#pragma once

#include <QString>
#include <QWidget>

class QKeyEvent;

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "folder_picker.h"
#include "list_removal.h"
#include "memory_reserve.h"
#include "result_list_model.h"
#include "shell_services.h"
#include "window_outputs.h"

namespace Ui {
class TForm1;
}

class TForm1 final : public QWidget {
    Q_OBJECT

public:
    TForm1(std::unique_ptr<ShellServices> shell, std::unique_ptr<FolderPicker> picker,
           QWidget* parent = nullptr);
    ~TForm1() override;

    bool scanRunning() const { return scanRunning_; }
    // A removal or its undo is running.
    bool removalRunning() const { return removalRunning_; }
    // How often a running scan lets the window handle its events.
    void setPumpInterval(std::chrono::microseconds interval) { pumpInterval_ = interval; }

public slots:
    void FormCreate();
    void Button1Click();
    void Button_StopClick();
    void Button4Click();
    void Button2Click();
    void Button5Click();
    void N3Click();
    void N4Click();
    void N1Click();
    void ListBox1DblClick();
    void N2Click();
    void Button3Click();

signals:
    void scanFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Double clicks on the list and the window's keys (tform1_keyboard.cpp).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keyboard, drops and assistive technology, beside the form's own events.
    void setUpKeyboard();
    std::array<QObject*, 3> textControls() const;
    void setUpDrops();
    bool routeListKey(const QKeyEvent& key);
    void showListMenuAtSelection();
    void announceStatus();
    // A folder or page the desktop could not open: a log line, also in panel 0.
    void reportShellFailure(const QString& line);
    // Centred on the screen, or with its title bar on a screen too small for it.
    void placeOnScreen();

private:
    void FormClose(QCloseEvent* event);
    void connectHandlers();
    // The row of the selected entry, or -1 when nothing is selected.
    int selectedRow() const;
    void forSelectedEntry(const std::function<void(int row, kestrane::NativeStringView folder)>& act);
    void showListMenu(const QPoint& position);
    void removeAllListed();
    // Runs `work` on the window's outputs and flushes them; returns the text of the
    // exception it ended with, or an empty text.
    QString runWithOutputs(const std::function<void(WindowOutputs&)>& work);
    void keepForUndo(RemovalSummary&& removal);
    // Ends a work that ran through runWithOutputs: gives up the address space
    // held back for its message, then shows the message box saying why it failed,
    // if it did.
    void showFailure(const QString& failure);

    std::unique_ptr<Ui::TForm1> ui_;
    ResultListModel* results_;  // a child made after the list view, so it outlives it
    std::unique_ptr<ShellServices> shell_;
    std::unique_ptr<FolderPicker> picker_;
    std::chrono::microseconds pumpInterval_;
    bool scanRunning_ = false;
    bool removalRunning_ = false;
    bool removeAfterScan_ = false;  // 删除空目录 was clicked during the scan
    UndoRecord undo_;               // what the last removal that removed anything removed
    bool placedWithFrame_ = false;
    MemoryReserve messageReserve_{MemoryReserve::Held::Later};  // from the start of a work until showFailure
};

// The program's names: the short name sent to the update page and the title shown.
extern QString SoftName;
extern QString SoftTitle;

// The main window, set while it exists.
extern TForm1* Form1;

// The application's title: the same text as SoftTitle.
inline const QString kApplicationTitle = QStringLiteral("Dravelin");
