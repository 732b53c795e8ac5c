#pragma once

#include <QUuid>

namespace lectoria {

// A find command for the text reader, published by the find commands through the window manager.
// Every request has a fresh id, so the reader performs each one once and acknowledges it by id.
struct ReaderFindRequest {
    // The raw values are the text finder's action tags.
    enum class Action { showFindInterface = 1, nextMatch = 2, previousMatch = 3 };

    QUuid id;
    Action action = Action::showFindInterface;

    bool operator==(const ReaderFindRequest&) const = default;
};

} // namespace lectoria
