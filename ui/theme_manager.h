// The themes compiled into the program, applied to the whole application.
#pragma once

#include <QString>

class ThemeManager {
public:
    // Applies the named theme. An unknown or unreadable theme leaves the current look
    // as it is and, when `showErrorDialog` is set, says so in one warning dialog.
    static bool TrySetStyle(const QString& name, bool showErrorDialog);
};

// The theme the window starts with.
inline const QString kStartupThemeName = QStringLiteral("Sapphire Kamri");
