// A main window wired to a fake shell and a fake folder picker, with helpers to
// read what the window shows. The pump runs at every call, so what happens at a
// given pump is the same on every run.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "folder_picker.h"
#include "native_string.h"
#include "shell_services.h"
#include "tform1.h"

namespace kestrane::testing {

struct ShellCall {
    enum Kind { OpenFolder, ShowInFileManager, OpenWebAddress } kind;
    NativeString path;  // for the folder calls
    QString address;    // for the web address

    bool operator==(const ShellCall&) const = default;
};

// Records what it is asked; with `failing` set, answers every request as a
// desktop without a program to open it with would.
class FakeShellServices final : public ShellServices {
public:
    FakeShellServices(std::vector<ShellCall>& calls, const bool& failing) : calls_(calls), failing_(failing) {}
    void openFolder(NativeStringView folder, ShellFailed failed) override {
        record({ShellCall::OpenFolder, NativeString(folder), {}}, failed);
    }
    void showInFileManager(NativeStringView folder, ShellFailed failed) override {
        record({ShellCall::ShowInFileManager, NativeString(folder), {}}, failed);
    }
    void openWebAddress(const QString& address, ShellFailed failed) override {
        record({ShellCall::OpenWebAddress, {}, address}, failed);
    }

private:
    void record(ShellCall call, const ShellFailed& failed) {
        calls_.push_back(std::move(call));
        if (failing_) failed();
    }

    std::vector<ShellCall>& calls_;
    const bool& failing_;
};

struct PickerScript {
    std::optional<QString> answer;  // nothing: the user cancels
    QStringList prompts;            // what the picker was asked with
    QStringList startFolders;       // where it was asked to start
};

class FakeFolderPicker final : public FolderPicker {
public:
    explicit FakeFolderPicker(PickerScript& script) : script_(script) {}
    std::optional<QString> chooseFolder(const QString& prompt, const QString& startFolder) override {
        script_.prompts << prompt;
        script_.startFolders << startFolder;
        return script_.answer;
    }

private:
    PickerScript& script_;
};

class WindowHarness {
public:
    WindowHarness()
        : form(std::make_unique<FakeShellServices>(shellCalls, shellFails), std::make_unique<FakeFolderPicker>(picker)) {
        form.setPumpInterval(std::chrono::microseconds(0));
        form.show();
    }

    template <typename T>
    T* child(const char* name) const {
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QTableView* list() const { return child<QTableView>("ListBox1"); }
    QComboBox* pathField() const { return child<QComboBox>("ComboBox_Drive"); }
    QString panel(int index) const {
        return child<QLabel>(index == 0 ? "StatusPanel0" : "StatusPanel1")->text();
    }

    // The native paths of the list's entries, in list order.
    std::vector<NativeString> listedPaths() const;
    QStringList listedTexts() const;
    // Folders the running scan has found so far, shown in the list or not yet.
    std::size_t foundSoFar() const;
    QStringList logLines() const;

    // Types the path into the path field (replacing what was there) and clicks Scan.
    void scan(NativeStringView path);
    void select(int row) const;

    std::vector<ShellCall> shellCalls;
    bool shellFails = false;  // the desktop has no program to open anything with
    PickerScript picker;
    TForm1 form;
};

// Calls `onPump` each time the window handles its events while this object lives:
// a zero-interval timer fires once at every pass of event processing.
class AtEveryPump {
public:
    explicit AtEveryPump(std::function<void()> onPump) {
        QObject::connect(&timer_, &QTimer::timeout, std::move(onPump));
        timer_.start(0);
    }

private:
    QTimer timer_;
};

// Answers every message box that opens while it lives, keeping the texts they showed.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(10);
    }
    QStringList texts;

private:
    QTimer timer_;
};

}  // namespace kestrane::testing
