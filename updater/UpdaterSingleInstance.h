// One updater at a time on a machine: a second update.exe would share the
// first one's packages, folders and log.
#pragma once

// True when no other updater runs; this one then holds the claim until it
// ends. False when another one does: this one logs
// "another update.exe is running, exit." and is to end at once, before it
// touches any other file.
bool ClaimSingleUpdater();
