// Folders of the file-system hierarchy that the base system makes when it is
// installed rather than ships (Debian's base-files makes them in its install
// script), so that no package list names them: /media, /srv, /etc/opt,
// /usr/local/src and the like. They are often empty and must stay: programs,
// installers and the administrator's habits expect them where the hierarchy puts
// them.
#pragma once

#include <string_view>

namespace kestrane {

// Whether `path` (resolved, absolute, without a final "/") is one of them.
bool IsBaseSystemFolder(std::string_view path);

// Whether any of them is `folder` or lies below it (same form): whether a scan
// starting there can meet one.
bool BaseSystemFoldersWithin(std::string_view folder);

}  // namespace kestrane
