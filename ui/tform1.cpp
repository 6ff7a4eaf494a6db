#include "tform1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

#include <exception>
#include <new>

#include "accessible_interfaces.h"
#include "large_blocks.h"
#include "memory_reserve.h"
#include "native_path_qt.h"
#include "read_failure_text.h"
#include "removal_texts.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "ui_tform1.h"
#include "window_outputs.h"
#include "window_placement.h"
#include "work_failure_text.h"

QString SoftName;
QString SoftTitle;
TForm1* Form1 = nullptr;

namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// A start folder that cannot be listed has nothing found in it: no earlier count stays.
const QString kNothingFoundText = QStringLiteral("共找到0个空文件夹");
const QString kFolderPrompt = QStringLiteral("请选择文件目录路径");

// What the log says when the desktop has no program to open a folder or a page
// with, or the program failed to start.
QString CannotOpenLine(kestrane::NativeStringView folder) {
    return QStringLiteral("无法打开 ") + kestrane::DisplayTextOf(folder);
}
QString CannotOpenPageLine(const QString& address) { return QStringLiteral("无法打开网页 ") + address; }

}  // namespace

TForm1::TForm1(std::unique_ptr<ShellServices> shell, std::unique_ptr<FolderPicker> picker, QWidget* parent)
    : QWidget(parent, kWindowFlags),
      ui_(std::make_unique<Ui::TForm1>()),
      shell_(std::move(shell)),
      picker_(std::move(picker)),
      pumpInterval_(WindowOutputs::kDefaultInterval) {
    if (Form1 == nullptr) Form1 = this;  // set before FormCreate runs
    KeepLargeBlocksMapped();  // before the list and the log hold anything
    InstallAccessibleInterfaces();
    ui_->setupUi(this);
    // The line that the path is typed into is the path field too; the box makes it
    // without a name.
    ui_->ComboBox_Drive->lineEdit()->setAccessibleName(ui_->ComboBox_Drive->accessibleName());
    results_ = new ResultListModel(this);
    // A table of one column: rows of one fixed height are appended without measuring
    // or laying out the rows already there, however many there are.
    ui_->ListBox1->setModel(results_);
    ui_->ListBox1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui_->ListBox1->viewport()->installEventFilter(this);
    connectHandlers();
    setUpKeyboard();
    setUpDrops();

    placeOnScreen();
    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::connectHandlers() {
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui_->Button_Stop, &QPushButton::clicked, this, &TForm1::Button_StopClick);
    connect(ui_->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui_->N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(ui_->N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(ui_->N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(ui_->N4, &QAction::triggered, this, &TForm1::N4Click);
    addAction(ui_->N4);  // Ctrl+Z anywhere in the window
    connect(ui_->ListBox1, &QWidget::customContextMenuRequested, this, &TForm1::showListMenu);
}

void TForm1::FormCreate() {
    SoftName = QStringLiteral("Kestrane");
    SoftTitle = kApplicationTitle;
    setWindowTitle(SoftTitle + ui_->Edit_SoftVer->text());
}

void TForm1::Button1Click() {
    // The scan pumps events, so a second click can arrive while it runs: ignored,
    // as is a click while a removal runs.
    if (scanRunning_ || removalRunning_) return;
    scanRunning_ = true;
    results_->clear();
    ui_->Memo1->clear();
    kestrane::StopFlag = 0;

    const kestrane::NativeString path = kestrane::NativePathFromUserText(ui_->ComboBox_Drive->currentText());
    results_->setScanStart(path);
    kestrane::ScanOptions options = kestrane::DefaultScanOptions();
    options.nested = ui_->CheckBox_Nested->isChecked();  // read here: a change counts from the next scan
    kestrane::ScanSummary summary;
    QString failure = runWithOutputs(
        [&](WindowOutputs& outputs) { summary = kestrane::ScanFolder(path, outputs, options); });
    if (failure.isEmpty() && !summary.startListed) {
        ui_->StatusPanel0->setText(kestrane::UnreadableFolderText(path, summary.startError));
        ui_->StatusPanel1->setText(kNothingFoundText);
    }
    if (failure.isEmpty() && summary.startLeftOut) {
        ui_->Memo1->appendPlainText(kestrane::StartNotListedText(path, summary.startName));
    }
    if (failure.isEmpty() && summary.startProtected) {
        ui_->Memo1->appendPlainText(kestrane::StartNeededText(path));
    }
    // A scan that failed leaves what it found in the list; panel 0 says, after the
    // message is closed too, that the list is not all there is.
    if (!failure.isEmpty()) {
        failure = ScanFailedText(failure);
        ui_->StatusPanel0->setText(failure);
    }
    scanRunning_ = false;
    announceStatus();
    showFailure(failure);
    if (removeAfterScan_) {
        removeAfterScan_ = false;
        removeAllListed();
    }
    emit scanFinished();
}

QString TForm1::runWithOutputs(const std::function<void(WindowOutputs&)>& work) {
    WindowOutputs outputs({*results_, *ui_->Memo1, *ui_->StatusPanel0, *ui_->StatusPanel1}, pumpInterval_);
    MemoryReserve reserve;  // given up when the work has failed, and on return
    messageReserve_.hold();  // given up by showFailure
    // Without room held back, the widgets could not take what the work found, nor
    // show why it failed: it does not start, and panel 0 says why.
    if (!reserve.held() || !messageReserve_.held()) return WorkFailureReason(std::bad_alloc());
    QString failure;
    try {
        work(outputs);
    } catch (const std::exception& error) {
        reserve.release();
        failure = WorkFailureReason(error);
    }
    // What the work did until it ended or failed goes into the widgets. That takes
    // memory too, which a failure for want of it may have left short.
    try {
        outputs.flush();
    } catch (const std::exception& error) {
        reserve.release();
        if (failure.isEmpty()) failure = WorkFailureReason(error);
    }
    return failure;
}

void TForm1::Button_StopClick() {
    kestrane::StopFlag = 1;
    ui_->StatusPanel0->clear();
}

void TForm1::Button4Click() {
    // The picker opens at the folder in the path field, or at home when there is none.
    const QString typed = ui_->ComboBox_Drive->currentText();
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
    if (const std::optional<QString> folder = picker_->chooseFolder(kFolderPrompt, QDir::toNativeSeparators(start))) {
        ui_->ComboBox_Drive->setEditText(*folder);
    }
}

void TForm1::Button2Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) { FormClose(event); }

void TForm1::FormClose(QCloseEvent* event) {
    // A running scan or removal sees the flag after the entry or folder at hand and
    // ends; its handler then returns to the event loop, which ends because its last
    // window has closed.
    ui_->Button_Stop->click();
    event->accept();
}

void TForm1::Button5Click() {
    if (removalRunning_) return;
    if (scanRunning_) {
        // The scan ends first, after its entry at hand; Button1Click then removes
        // what it found, so that the two never write the list at once.
        removeAfterScan_ = true;
        kestrane::StopFlag = 1;
        return;
    }
    removeAllListed();
}

void TForm1::removeAllListed() {
    // An empty path field scans the root, and is what a cleared field gives by
    // accident: everything found there is not removed at one click. Typing "/"
    // asks for it by name.
    if (results_->holdsRowsOfStart({})) {
        ui_->StatusPanel0->setText(kRootRemovalRefusedText);
        announceStatus();
        return;
    }
    removalRunning_ = true;
    kestrane::StopFlag = 0;
    results_->commitStaged();
    RemovalSummary summary;
    const QString failure = runWithOutputs([&](WindowOutputs& outputs) {
        summary = RemoveListedRows(*results_, 0, results_->size(), outputs, /*stoppable=*/true, /*showProgress=*/true);
    });
    ui_->StatusPanel0->setText(failure.isEmpty() ? RemovalDoneText(summary) : failure);
    keepForUndo(std::move(summary));
    removalRunning_ = false;
    announceStatus();
    showFailure(failure);
}

void TForm1::N3Click() {
    if (removalRunning_) return;
    const int row = selectedRow();
    if (row < 0) return;  // nothing selected: nothing happens
    removalRunning_ = true;
    results_->commitStaged();
    // The listed folders inside the selected one go first, in the same undo step.
    // Each entry fares as under 删除空目录: a folder that holds something now,
    // the selected one too when a folder inside it stayed, is no longer a result.
    const std::vector<int> rows = RowsOfSingleRemoval(*results_, row);
    RemovalSummary summary;
    const QString failure = runWithOutputs([&](WindowOutputs& outputs) {
        summary = RemoveListedRows(*results_, rows, outputs, /*stoppable=*/false, /*showProgress=*/false);
    });
    // Panel 0 tells what this removal came to, whatever it said before: the reason
    // when the one folder stayed, the counts otherwise ("所有空目录" would speak of
    // the entries still listed too).
    if (!failure.isEmpty()) {
        ui_->StatusPanel0->setText(failure);
    } else if (rows.size() == 1 && summary.stayed == 1) {
        ui_->StatusPanel0->setText(kestrane::DisplayTextOf(summary.lastStayedLine));
    } else {
        ui_->StatusPanel0->setText(RemovalCountText(summary));
    }
    keepForUndo(std::move(summary));
    removalRunning_ = false;
    announceStatus();
    showFailure(failure);
}

void TForm1::N4Click() {
    if (scanRunning_ || removalRunning_ || undo_.empty()) return;
    removalRunning_ = true;
    kestrane::StopFlag = 0;
    UndoSummary summary;
    const QString failure =
        runWithOutputs([&](WindowOutputs& outputs) { summary = UndoRemoval(undo_, *results_, outputs); });
    ui_->N4->setEnabled(!undo_.empty());
    ui_->StatusPanel0->setText(failure.isEmpty()
                                   ? RestoreDoneText(summary.restored, summary.skipped, summary.notReached)
                                   : failure);
    removalRunning_ = false;
    announceStatus();
    showFailure(failure);
}

void TForm1::showFailure(const QString& failure) {
    // Panel 0 already says it; the box, which needs memory of its own, comes only
    // with the room held back for it.
    const bool room = messageReserve_.held();
    messageReserve_.release();
    if (!failure.isEmpty() && room) QMessageBox::critical(this, QCoreApplication::applicationName(), failure);
}

void TForm1::keepForUndo(RemovalSummary&& removal) {
    KeepForUndo(undo_, std::move(removal));
    ui_->N4->setEnabled(!undo_.empty());
}

void TForm1::N1Click() {
    forSelectedEntry([this](int, kestrane::NativeStringView folder) {
        shell_->openFolder(folder, [this, line = CannotOpenLine(folder)] { reportShellFailure(line); });
    });
}

void TForm1::ListBox1DblClick() {
    forSelectedEntry([this](int, kestrane::NativeStringView folder) {
        shell_->showInFileManager(folder, [this, line = CannotOpenLine(folder)] { reportShellFailure(line); });
    });
}

void TForm1::N2Click() { ListBox1DblClick(); }

void TForm1::Button3Click() {
    const QString address = QString::fromUtf8(KESTRANE_UPDATE_URL) + SoftName + ui_->Edit_SoftVer->text();
    shell_->openWebAddress(address, [this, line = CannotOpenPageLine(address)] { reportShellFailure(line); });
}

void TForm1::reportShellFailure(const QString& line) {
    ui_->Memo1->appendPlainText(line);
    ui_->StatusPanel0->setText(line);
    announceStatus();
}

void TForm1::forSelectedEntry(const std::function<void(int, kestrane::NativeStringView)>& act) {
    // With nothing selected there is no entry to act on: nothing happens. What the
    // desktop cannot open is reported by the command itself.
    try {
        const int row = selectedRow();
        if (row >= 0) act(row, results_->nativePath(row));
    } catch (...) {
    }
}

int TForm1::selectedRow() const {
    const QModelIndexList selected = ui_->ListBox1->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TForm1::showListMenu(const QPoint& position) {
    ui_->PopupMenu1->popup(ui_->ListBox1->viewport()->mapToGlobal(position));
}

void TForm1::placeOnScreen() {
    // move() places the frame, title bar included; before the window is first
    // shown its frame is not known yet, and the window is placed again then.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(FramePosition(frameGeometry().size(), screen->availableGeometry()));
    }
}

void TForm1::showEvent(QShowEvent* event) {
    if (!placedWithFrame_) {
        placedWithFrame_ = true;
        placeOnScreen();
    }
    QWidget::showEvent(event);
}

void TForm1::announceStatus() {
    AnnounceStatusText(*ui_->StatusPanel0);
    AnnounceStatusText(*ui_->StatusPanel1);
}
