#include "resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
void InitKestraneResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(kestrane);
        return true;
    }();
    (void)registered;
}
