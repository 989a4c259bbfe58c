#pragma once

#include <functional>

// The guard around the work of every command handler of the editor. It runs work and
// catches, in this order: an exception of the library (its GetText() is shown), any
// other standard exception (its what() is shown, or "An unknown error occurred." when
// it has no text), and anything else ("An unexpected error occurred."). Each is shown
// in one message box with an OK button. Returns true when work ran without an error.
bool ReportErrors(const std::function<void()>& work);
