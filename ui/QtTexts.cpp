#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

PolishQtTexts::PolishQtTexts(const QString& folder) {
    // The catalogue is chosen by name, not by the system's language: the window is Polish.
    loaded_ = translator_.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                               QStringLiteral("_"),
                               folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                                : folder) &&
              QCoreApplication::installTranslator(&translator_);
}

PolishQtTexts::~PolishQtTexts() {
    if (loaded_) QCoreApplication::removeTranslator(&translator_);
}
