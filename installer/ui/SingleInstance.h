// Only one installer runs at a time.
#pragma once

// True when this is the only installer and start-up may go on. Otherwise
// the running installer's window (the first in Z order that carries the
// single-instance property) is asked to come forward: sent
// WM_INSTALL_ACTIVATE when it is minimised or hidden, and made the
// foreground window.
bool CheckSingleInstance();
