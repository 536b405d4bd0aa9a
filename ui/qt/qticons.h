// Icons of the command bars and dialogs: our own drawings, the desktop's
// icon theme when our drawings cannot be shown, and a painted label last.
#pragma once

#include <QIcon>

// name: the icon name of the command bar tables ("open", "read-flash", ...),
// "korvane" for the program's own icon.
QIcon KorvaneIcon(const char* name);
