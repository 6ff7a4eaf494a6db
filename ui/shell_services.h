// What the window asks of the desktop shell. Each call hands the shell one path or
// address as one argument; no command line is ever built for a shell to parse.
#pragma once

#include <QString>

#include <memory>

#include "native_string.h"

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Opens the folder in the file manager.
    virtual void openFolder(kestrane::NativeStringView folder) = 0;
    // Opens the file manager on the folder's parent with the folder selected.
    virtual void showInFileManager(kestrane::NativeStringView folder) = 0;
    // Opens a web address in the default browser.
    virtual void openWebAddress(const QString& address) = 0;
};

// The desktop's own shell on this platform.
std::unique_ptr<ShellServices> CreateDesktopShellServices();
