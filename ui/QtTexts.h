#pragma once
// Qt's own texts (file dialogs, context menus, standard buttons) in Polish, as the rest of the
// window, whatever the system's language.

#include <QTranslator>

// Installs Qt's Polish catalogue (qtbase_pl.qm from Qt's translations folder) for as long as it
// lives; needs the application object and belongs before the first window. Without the
// catalogue Qt's texts stay English and nothing else changes.
class PolishQtTexts {
public:
    // folder: where Qt's catalogues are (Qt's own translations folder unless a test says).
    explicit PolishQtTexts(const QString& folder = {});
    ~PolishQtTexts();
    PolishQtTexts(const PolishQtTexts&) = delete;
    PolishQtTexts& operator=(const PolishQtTexts&) = delete;

    // Whether the catalogue was found and installed.
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};
