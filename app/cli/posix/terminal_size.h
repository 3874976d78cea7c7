// The terminal's size on POSIX, followed across resizes (SIGWINCH).
#pragma once

namespace trelvin2 {

// Notes each SIGWINCH from now on (the handler only sets a flag; SA_RESTART).
void WatchTerminalSize();

// The width in columns and the height in rows of the terminal on standard output, else on
// standard error; 0 when neither is a terminal that tells it. Asked of the terminal again only
// after a SIGWINCH, so they cost nothing between resizes. Safe to call from several threads.
int TerminalColumns();
int TerminalRows();

}  // namespace trelvin2
