/*
 * Reads the window through its own widgets and drives it with simulated keys and clicks, so a test
 * goes the way a user would. The readers copy what the models and the log hold at the moment of
 * the call, so call them again after an action to see its effect.
 */
#include "window_harness.h"

#include <QItemSelectionModel>
#include <QTest>

#include "native_path_qt.h"
#include "result_list_model.h"

namespace kestrane::testing {

std::vector<NativeString> WindowHarness::listedPaths() const {
    std::vector<NativeString> paths;
    const QAbstractItemModel* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        paths.push_back(NativePathFromVariant(model->index(row, 0).data(ResultListModel::NativePathRole)));
    }
    return paths;
}

// Rows alone would lag behind the scan, as staged folders wait for a commit to become rows.
std::size_t WindowHarness::foundSoFar() const {
    const auto* model = qobject_cast<const ResultListModel*>(list()->model());
    return static_cast<std::size_t>(model->size()) + model->stagedCount();
}

QStringList WindowHarness::listedTexts() const {
    QStringList texts;
    const QAbstractItemModel* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, 0).data().toString();
    return texts;
}

QStringList WindowHarness::logLines() const {
    const QString text = child<QPlainTextEdit>("Memo1")->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void WindowHarness::scan(NativeStringView path) {
    QComboBox* field = pathField();
    // Typed keys add to the text already in the field.
    field->clearEditText();
    QTest::keyClicks(field, DisplayTextOf(path));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
}

void WindowHarness::select(int row) const {
    list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

}  // namespace kestrane::testing
