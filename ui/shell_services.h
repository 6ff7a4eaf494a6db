// What the window asks of the desktop shell. Each call hands the shell one path or
// address as one argument; no command line is ever built for a shell to parse.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "native_string.h"

// Called when the desktop could not do what was asked: at once, or later for a
// request that is answered later; never after the services are gone.
using ShellFailed = std::function<void()>;

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Opens the folder in the file manager.
    virtual void openFolder(kestrane::NativeStringView folder, ShellFailed failed) = 0;
    // Opens the file manager on the folder's parent with the folder selected.
    virtual void showInFileManager(kestrane::NativeStringView folder, ShellFailed failed) = 0;
    // Opens a web address in the default browser.
    virtual void openWebAddress(const QString& address, ShellFailed failed) = 0;
};

// The desktop's own shell on this platform.
std::unique_ptr<ShellServices> CreateDesktopShellServices();
