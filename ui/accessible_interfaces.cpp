/*
 * Tells assistive technology what the main window, its combo boxes and the result list contain. Qt
 * calls CreateInterface with a class name when it needs an interface for an object, and a null
 * answer leaves the object to Qt's own handling. The result list makes an item for a row when it
 * is first asked for, registers it with QAccessible and keeps its id until a change in the model
 * makes the row number stale. InstallAccessibleInterfaces has to run before the widgets are first
 * queried, since Qt keeps the interface it has once made for an object.
 */
#include "accessible_interfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <map>

#include "result_list_view.h"

namespace {

// The window's children as Qt lists them, less the controls that are hidden.
QList<QWidget*> ShownChildren(const QWidget* window) {
    QList<QWidget*> shown;
    for (QObject* object : window->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Dialogs and menus may be children by ownership, but they are not controls inside the
        // window.
        if (child == nullptr || child->isWindow() || qobject_cast<QMenu*>(child) != nullptr) continue;
        // Asks whether the child would show if the window did, so the list is not empty just
        // because the window itself is hidden.
        if (!child->isVisibleTo(window)) continue;
        shown.append(child);
    }
    return shown;
}

// Counting, fetching and finding a child all go through ShownChildren, so they agree on the order.
// The list is built anew for each call, and an index holds only until a control is shown or
// hidden.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(ShownChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = ShownChildren(widget());
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                     : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        // An object that is no widget, or a widget that is hidden, is not in the list and gives
        // -1.
        return static_cast<int>(ShownChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

// Qt's combo box but for the name: its children are the list it pops up and, when
// it is editable, the line edit, which holds the focus; its action opens the list.
class ComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        // The numbers must match those in indexOfChild and childCount: 0 is the popup's list, 1
        // the line edit, which exists only while the box is editable.
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!box()->isEditable()) return nullptr;
        const QLineEdit* line = box()->lineEdit();
        // The point comes in screen coordinates, so the line edit's rectangle is moved there
        // first. The popup's list is not looked for here.
        return QRect(line->mapToGlobal(QPoint(0, 0)), line->size()).contains(x, y) ? child(1) : nullptr;
    }
    // The box is the focus proxy of its line edit, which therefore never has the
    // focus itself, but is where assistive technology finds it.
    QAccessibleInterface* focusChild() const override { return box()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            // An editable box named "Folder" that shows "D:" is called "Folder", and its text is
            // left to Value. A box that is not editable is called "D:", and falls back to its own
            // name only when nothing is chosen.
            const QString own = QAccessibleWidget::text(t);
            if (box()->isEditable() && !own.isEmpty()) return own;
            // A list to choose from is named by its choice, as Qt names it.
            const QString value = text(QAccessible::Value);
            return value.isEmpty() ? own : value;
        }
        case QAccessible::Value:
            return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // The same test as in doAction, so the state reported always fits what the action will do
        // next.
        state.expanded = box()->view()->isVisible();
        state.editable = box()->isEditable();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        // Translated in the context of QComboBox, where Qt's own translations have this sentence.
        return action == showMenuAction() || action == pressAction() ? QComboBox::tr("Open the combo box selection popup")
                                                                     : QString();
    }
    void doAction(const QString& action) override {
        // Both actions do the same: they open the list, or close it when it is open. Other names
        // are ignored.
        if (action != showMenuAction() && action != pressAction()) return;
        if (box()->view()->isVisible()) {
            box()->hidePopup();
        } else {
            box()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because the constructor accepts nothing but a QComboBox.
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

class ResultListAccessible;

// One row of the result list. It holds the row's number; the list forgets the
// items of rows that move (rows removed or inserted before them, a reset).
class ResultItemAccessible final : public QAccessibleInterface {
public:
    ResultItemAccessible(ResultListView* view, int row) : view_(view), row_(row) {}

    // False once the view is destroyed or the model no longer has the row. The other methods test
    // this before they use the view.
    bool isValid() const override { return view_ != nullptr && index().isValid(); }
    // A row has no QObject behind it, so Qt cannot find its interface through one; the list
    // registers each item and keeps it by id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Gives the interface Qt holds for the view, which indexOfChild of the list compares with
    // itself.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? index().data(Qt::AccessibleTextRole).toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // visualRect counts from the viewport, not from the view with its frame, so the viewport
        // does the mapping to the screen.
        const QRect row = view_->visualRect(index());
        return QRect(view_->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // A stale item reports that it is invalid and nothing else, as there is no row to
        // describe.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        const QModelIndex here = index();
        state.selected = view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(here);
        state.focused = view_->hasFocus() && view_->currentIndex() == here;
        // A row scrolled out of sight is still a child of the list and is only marked as not
        // visible. A row that shows in part still intersects the viewport and counts as visible.
        if (!view_->viewport()->rect().intersects(view_->visualRect(here))) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    int row() const { return row_; }

private:
    QModelIndex index() const {
        // The index is looked up at each use, because a QModelIndex must not be kept across
        // changes to the model.
        const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
        return model == nullptr ? QModelIndex() : model->index(row_, 0);
    }

    // Becomes null when the view is destroyed, so an item that somebody still holds does not reach
    // into a dead view.
    QPointer<ResultListView> view_;
    int row_;
};

// Presents the rows of the view's model as children. items_ maps a row to the id of its item;
// QAccessible owns the items themselves. Each entry must stand for the row it was made for, so
// signals from the model drop the entries whose rows may have moved. Qt's query methods are const,
// which is why this cache is mutable.
class ResultListAccessible final : public QAccessibleWidget {
public:
    explicit ResultListAccessible(ResultListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    ~ResultListAccessible() override {
        // The connections belong to the view and capture this object. They must go before it does,
        // or a later change in the model would call into freed memory.
        QObject::disconnect(rowsInserted_);
        QObject::disconnect(rowsRemoved_);
        QObject::disconnect(reset_);
        QObject::disconnect(layoutChanged_);
        forgetFrom(0);
    }

    int childCount() const override {
        const QAbstractItemModel* model = view()->model();
        // Following the model starts here, at the first count. child() calls childCount() before
        // it makes an item, so no item exists whose model is not being watched.
        watch(model);
        return model == nullptr ? 0 : model->rowCount();
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto found = items_.find(index); found != items_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* item = new ResultItemAccessible(view(), index);
        // Registering hands the item over to QAccessible. From then on it is freed through its id
        // in forgetFrom, never with delete.
        items_.emplace(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ResultItemAccessible*>(child);
        // An item of another list also passes the cast, so its parent decides whether it belongs
        // here.
        if (item == nullptr || item->parent() != this) return -1;
        return item->isValid() ? item->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // indexAt expects viewport coordinates. A point below the last row finds no index and
        // gives null.
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    ResultListView* view() const { return static_cast<ResultListView*>(widget()); }

    // Items of the rows from `first` on no longer name the row they were made for.
    void forgetFrom(int first) const {
        // The map is sorted by row, so everything from lower_bound on is stale. With items for
        // rows 2, 5 and 9 and first = 5, the items 5 and 9 are deleted and 2 stays. erase returns
        // the next entry, as the erased one can no longer be advanced.
        for (auto item = items_.lower_bound(first); item != items_.end();) {
            QAccessible::deleteAccessibleInterface(item->second);
            item = items_.erase(item);
        }
    }

    // Follows the model that the rows come from, which a view gets after it is made.
    void watch(const QAbstractItemModel* model) const {
        // Called at every count, so an unchanged model must cost nothing and must not be connected
        // twice.
        if (model == watched_) return;
        QObject::disconnect(rowsInserted_);
        QObject::disconnect(rowsRemoved_);
        QObject::disconnect(reset_);
        QObject::disconnect(layoutChanged_);
        // Row numbers of the previous model say nothing about the new one.
        forgetFrom(0);
        watched_ = model;
        if (model == nullptr) return;
        // Appending, as a scan does, leaves every earlier row where it was.
        rowsInserted_ = QObject::connect(model, &QAbstractItemModel::rowsInserted, view(),
                                         [this](const QModelIndex&, int first, int) { forgetFrom(first); });
        // Rows after the removed ones move up, so their items go as well, not just those of the
        // removed rows.
        rowsRemoved_ = QObject::connect(model, &QAbstractItemModel::rowsRemoved, view(),
                                        [this](const QModelIndex&, int first, int) { forgetFrom(first); });
        // After a reset or a new layout any result may be in any row, so no item is kept.
        reset_ = QObject::connect(model, &QAbstractItemModel::modelReset, view(), [this] { forgetFrom(0); });
        layoutChanged_ =
            QObject::connect(model, &QAbstractItemModel::layoutChanged, view(), [this] { forgetFrom(0); });
    }

    mutable std::map<int, QAccessible::Id> items_;
    mutable QPointer<const QAbstractItemModel> watched_;
    mutable QMetaObject::Connection rowsInserted_, rowsRemoved_, reset_, layoutChanged_;
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// matching name makes the cast valid. The names are plain strings: a renamed class has to be
// renamed here too, or it silently loses its interface.
QAccessibleInterface* CreateInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("TForm1")) return new WindowAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("ResultListView")) {
        return new ResultListAccessible(static_cast<ResultListView*>(object));
    }
    if (className == QLatin1String("QComboBox")) return new ComboBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    // The initializer of a local static runs once, so repeated calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&CreateInterface);
        return true;
    }();
    (void)installed;
}

void AnnounceStatusText(QWidget& panel) {
    // The event carries no text. Listeners ask the panel for its name afterwards, so the new text
    // must be in place before this call.
    QAccessibleEvent event(&panel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
