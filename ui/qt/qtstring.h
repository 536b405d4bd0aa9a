// Our strings are UTF-8 std::string; Qt's are QString.
#pragma once

#include <QString>
#include <string>

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
