// Qt's own texts (the folder picker, standard dialog buttons, the path field's
// context menu) in Chinese, like the rest of the window. The translations are
// compiled into the program (ui/CMakeLists.txt), so nothing needs installing.
#pragma once

class QTranslator;

// Loads them into `translator`; false, with a warning on stderr, when they cannot be.
bool LoadQtChineseTranslations(QTranslator& translator);
