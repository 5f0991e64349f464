// update.exe: the updater program.
#include <windows.h>

#include "MxUpdateWnd.h"
#include "UpdateProgram.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return RunUpdateProgram<MxUpdateWnd>(instance); }
