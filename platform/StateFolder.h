#pragma once

#include <QString>

namespace platform
{

// The folder whose files must outlive the station (a commit in doubt, a label not yet confirmed,
// the readings kept while the database is away), with its closing separator. Never under the
// temporary folder: a service's /tmp may be private and wiped at each start.
// Taken from the setting `station/state_dir`; else estacao/ in systemd's $STATE_DIRECTORY
// (StateDirectory=); else $XDG_STATE_HOME/kavro, else ~/.local/state/kavro. Created mode 0700 when
// missing; a folder that is not a plain folder of this user is refused with std::runtime_error.
QString stateFolder();

} // namespace platform
