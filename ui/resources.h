// The program's compiled-in resources (theme, icon) live in a static library; this
// makes sure they are linked in and registered before first use.
#pragma once

void InitKestraneResources();
