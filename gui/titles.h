// Titles of the questions the window asks: each says what it asks, so the
// box reads right in a task bar or a window list.
#pragma once

#include <string>

// The title for a yes/no question; its text's first line when no better
// one is known.
std::string QuestionTitle(const std::string& question);

// What the three answers of the Abort / Retry / Ignore alert do.
inline constexpr const char* kRetryChoices =
    "Retry tries again. Ignore tries again without checking which chip answers. "
    "Abort stops the operation.";
