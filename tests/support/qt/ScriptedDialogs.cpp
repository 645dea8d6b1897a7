/*
 * Gives each scripted dialog the front of its queue and counts every call, including a cancel from
 * an empty queue.
 */
#include "support/qt/ScriptedDialogs.h"

namespace mirovant::test {

std::optional<QString> ScriptedDialogs::next(std::deque<QString>& queue) {
    ++asked;
    if (queue.empty()) return std::nullopt;
    QString answer = queue.front();
    queue.pop_front();
    return answer;
}

} // namespace mirovant::test
