// The window's keys, beside what Qt's controls do by themselves:
// - Enter on a button clicks it, as Space does;
// - Enter in the path field scans;
// - Esc while a scan or a removal runs is 取消;
// - on the list, Delete removes the selected folder (删除选中文件夹), Enter opens
//   it (直接打开文件目录), and Shift+F10 or the Menu key opens the list's menu at
//   the selected row; Ctrl+C copies the selected path (Qt's own);
// - Ctrl+Z is 撤销删除 wherever the focus is, while a removal can be undone: the
//   path field and the log, which would take the key for undoing typed text, let
//   it through then (otherwise the path field undoes typing, as text fields do).
// Each key calls the handler that the button or menu item calls.
// And drops: a folder dropped anywhere on the window goes into the path field.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <array>

#include "folder_drop.h"
#include "result_list_view.h"
#include "tform1.h"
#include "ui_tform1.h"

namespace {

bool IsEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

void TForm1::setUpKeyboard() {
    for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
    ui_->ListBox1->installEventFilter(this);
    for (QObject* control : textControls()) control->installEventFilter(this);
    connect(ui_->ComboBox_Drive->lineEdit(), &QLineEdit::returnPressed, this, &TForm1::Button1Click);

    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WindowShortcut);
    connect(cancel, &QShortcut::activated, this, [this] {
        if (scanRunning_ || removalRunning_) ui_->Button_Stop->click();
    });
}

void TForm1::setUpDrops() {
    auto* drops = new FolderDropFilter(this, [this](const QString& folder) {
        ui_->ComboBox_Drive->setEditText(folder);
    });
    // The window takes what its children let through; the children that take
    // drops of their own (the path field, the log) hand them to the filter too.
    setAcceptDrops(true);
    installEventFilter(drops);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->acceptDrops()) child->installEventFilter(drops);
    }
}

// The controls that take Ctrl+Z for undoing typed text: the path field (the box and
// the line it edits) and the log.
std::array<QObject*, 3> TForm1::textControls() const {
    return {ui_->ComboBox_Drive, ui_->ComboBox_Drive->lineEdit(), ui_->Memo1};
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Left unaccepted, the key goes to the window's shortcuts instead of the control.
    if (event->type() == QEvent::ShortcutOverride && ui_->N4->isEnabled() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        const std::array<QObject*, 3> controls = textControls();
        if (std::find(controls.begin(), controls.end(), watched) != controls.end()) return true;
    }
    // A double click anywhere in the list acts on the selected entry.
    if (watched == ui_->ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListBox1DblClick();
    }
    if (watched == ui_->ListBox1) {
        if (event->type() == QEvent::KeyPress && routeListKey(*static_cast<QKeyEvent*>(event))) return true;
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            showListMenuAtSelection();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && IsEnter(*static_cast<QKeyEvent*>(event))) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::routeListKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        N3Click();
    } else if (IsEnter(key)) {
        N1Click();
    } else if ((key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
               (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier)) {
        showListMenuAtSelection();
    } else {
        return false;
    }
    return true;
}

void TForm1::showListMenuAtSelection() {
    const int row = selectedRow();
    ResultListView* list = ui_->ListBox1;
    if (row >= 0) list->scrollTo(list->model()->index(row, 0));
    showListMenu(list->menuPosition(row >= 0 ? row : list->currentIndex().row()));
}
