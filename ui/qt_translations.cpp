/*
 * Qt looks up a ":/" path among registered resources, so the one holding the catalogue must be
 * registered before this runs.
 */
#include "qt_translations.h"

#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

bool LoadQtChineseTranslations(QTranslator& translator) {
    const QString catalogue = QStringLiteral(":/translations/qtbase_zh_CN.qm");
    if (translator.load(catalogue)) return true;
    qWarning("kestrane: Qt's Chinese texts could not be loaded from %s; Qt's dialogs speak English",
             qPrintable(catalogue));
    return false;
}
