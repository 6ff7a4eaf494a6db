// Freedesktop desktops: folders and addresses open through QDesktopServices (which
// hands the URL to xdg-open as one argument); "show in file manager" asks the file
// manager over D-Bus to select the folder, and opens the parent folder when no file
// manager answers.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include "native_path_qt.h"
#include "shell_services.h"

namespace {

// The folder's path without its final separators (the root stays "/").
kestrane::NativeString WithoutTrailingSeparators(kestrane::NativeStringView folder) {
    kestrane::NativeString path(folder);
    while (path.size() > 1 && path.back() == kestrane::kSeparator) path.pop_back();
    return path;
}

kestrane::NativeString ParentOf(kestrane::NativeStringView folder) {
    const kestrane::NativeString path = WithoutTrailingSeparators(folder);
    const auto cut = path.rfind(kestrane::kSeparator);
    if (cut == kestrane::NativeString::npos) return KESTRANE_NATIVE(".");
    return path.substr(0, cut + 1);
}

class DesktopShellServices final : public ShellServices {
public:
    void openFolder(kestrane::NativeStringView folder, ShellFailed failed) override {
        if (!QDesktopServices::openUrl(kestrane::FileUrlOf(folder))) failed();
    }

    void showInFileManager(kestrane::NativeStringView folder, ShellFailed failed) override {
        const QUrl parent = kestrane::FileUrlOf(ParentOf(folder));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            if (!QDesktopServices::openUrl(parent)) failed();
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        const QString uri = QString::fromLatin1(
            kestrane::FileUrlOf(WithoutTrailingSeparators(folder)).toEncoded());
        call << QStringList{uri} << QString();
        // Asynchronous, so that a slow or absent file manager never freezes the window.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                         [parent, failed = std::move(failed)](QDBusPendingCallWatcher* done) {
                             if (done->isError() && !QDesktopServices::openUrl(parent)) failed();
                             done->deleteLater();
                         });
    }

    void openWebAddress(const QString& address, ShellFailed failed) override {
        if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode))) failed();
    }

private:
    QObject context_;  // owns the pending calls; they end with this object
};

}  // namespace

std::unique_ptr<ShellServices> CreateDesktopShellServices() {
    return std::make_unique<DesktopShellServices>();
}
