#pragma once

#include <QString>

// The question a key slot asks before it replaces or deletes an action: the
// application's question box with the text, a "Don't Ask Again" check box, a
// confirm button captioned `confirm` and Cancel. It runs modally (a nested
// event loop: the caller must hold no lock). True when the user confirmed;
// *dontAskAgain tells whether the box was ticked then.
[[nodiscard]] bool askSlotQuestion(const QString &text, const QString &confirm, bool *dontAskAgain);
