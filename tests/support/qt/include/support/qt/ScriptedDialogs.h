#pragma once
// The main window's file dialogs answered from queues, without a dialog.

#include "FileDialogs.h"

#include <QString>

#include <deque>
#include <optional>

namespace mirovant::test {

// Each dialog takes the next name from its queue; an empty queue answers "cancel".
class ScriptedDialogs final : public FileDialogs {
public:
    std::deque<QString> pictures, texts, saves;
    int asked = 0; // dialogs run so far

    std::optional<QString> openPicture(QWidget*) override { return next(pictures); }
    std::optional<QString> openText(QWidget*) override { return next(texts); }
    std::optional<QString> savePicture(QWidget*) override { return next(saves); }

private:
    std::optional<QString> next(std::deque<QString>& queue);
};

} // namespace mirovant::test
